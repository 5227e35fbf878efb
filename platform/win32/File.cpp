// Win32: the file primitives of the file table. Positional I/O through OVERLAPPED offsets
// (64-bit on 32-bit Windows too) on synchronous handles; no shared file pointer is relied on.
//
// This file must contain only Win32 code.
// clang-format off
#include "platform/win32/Win32.h"  // <windows.h> before the headers that need it
#include <bcrypt.h>
// clang-format on

#include <algorithm>
#include <vector>

#include "platform/Faults.h"
#include "platform/Error.h"
#include "platform/detail/Os.h"

namespace platform::detail {

// Handles are stored in OsHandle through reinterpret_cast, which needs the sizes to match.
static_assert(sizeof(OsHandle) == sizeof(HANDLE), "a HANDLE must fit an OsHandle");
static_assert(sizeof(LARGE_INTEGER) == 8, "64-bit file offsets");
static_assert(sizeof(OVERLAPPED{}.Offset) == 4 && sizeof(OVERLAPPED{}.OffsetHigh) == 4,
              "OVERLAPPED carries a 64-bit offset in two halves");

namespace {

HANDLE H(OsHandle h) {
    return reinterpret_cast<HANDLE>(h);
}

// Splits an offset into two 32-bit halves. For example, 0x100000010 gives Offset 0x10 and
// OffsetHigh 1.
OVERLAPPED At(int64_t offset) {
    OVERLAPPED ov{};
    const uint64_t u = static_cast<uint64_t>(offset);
    ov.Offset = static_cast<DWORD>(u & 0xFFFFFFFFu);
    ov.OffsetHigh = static_cast<DWORD>(u >> 32);
    return ov;
}

// Caps each ReadFile and WriteFile request at 1 GiB so the count fits a DWORD. Larger transfers
// loop.
constexpr DWORD kMaxChunk = 1u << 30;

}  // namespace

OsHandle OsOpen(const std::string& path, bool read, bool write, Disposition disposition,
                bool noFollow, int64_t* length) {
    DWORD access = 0;
    if (read) access |= GENERIC_READ;
    if (write) access |= GENERIC_WRITE;
    // Emptying is done after the checks below (never through a reparse point), not by
    // CREATE_ALWAYS, which would also reset hidden/system attributes.
    const DWORD how = disposition == Disposition::MustExist   ? OPEN_EXISTING
                      : disposition == Disposition::CreateNew ? CREATE_NEW
                                                              : OPEN_ALWAYS;
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    if (noFollow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    // Others may read and write the file but not delete or rename it while this handle is open.
    HANDLE h = CreateFileW(win32::Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, how, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        win32::RaiseLastError(GetLastError(), err::kPathFileAccessError, "open", path);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) {
        const DWORD e = GetLastError();
        CloseHandle(h);
        win32::RaiseLastError(e, err::kPathFileAccessError, "open", path);
    }
    // With noFollow, FILE_FLAG_OPEN_REPARSE_POINT opens the link itself rather than its target.
    // The attribute check then refuses it.
    if (noFollow && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        CloseHandle(h);
        Raise(err::kPermissionDenied,
              "Permission denied: " + path + " is a reparse point and is not followed");
    }
    // A directory opened by path is refused as access denied.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        CloseHandle(h);
        win32::RaiseLastErrorAs(ERROR_ACCESS_DENIED, err::kPathFileAccessError, "open", path);
    }
    if (disposition == Disposition::CreateTruncate) {
        LARGE_INTEGER zero{};
        if (!SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) {
            const DWORD e = GetLastError();
            CloseHandle(h);
            win32::RaiseLastError(e, err::kPathFileAccessError, "empty", path);
        }
        // info still holds the size before emptying, so the length reported below must be reset to
        // 0.
        info.nFileSizeHigh = info.nFileSizeLow = 0;
    }
    // The 64-bit length is joined from its two 32-bit halves.
    if (length)
        *length = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) |
                                       info.nFileSizeLow);
    return reinterpret_cast<OsHandle>(h);
}

void OsClose(OsHandle h) {
    CloseHandle(H(h));
}

// Windows has no file mode bits here: the mode reads as 0, and setting it does nothing.
uint32_t OsMode(OsHandle) {
    return 0;
}
void OsSetMode(OsHandle, uint32_t) {}

// Uses the system-preferred generator with no algorithm handle. Any nonzero NTSTATUS raises, with
// the status in the message.
void OsRandomBytes(void* buffer, size_t n) {
    const NTSTATUS status = BCryptGenRandom(nullptr, static_cast<PUCHAR>(buffer),
                                            static_cast<ULONG>(n), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status != 0)
        Raise(err::kInvalidProcedureCall,
              "Invalid procedure call: random bytes: BCryptGenRandom failed (status " +
                  std::to_string(static_cast<unsigned long>(status)) + ")");
}

// Reads in order until a newline, the end of input, or more than most bytes. All bytes read are
// returned, which can include the newline and bytes after it. A path that is not UTF-8 is reported
// as not found.
std::string OsReadLeadingLine(const std::string& path, size_t most) {
    std::wstring w;
    if (!win32::TryWide(path, w)) Raise(err::kFileNotFound, "File not found: " + path);
    const HANDLE h = CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        win32::RaiseLastError(GetLastError(), err::kPathFileAccessError, "open", path);
    std::string bytes;
    char chunk[4096];
    DWORD failed = 0;
    // Reads at most most+1 bytes, so a caller can tell a line longer than most. For example, most
    // 10 stops after 11 bytes.
    while (bytes.size() <= most) {
        // In order, without an offset: pipes and consoles have no positions.
        const DWORD want = static_cast<DWORD>(std::min(sizeof chunk, most + 1 - bytes.size()));
        DWORD got = 0;
        if (!ReadFile(h, chunk, want, &got, nullptr)) {
            const DWORD e = GetLastError();
            // A broken pipe or end of file ends the input and is not an error.
            if (e != ERROR_BROKEN_PIPE && e != ERROR_HANDLE_EOF) failed = e;
            break;
        }
        if (got == 0) break;
        bytes.append(chunk, got);
        if (std::find(chunk, chunk + got, '\n') != chunk + got) break;
    }
    CloseHandle(h);
    // The handle is closed before raising, so a failed read leaves nothing open.
    if (failed != 0) win32::RaiseLastError(failed, err::kDeviceIOError, "read", path);
    return bytes;
}

// Returns fewer than n bytes only at end of file, which shows up either as ERROR_HANDLE_EOF or as
// a read of 0 bytes.
size_t OsRead(OsHandle h, int64_t offset, void* buffer, size_t n) {
    size_t done = 0;
    char* p = static_cast<char*>(buffer);
    while (done < n) {
        const DWORD want = static_cast<DWORD>(std::min<size_t>(n - done, kMaxChunk));
        OVERLAPPED ov = At(offset + static_cast<int64_t>(done));
        DWORD got = 0;
        if (!ReadFile(H(h), p + done, want, &got, &ov)) {
            const DWORD e = GetLastError();
            if (e == ERROR_HANDLE_EOF) break;
            win32::RaiseLastError(e, err::kDeviceIOError, "read");
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

void OsWrite(OsHandle h, int64_t offset, const void* buffer, size_t n) {
    size_t done = 0;
    const char* p = static_cast<const char*>(buffer);
    while (done < n) {
        const DWORD want = static_cast<DWORD>(std::min<size_t>(n - done, kMaxChunk));
        OVERLAPPED ov = At(offset + static_cast<int64_t>(done));
        DWORD put = 0;
        if (!WriteFile(H(h), p + done, want, &put, &ov))
            win32::RaiseLastError(GetLastError(), err::kDeviceIOError, "write");
        // A successful write of 0 bytes is reported as disk full, since the loop would otherwise
        // never end.
        if (put == 0) win32::RaiseLastErrorAs(ERROR_DISK_FULL, err::kDiskFull, "write");
        done += put;
    }
}

int64_t OsSize(OsHandle h) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(H(h), &size))
        win32::RaiseLastError(GetLastError(), err::kDeviceIOError, "size");
    return size.QuadPart;
}

// Moves the file pointer to length and ends the file there, shortening or lengthening it. The
// positional reads and writes do not depend on that pointer.
void OsTruncate(OsHandle h, int64_t length) {
    LARGE_INTEGER at{};
    at.QuadPart = length;
    if (!SetFilePointerEx(H(h), at, nullptr, FILE_BEGIN) || !SetEndOfFile(H(h)))
        win32::RaiseLastError(GetLastError(), err::kDeviceIOError, "set length");
}

// The copy goes through CopyByReadWrite.
size_t OsCopy(OsHandle dst, int64_t dstOffset, OsHandle src, int64_t srcOffset, size_t n) {
    return CopyByReadWrite(dst, dstOffset, src, srcOffset, n);
}

// When fault injection asks for it, a write fault is reported before the file is touched.
void OsDeleteFile(const std::string& path) {
    if (faults::ShouldFail(faults::Op::Remove))
        win32::RaiseLastError(ERROR_WRITE_FAULT, err::kDeviceIOError, "delete", path);
    if (!DeleteFileW(win32::Wide(path).c_str()))
        win32::RaiseLastError(GetLastError(), err::kPathFileAccessError, "delete", path);
}

}  // namespace platform::detail
