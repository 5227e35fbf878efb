// Terminal access of the console launcher on POSIX. Must contain only generic POSIX code
// (termios, isatty); no window-system calls.
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "ui/Headless.h"

namespace ui::headless {

bool ReadLine(const std::string& prompt, bool noEcho, std::string& out) {
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    const bool tty = isatty(STDIN_FILENO) == 1;
    termios saved{};
    bool restore = false;
    if (noEcho && tty && tcgetattr(STDIN_FILENO, &saved) == 0) {
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        quiet.c_lflag |= ECHONL;
        restore = tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
    }
    // Byte by byte from the descriptor: no stdio buffer reads ahead, so the next line stays
    // in standard input for the next prompt (or for a program started after us).
    out.clear();
    bool gotAny = false, ended = false;
    for (;;) {
        char ch;
        ssize_t n = read(STDIN_FILENO, &ch, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ended = true;
            break;
        }
        gotAny = true;
        if (ch == '\n') break;
        out.push_back(ch);
    }
    if (restore) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    if (!out.empty() && out.back() == '\r') out.pop_back();
    if (ended && !gotAny) return false;
    return true;
}

void StatusLine(const std::string& text) {
    if (isatty(STDERR_FILENO) != 1) return;
    // Cut to the terminal's width so the line never wraps (a wrapped line cannot be rewritten).
    std::string shown = text;
    winsize ws{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1 && shown.size() >= ws.ws_col)
        shown.resize(ws.ws_col - 1u);
    std::string line = "\r" + shown + "\x1b[K";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace ui::headless
