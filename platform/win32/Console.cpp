// Win32: the standard streams as a console, reading a line from standard input in blocks, and
// text to and from a console in its wide form (UTF-8 inside the program).
//
// This file must contain only Win32 code.
// clang-format off
#include "platform/win32/Win32.h"  // <windows.h> before the headers that need it
#include <io.h>
// clang-format on

#include <algorithm>
#include <cstring>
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

// A console read in the wide form, given to LineBuffer as UTF-8 bytes. A high surrogate at the
// end of one read waits for its other half.
std::wstring gHalf;

size_t ReadConsoleUtf8(HANDLE in, char* buffer, size_t n) {
    // At most 3 bytes per UTF-16 unit (a waiting half included): what one read gives always
    // fits the buffer.
    if (n < 6) Raise(err::kInvalidProcedureCall, "Invalid procedure call: console read buffer");
    const DWORD want = static_cast<DWORD>(std::min<size_t>(n / 3 - 1, 1024));
    for (;;) {
        wchar_t wide[1024];
        DWORD got = 0;
        if (!ReadConsoleW(in, wide, want, &got, nullptr))
            win32::RaiseLastError(GetLastError(), err::kDeviceIOError, "read the console");
        if (got == 0) return 0;
        // Ctrl+Z at the start of a line is the end of the input, as for ReadFile.
        if (gHalf.empty() && wide[0] == 0x1A) return 0;
        std::wstring text = gHalf + std::wstring(wide, got);
        gHalf.clear();
        if (text.back() >= 0xD800 && text.back() <= 0xDBFF) {
            gHalf.assign(1, text.back());
            text.pop_back();
        }
        if (text.empty()) continue;
        const std::string utf8 = win32::Utf8(text);
        std::memcpy(buffer, utf8.data(), utf8.size());
        return utf8.size();
    }
}

}  // namespace

bool WriteConsoleText(int fd, const std::string& utf8) {
    if (!IsTerminal(fd)) return false;
    const HANDLE out = StreamHandle(fd);
    const std::wstring w = win32::DisplayWide(utf8);
    size_t done = 0;
    while (done < w.size()) {
        const DWORD want = static_cast<DWORD>(std::min<size_t>(w.size() - done, 8192));
        DWORD put = 0;
        if (!WriteConsoleW(out, w.data() + done, want, &put, nullptr) || put == 0) break;
        done += put;
    }
    return true;
}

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
    const bool console = IsTerminal(0);
    const auto read = [in, console](char* buffer, size_t n) -> size_t {
        if (console) return ReadConsoleUtf8(in, buffer, n);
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
