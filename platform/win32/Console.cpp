// Win32: the standard streams as a console and reading a line from standard input in blocks.
//
// This file must contain only Win32 code.
// clang-format off
#include "platform/win32/Win32.h"  // <windows.h> before the headers that need it
#include <io.h>
// clang-format on

#include <mutex>
#include <optional>

#include "platform/Console.h"
#include "platform/Error.h"

namespace platform {

namespace {

std::mutex gMutex;
LineBuffer gInput;  // what standard input gave past the last line

// Through the C runtime's descriptor, so a redirected stream (freopen) is the one used.
HANDLE StreamHandle(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// Echo off on the console of standard input while it lives.
class QuietConsole {
  public:
    explicit QuietConsole(HANDLE in) : in_(in) {
        if (!GetConsoleMode(in_, &saved_)) return;
        on_ = SetConsoleMode(in_, saved_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
    }
    ~QuietConsole() {
        if (on_) SetConsoleMode(in_, saved_);
    }
    QuietConsole(const QuietConsole&) = delete;
    QuietConsole& operator=(const QuietConsole&) = delete;

  private:
    HANDLE in_;
    DWORD saved_ = 0;
    bool on_ = false;
};

}  // namespace

bool IsTerminal(int fd) {
    DWORD mode = 0;
    const HANDLE h = StreamHandle(fd);
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

LineResult ReadLine(std::string& line, bool noEcho) {
    std::lock_guard<std::mutex> lock(gMutex);
    const HANDLE in = StreamHandle(0);
    std::optional<QuietConsole> quiet;
    if (noEcho && IsTerminal(0)) quiet.emplace(in);
    const auto read = [in](char* buffer, size_t n) -> size_t {
        DWORD got = 0;
        if (!ReadFile(in, buffer, static_cast<DWORD>(n), &got, nullptr)) {
            const DWORD e = GetLastError();
            if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) return 0;  // the writer is gone
            win32::RaiseLastError(e, err::kDeviceIOError, "read standard input");
        }
        return got;
    };
    const LineResult result = gInput.Next(read, line);
    // A file is set back to just after the line; a pipe's or console's bytes stay with us.
    if (gInput.Pending() > 0 && GetFileType(in) == FILE_TYPE_DISK) {
        LARGE_INTEGER back{};
        back.QuadPart = -static_cast<LONGLONG>(gInput.Pending());
        if (SetFilePointerEx(in, back, nullptr, FILE_CURRENT)) gInput.DropPending();
    }
    return result;
}

}  // namespace platform
