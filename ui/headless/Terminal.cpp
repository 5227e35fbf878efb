// The console launcher's password prompt: portable, since the runtime layer reads the line.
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

}  // namespace ui::headless
