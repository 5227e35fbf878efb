// POSIX host services of the CLI. Only generic POSIX calls here (Linux, and later macOS).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/Error.h"
#include "platform/Text.h"
#include "tools/quorvelin/Host.h"

namespace qvcli::host {

const char* const kLauncherFileName = "quorvelin-launcher";

bool IsTerminal(int fd) { return isatty(fd) == 1; }

bool ReadSecretLine(std::string& line) {
    termios old{};
    const bool tty = tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty) {
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (tty) tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    if (got && !line.empty() && line.back() == '\r') line.pop_back();
    return got;
}

std::string ToSystemText(const std::string& commandLineText) {
    return platform::Utf8ToAnsi(commandLineText);
}

std::string ToTerminalText(const std::string& systemText) {
    return platform::AnsiToUtf8(systemText);
}

void MakeExecutable(const std::string& path) {
    const std::string native = platform::AnsiToUtf8(path);
    if (chmod(native.c_str(), 0755) != 0) {
        platform::Raise(platform::err::kPermissionDenied,
                        "Cannot make executable: " + std::string(std::strerror(errno)) +
                            " (errno " + std::to_string(errno) + ")");
    }
}

void MoveIntoPlace(const std::string& from, const std::string& to) {
    const std::string a = platform::AnsiToUtf8(from);
    const std::string b = platform::AnsiToUtf8(to);
    if (std::rename(a.c_str(), b.c_str()) != 0) {
        platform::Raise(platform::err::kPathFileAccessError,
                        "Cannot rename into place: " + std::string(std::strerror(errno)) +
                            " (errno " + std::to_string(errno) + ")");
    }
}

int ProcessId() { return static_cast<int>(getpid()); }

}  // namespace qvcli::host
