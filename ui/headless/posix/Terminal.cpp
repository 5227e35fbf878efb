// Terminal access of the console launcher on POSIX. Must contain only generic POSIX code
// (termios, isatty); no window-system calls.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/Console.h"
#include "platform/Error.h"
#include "ui/Headless.h"

namespace ui::headless {

bool ReadLine(const std::string& prompt, bool noEcho, std::string& out) {
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    // The runtime reads in blocks without reading ahead of what the next reader should get.
    platform::LineResult got = platform::LineResult::End;
    try {
        got = platform::ReadLine(out, noEcho);
    } catch (const platform::RuntimeError& e) {
        std::fprintf(stderr, "\n%s\n", e.what());
        return false;
    }
    // The line end the user typed was not echoed with the rest.
    if (noEcho && platform::IsTerminal(STDIN_FILENO)) std::fputs("\n", stderr);
    return got == platform::LineResult::Line;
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
