// A build step of the Linux launcher: moves the program header table behind what the kernel,
// the dynamic loader and the launcher's first check read (see app/EarlyCheck.cpp and
// cmake/LauncherLayout.cmake). The kernel reads the table before it commits to running the
// file, so a file cut anywhere before the table's end is refused ("exec format error") instead
// of crashing in the loader; a file cut after it runs the first check, which reports it.
//
// Usage: qv_program_headers LAUNCHER   (rewrites LAUNCHER in place; run again, it changes nothing)
//
// The table's new place is the section .qv_phdrs, reserved by EarlyCheck.cpp and placed by the
// layout. Before writing, the step checks the layout it relies on and fails the build otherwise:
// every part of the file the loader or the check reads (everything but code and read-only data,
// which may follow) ends before the table, and the entry point lies in the check's section.
#include <elf.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& Path, const std::string& Why) {
    std::fprintf(stderr, "qv_program_headers: %s: %s\n", Path.c_str(), Why.c_str());
    std::exit(1);
}

template <typename T>
T At(const std::vector<char>& File, uint64_t Offset, const std::string& Path) {
    if (Offset > File.size() || File.size() - Offset < sizeof(T)) Fail(Path, "truncated ELF file");
    T value;
    std::memcpy(&value, File.data() + Offset, sizeof value);
    return value;
}

// Code other than the first check's, and read-only data the loader does not read, may follow
// the table; any other part of the file must come before it.
bool MayFollowTable(const Elf64_Shdr& Section, const std::string& Name) {
    if (Name == ".qv_early" || Name == ".interp") return false;
    if ((Section.sh_flags & SHF_EXECINSTR) != 0) return true;
    return Section.sh_type == SHT_PROGBITS && (Section.sh_flags & SHF_WRITE) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qv_program_headers LAUNCHER\n");
        return 2;
    }
    const std::string path = argv[1];
    std::vector<char> file;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) Fail(path, "cannot be read");
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    auto header = At<Elf64_Ehdr>(file, 0, path);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
        header.e_phentsize != sizeof(Elf64_Phdr) || header.e_shentsize != sizeof(Elf64_Shdr) ||
        header.e_shnum == 0)
        Fail(path, "not a 64-bit little-endian ELF file with section headers");

    const auto names = At<Elf64_Shdr>(
        file, header.e_shoff + uint64_t{header.e_shstrndx} * sizeof(Elf64_Shdr), path);
    auto nameOf = [&](const Elf64_Shdr& Section) {
        const uint64_t at = names.sh_offset + Section.sh_name;
        if (at >= file.size()) Fail(path, "section name outside the file");
        return std::string(file.data() + at, strnlen(file.data() + at, file.size() - at));
    };
    std::vector<std::pair<Elf64_Shdr, std::string>> sections;
    const Elf64_Shdr* room = nullptr;
    const Elf64_Shdr* early = nullptr;
    for (uint16_t i = 0; i < header.e_shnum; ++i) {
        const auto section =
            At<Elf64_Shdr>(file, header.e_shoff + uint64_t{i} * sizeof(Elf64_Shdr), path);
        sections.emplace_back(section, nameOf(section));
    }
    for (const auto& [section, name] : sections) {
        if (name == ".qv_phdrs") room = &section;
        if (name == ".qv_early") early = &section;
    }
    if (room == nullptr || early == nullptr)
        Fail(path, "no .qv_phdrs or .qv_early section (not the launcher's layout)");

    const uint64_t tableSize = uint64_t{header.e_phnum} * sizeof(Elf64_Phdr);
    if (tableSize > room->sh_size)
        Fail(path,
             std::to_string(header.e_phnum) +
                 " program headers do not fit in .qv_phdrs (enlarge it in app/EarlyCheck.cpp)");
    if (header.e_entry < early->sh_addr || header.e_entry >= early->sh_addr + early->sh_size)
        Fail(path, "the entry point is not the first check in .qv_early");
    for (const auto& [section, name] : sections) {
        if ((section.sh_flags & SHF_ALLOC) == 0 || section.sh_type == SHT_NOBITS ||
            section.sh_size == 0 || name == ".qv_phdrs")
            continue;
        if (!MayFollowTable(section, name) && section.sh_offset + section.sh_size > room->sh_offset)
            Fail(path, name +
                           " lies after the program header table's place: the layout did not put "
                           "it first");
    }

    // The room must be loaded where its section says, for the kernel's and the loader's address of
    // the table to be right.
    std::vector<Elf64_Phdr> table;
    bool loaded = false;
    for (uint16_t i = 0; i < header.e_phnum; ++i) {
        table.push_back(
            At<Elf64_Phdr>(file, header.e_phoff + uint64_t{i} * sizeof(Elf64_Phdr), path));
        const Elf64_Phdr& segment = table.back();
        if (segment.p_type == PT_LOAD && segment.p_offset <= room->sh_offset &&
            room->sh_offset + tableSize <= segment.p_offset + segment.p_filesz &&
            segment.p_vaddr - segment.p_offset == room->sh_addr - room->sh_offset)
            loaded = true;
    }
    if (!loaded) Fail(path, ".qv_phdrs is not inside a loaded segment");
    // Kernels before 5.18 take the table's address to be the first segment's place plus e_phoff.
    for (const Elf64_Phdr& segment : table) {
        if (segment.p_type != PT_LOAD) continue;
        if (segment.p_vaddr - segment.p_offset != room->sh_addr - room->sh_offset)
            Fail(path, ".qv_phdrs is not loaded at its file offset from the first segment's place");
        break;
    }
    for (Elf64_Phdr& segment : table) {
        if (segment.p_type != PT_PHDR) continue;
        segment.p_offset = room->sh_offset;
        segment.p_vaddr = segment.p_paddr = room->sh_addr;
    }
    std::memcpy(file.data() + room->sh_offset, table.data(), tableSize);
    header.e_phoff = room->sh_offset;
    std::memcpy(file.data(), &header, sizeof header);

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    if (!out.flush()) Fail(path, "cannot be written");
    return 0;
}
