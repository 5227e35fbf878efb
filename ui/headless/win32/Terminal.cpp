// Terminal access of the console launcher on Windows: the prompt and the status line.
// Only Win32 console calls live here.
#include <windows.h>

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
    if (noEcho && platform::IsTerminal(0)) std::fputs("\n", stderr);
    return got == platform::LineResult::Line;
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
