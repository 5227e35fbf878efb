// POSIX: the standard streams as a terminal (isatty, termios) and reading a line from standard
// input in blocks.
//
// This file must contain only generic POSIX code.
#include "platform/Console.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>

#include "platform/Error.h"
#include "platform/posix/Posix.h"

namespace platform {

namespace {

std::mutex gMutex;
LineBuffer gInput;  // what standard input gave past the last line

// Echo off on the terminal of standard input while it lives.
class QuietTerminal {
  public:
    QuietTerminal() {
        if (::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        on_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
    }
    ~QuietTerminal() {
        if (on_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
    QuietTerminal(const QuietTerminal&) = delete;
    QuietTerminal& operator=(const QuietTerminal&) = delete;

  private:
    termios saved_{};
    bool on_ = false;
};

size_t ReadStdin(char* buffer, size_t n) {
    for (;;) {
        const ssize_t r = ::read(STDIN_FILENO, buffer, n);
        if (r >= 0) return static_cast<size_t>(r);
        if (errno != EINTR) posix::RaiseErrno(errno, err::kDeviceIOError, "read standard input");
    }
}

}  // namespace

// A terminal here takes UTF-8 bytes as they are.
bool WriteConsoleText(int, const std::string&) {
    return false;
}

bool IsTerminal(int fd) {
    return ::isatty(fd) == 1;
}

LineResult ReadLine(std::string& line, bool noEcho) {
    std::lock_guard<std::mutex> lock(gMutex);
    std::optional<QuietTerminal> quiet;
    if (noEcho && ::isatty(STDIN_FILENO) == 1) quiet.emplace();
    const LineResult result = gInput.Next(ReadStdin, line);
    // A file is set back to just after the line; a pipe's or terminal's bytes stay with us.
    if (gInput.Pending() > 0 &&
        ::lseek(STDIN_FILENO, -static_cast<off_t>(gInput.Pending()), SEEK_CUR) != -1) {
        gInput.DropPending();
    }
    return result;
}

}  // namespace platform
