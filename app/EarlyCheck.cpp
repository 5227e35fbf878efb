// The Linux launcher's first instructions: before the C library starts the program they check
// that the file holds the whole program image. When it does not (a download cut inside the
// launcher itself), they write the incomplete-download message and end with the failure status,
// before anything touches a page of the image that is not in the file (that would be a crash).
//
// The file's layout makes this possible (cmake/LauncherLayout.cmake): what the kernel and the
// dynamic loader read, then this file's code and read-only data, then a copy of the program
// header table come first in the file, the bulk of the code and data after them. A file cut
// before the end of that table is refused by the kernel ("exec format error"); a file cut after
// it holds everything this check needs. Hence its rules: no call into the C library or into any
// other file of the program, no data but its own and the stack, system calls made directly.
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "launcher/ByteCount.h"
#include "launcher/frmTermsOfUse.h"

// The entry point: hands the stack the kernel laid out to the check, then goes on to the C
// library's own entry with the registers as they were (%rdx holds the loader's exit function).
asm(R"(
    .pushsection .text.qv_early_entry, "ax", @progbits
    .globl qv_early_entry
    .type qv_early_entry, @function
qv_early_entry:
    endbr64
    mov %rsp, %rdi
    push %rdx
    sub $8, %rsp
    call qv_early_check
    add $8, %rsp
    pop %rdx
    jmp _start
    .size qv_early_entry, . - qv_early_entry
    .popsection
)");

namespace {

// Room for the program header table, which the build copies here from the start of the file
// (app/ProgramHeaderTable.cpp) so that the kernel reads it last of what it needs.
[[gnu::section(".qv_phdrs"),
  gnu::used]] const unsigned char kProgramHeaderRoom[16 * sizeof(Elf64_Phdr)] = {};

long Syscall(long Number, long A, long B = 0, long C = 0) {
    long result;
    asm volatile("syscall"
                 : "=a"(result)
                 : "a"(Number), "D"(A), "S"(B), "d"(C)
                 : "rcx", "r11", "memory");
    return result;
}

// The file length the image needs: the end of the loadable segment that ends last in the file.
uint64_t ImageEnd(const Elf64_Phdr* Headers, uint64_t Count) {
    uint64_t end = 0;
    for (uint64_t i = 0; i < Count; ++i) {
        if (Headers[i].p_type != PT_LOAD) continue;
        const uint64_t segmentEnd = Headers[i].p_offset + Headers[i].p_filesz;
        if (segmentEnd > end) end = segmentEnd;
    }
    return end;
}

// The message, built in place: the launcher's title and first line as its message box has them,
// then the book's path and the size it ends after.
struct Message {
    char Text[4096 + 256];
    std::size_t Length = 0;
    void Add(const char* Part, std::size_t Count) {
        for (std::size_t i = 0; i < Count && Length < sizeof Text; ++i) Text[Length++] = Part[i];
    }
    void Add(const char* Part) {
        while (*Part != '\0' && Length < sizeof Text) Text[Length++] = *Part++;
    }
};

constexpr char kOwnFile[] = "/proc/self/exe";

}  // namespace

// Stack: what the kernel put at the stack pointer (the count of arguments, the arguments, a
// zero, the environment, a zero, the auxiliary vector). Returns when the image is whole, or when
// its length cannot be known here (the program then reports what it cannot read itself).
extern "C" [[gnu::used]] void qv_early_check(const long* Stack) {
    const long* word = Stack + 1 + Stack[0] + 1;
    while (*word != 0) ++word;
    const Elf64_Phdr* headers = nullptr;
    uint64_t headerCount = 0;
    const char* execName = nullptr;
    for (auto* aux = reinterpret_cast<const Elf64_auxv_t*>(word + 1); aux->a_type != AT_NULL;
         ++aux) {
        if (aux->a_type == AT_PHDR) headers = reinterpret_cast<const Elf64_Phdr*>(aux->a_un.a_val);
        if (aux->a_type == AT_PHNUM) headerCount = aux->a_un.a_val;
        if (aux->a_type == AT_EXECFN) execName = reinterpret_cast<const char*>(aux->a_un.a_val);
    }
    if (headers == nullptr) return;
    const uint64_t need = ImageEnd(headers, headerCount);

    const long fd =
        Syscall(SYS_openat, AT_FDCWD, reinterpret_cast<long>(kOwnFile), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    const long length = Syscall(SYS_lseek, fd, 0, SEEK_END);
    Syscall(SYS_close, fd);
    if (length < 0 || static_cast<uint64_t>(length) >= need) return;

    Message message;
    message.Add(launcher::kAppTitle);
    message.Add(": ");
    message.Add(launcher::kBookDamagedText);
    message.Add("\n");
    // The path as the rest of the launcher names the book: its own file, links resolved.
    char path[4096] = {};  // filled by the kernel (readlink), which the analyzers do not see
    const long pathLength = Syscall(SYS_readlink, reinterpret_cast<long>(kOwnFile),
                                    reinterpret_cast<long>(path), sizeof path);
    if (pathLength > 0)
        message.Add(path, static_cast<std::size_t>(pathLength));
    else if (execName != nullptr)
        message.Add(execName);
    message.Add(": ");
    message.Add(launcher::kIncompleteFileBefore);
    char size[launcher::kByteCountChars];
    message.Add(size, launcher::FormatByteCount(length, size));
    message.Add(launcher::kIncompleteFileAfter);
    message.Add("\n");

    for (std::size_t done = 0; done < message.Length;) {
        const long wrote =
            Syscall(SYS_write, STDERR_FILENO, reinterpret_cast<long>(message.Text + done),
                    static_cast<long>(message.Length - done));
        if (wrote == -EINTR) continue;
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
    }
    Syscall(SYS_exit_group, launcher::kExitFailure);
    __builtin_unreachable();
}
