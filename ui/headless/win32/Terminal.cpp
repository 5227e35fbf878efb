// Terminal access of the console launcher on Windows: the console input mode without echo.
// Only Win32 console calls live here.
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "ui/Headless.h"

namespace ui::headless {

bool ReadLine(const std::string& prompt, bool noEcho, std::string& out) {
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    // Through the C runtime's descriptor 0, so a redirected stdin (freopen) is the one read.
    HANDLE in = reinterpret_cast<HANDLE>(_get_osfhandle(0));
    DWORD mode = 0;
    const bool console = GetConsoleMode(in, &mode) != 0;
    bool restore = false;
    if (noEcho && console)
        restore = SetConsoleMode(in, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
    out.clear();
    bool gotAny = false, ended = false;
    for (;;) {
        char ch;
        if (_read(0, &ch, 1) != 1) {
            ended = true;
            break;
        }
        gotAny = true;
        if (ch == '\n') break;
        out.push_back(ch);
    }
    if (restore) {
        SetConsoleMode(in, mode);
        std::fputs("\n", stderr);
    }
    if (!out.empty() && out.back() == '\r') out.pop_back();
    return !(ended && !gotAny);
}

void StatusLine(const std::string& text) {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(err, &mode)) return;  // not a console
    CONSOLE_SCREEN_BUFFER_INFO info{};
    int width = 80;
    if (GetConsoleScreenBufferInfo(err, &info)) width = info.dwSize.X;
    std::string line = text.substr(0, width > 1 ? static_cast<size_t>(width - 1) : 0);
    line.resize(width > 1 ? static_cast<size_t>(width - 1) : 0, ' ');
    std::fputs(("\r" + line + "\r" + (text.empty() ? "" : line.substr(0, text.size()))).c_str(),
               stderr);
    std::fflush(stderr);
}

}  // namespace ui::headless
