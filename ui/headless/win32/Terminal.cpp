// The console launcher's status line on Windows.
// Only Win32 console calls live here.
#include <windows.h>

#include <cstdio>
#include <string>

#include "ui/Headless.h"

namespace ui::headless {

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
