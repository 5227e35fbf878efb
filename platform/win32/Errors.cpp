// Win32: GetLastError values to run-time error numbers, in one place. The raw value and the
// system's message stay in the text.
//
// This file must contain only Win32 code.
#include "platform/win32/Win32.h"

#include "platform/Error.h"
#include "platform/detail/Os.h"

namespace platform::win32 {

namespace {

// Maps a Win32 error code to a run-time error number. Several system codes share one number. Any
// code not listed gives the caller's fallback, so each call site picks its own default (for
// example kDeviceIOError for a read).
int NumberOf(DWORD e, int fallback) {
    switch (e) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_MOD_NOT_FOUND:
            return err::kFileNotFound;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_DIRECTORY:
            return err::kPathNotFound;
        case ERROR_TOO_MANY_OPEN_FILES:
            return err::kTooManyFiles;
        // Denied access, a write-protected disk, and a folder that is not empty or is the current
        // one all become one path/file access error.
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_DIR_NOT_EMPTY:
        case ERROR_CURRENT_DIRECTORY:
            return err::kPathFileAccessError;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_CANT_RESOLVE_FILENAME:
            return err::kPermissionDenied;
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_DISK_FULL:
            return err::kDiskFull;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return err::kFileAlreadyExists;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
        // An invalid handle is reported the same way as a bad file name.
        case ERROR_INVALID_HANDLE:
            return err::kBadFileNameOrNumber;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return err::kOutOfMemory;
        case ERROR_CRC:
        case ERROR_READ_FAULT:
        case ERROR_WRITE_FAULT:
        case ERROR_NOT_READY:
        case ERROR_GEN_FAILURE:
            return err::kDeviceIOError;
        default:
            return fallback;
    }
}

}  // namespace

std::string SystemMessage(DWORD e) {
    // The wide form: the system's message is in the user's language, whatever the code page.
    wchar_t* text = nullptr;
    // The system allocates the buffer (later freed with LocalFree). Inserts are ignored, so a
    // message with %1 is returned as it stands. Language 0 lets the system choose.
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, e, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    // When no message exists, n is 0 and the text becomes "unknown error".
    std::string s = n && text ? Utf8(text, n) : std::string("unknown error");
    if (text) LocalFree(text);
    // Strips trailing line breaks, spaces and periods so the message can sit inside a longer
    // sentence. For example, "Access is denied.\r\n" becomes "Access is denied".
    while (!s.empty() &&
           (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '.'))
        s.pop_back();
    return s;
}

// Chooses the error number through NumberOf. RaiseLastErrorAs takes the number as given, for
// callers that already know which number applies.
void RaiseLastError(DWORD e, int fallback, const std::string& action, const std::string& subject) {
    RaiseLastErrorAs(e, NumberOf(e, fallback), action, subject);
}

void RaiseLastErrorAs(DWORD e, int number, const std::string& action, const std::string& subject) {
    // The raw code, the action, the subject and the system's message all travel in the
    // SystemFailure.
    RaiseSystem(number, SystemFailure{static_cast<int>(e), action, subject, SystemMessage(e)},
                "error");
}

}  // namespace platform::win32
