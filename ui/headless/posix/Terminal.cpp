// The console launcher's status line on POSIX. Must contain only generic POSIX code
// (termios, isatty); no window-system calls.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "ui/Headless.h"

namespace ui::headless {

void StatusLine(const std::string& text) {
    // Asked once: the launcher never redirects its standard error.
    static const bool terminal = isatty(STDERR_FILENO) == 1;
    if (!terminal) return;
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
