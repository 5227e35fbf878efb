// A stand-in viewer for end-to-end runs: packed into a test book under the viewer's name, it
// writes its own path into the file named by QV_E2E_MARKER, so a test knows which file ran.
#include <cstdio>
#include <string>

#include "platform/Process.h"

int main() {
    const std::string marker = platform::Environ("QV_E2E_MARKER");
    if (marker.empty()) return 2;
    FILE* f = std::fopen(marker.c_str(), "wb");
    if (!f) return 3;
    const std::string self = platform::ExecutablePath() + "\n";
    std::fwrite(self.data(), 1, self.size(), f);
    std::fclose(f);
    return 0;
}
