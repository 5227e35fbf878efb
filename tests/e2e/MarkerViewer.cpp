// A stand-in viewer for end-to-end runs: packed into a test book under the viewer's name, it
// writes its own path into the file named by QV_E2E_MARKER, so a test knows which file ran; a
// line for each argument follows (started by a file association, it records the file it opens).
#include <cstdio>
#include <string>

#include "platform/Process.h"

int main(int argc, char** argv) {
    const std::string marker = platform::Environ("QV_E2E_MARKER");
    if (marker.empty()) return 2;
    FILE* f = std::fopen(marker.c_str(), "wb");
    if (!f) return 3;
    std::string text = platform::ExecutablePath() + "\n";
    for (const std::string& argument : platform::ProgramArguments(argc, argv))
        text += argument + "\n";
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return 0;
}
