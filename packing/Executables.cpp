// Which platform an executable image is for, read from its headers: ELF (Linux) or PE
// (Windows), and the machine it was built for.
#include <cstdint>
#include <cstdio>
#include <string>

#include "packing/Packing.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/Owned.h"
#include "platform/Text.h"

namespace packing {

namespace {

constexpr size_t kHeadBytes = 4096;

uint32_t LE(const std::string& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        v |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + static_cast<size_t>(i)])) << (8 * i);
    }
    return v;
}

std::string MachineText(uint32_t machine) {
    char text[24];
    std::snprintf(text, sizeof text, "machine 0x%04x", static_cast<unsigned>(machine));
    return text;
}

std::string ElfMachine(uint32_t machine) {
    switch (machine) {
        case 3:
            return "x86";
        case 62:
            return "x86_64";
        case 40:
            return "arm";
        case 183:
            return "arm64";
        default:
            return MachineText(machine);
    }
}

std::string PeMachine(uint32_t machine) {
    switch (machine) {
        case 0x14c:
            return "x86";
        case 0x8664:
            return "x86_64";
        case 0x1c0:
        case 0x1c4:
            return "arm";
        case 0xaa64:
            return "arm64";
        default:
            return MachineText(machine);
    }
}

}  // namespace

std::string ExecutableKind::Platform() const {
    switch (Format) {
        case ExecutableFormat::Elf:
            return "linux";
        case ExecutableFormat::Pe:
            return "windows";
        default:
            return "";
    }
}

ExecutableKind ExecutableKindOf(const std::string& bytes) {
    ExecutableKind kind;
    if (bytes.size() >= 20 && bytes.compare(0, 4,
                                            "\x7f"
                                            "ELF") == 0) {
        // e_machine follows e_ident (16 bytes) and e_type (2), in the file's byte order.
        const bool bigEndian = bytes[5] == 2;
        const uint32_t machine =
            bigEndian ? (static_cast<uint32_t>(static_cast<uint8_t>(bytes[18])) << 8) |
                            static_cast<uint8_t>(bytes[19])
                      : LE(bytes, 18, 2);
        kind.Format = ExecutableFormat::Elf;
        kind.Architecture = ElfMachine(machine);
        return kind;
    }
    if (bytes.compare(0, 2, "#!") == 0) {
        kind.Format = ExecutableFormat::Script;
        return kind;
    }
    if (bytes.size() >= 0x40 && bytes.compare(0, 2, "MZ") == 0) {
        const uint32_t pe = LE(bytes, 0x3C, 4);
        if (pe <= bytes.size() && bytes.size() - pe >= 6 &&
            bytes.compare(pe, 4, std::string("PE\0\0", 4)) == 0) {
            kind.Format = ExecutableFormat::Pe;
            kind.Architecture = PeMachine(LE(bytes, pe + 4, 2));
        }
    }
    return kind;
}

ExecutableKind ExecutableKindOfFile(const std::string& path) {
    std::string head;
    platform::ResumeNext([&] {
        const platform::OwnedFile file =
            platform::OwnedFile::Open(path, platform::OpenMode::Binary, platform::Access::Read);
        head.resize(kHeadBytes);
        head.resize(platform::GetBytes(file.Num(), 1, head.data(), head.size()));
    });
    return ExecutableKindOf(head);
}

std::string ViewerFitProblem(const ExecutableKind& viewer, const ExecutableKind& launcher) {
    // Only a launcher that is a Linux or Windows program says where the book runs: one of no
    // known kind (a script, a test harness's image) is not judged, nor is a viewer of none.
    const bool known =
        launcher.Format == ExecutableFormat::Elf || launcher.Format == ExecutableFormat::Pe;
    if (viewer.Format == ExecutableFormat::Unknown || !known) return "";
    if (viewer.Format == ExecutableFormat::Script) {
        // Started through its "#!" everywhere but on Windows.
        if (launcher.Format != ExecutableFormat::Pe) return "";
        return "the viewer is a script (it starts with \"#!\") but the book is for " +
               launcher.Platform() + ", which cannot start scripts as programs";
    }
    if (viewer.Format != launcher.Format) {
        return "the viewer is a " + viewer.Platform() + " program (" + viewer.Architecture +
               ") but the book is for " + launcher.Platform() + "; it could not be started there";
    }
    // Windows runs x86 programs beside its own; Linux machines run their own kind (and x86_64
    // ones x86 programs too, where the system has their libraries).
    if (viewer.Format == ExecutableFormat::Elf && viewer.Architecture != launcher.Architecture &&
        !(launcher.Architecture == "x86_64" && viewer.Architecture == "x86")) {
        return "the viewer is built for " + viewer.Architecture + " but the book is for " +
               launcher.Platform() + " (" + launcher.Architecture +
               "); it could not be started there";
    }
    return "";
}

std::string BookNameProblem(const std::string& output, const ExecutableKind& launcher) {
    if (launcher.Format != ExecutableFormat::Pe) return "";
    const size_t cut = output.find_last_of("/\\");
    const std::string name = cut == std::string::npos ? output : output.substr(cut + 1);
    if (name.size() > 4 && platform::UpperAnsi(name.substr(name.size() - 4)) == ".EXE") return "";
    return "the book is for windows, which starts a program only when its name ends in .exe; "
           "name it so (or rename it before it is opened there)";
}

}  // namespace packing
