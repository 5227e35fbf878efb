// The parts of process control that are the same on every platform: show-state codes and the
// yield to the message loop.
#include <mutex>
#include <utility>

#include "platform/Process.h"

namespace platform {

namespace {
std::mutex gMutex;
std::function<void()> gPump;
}  // namespace

bool WindowStyleFromCode(int32_t code, WindowStyle& style) {
    switch (code) {
        case 0:
            style = WindowStyle::Hidden;
            return true;
        case 1:
            style = WindowStyle::NormalFocus;
            return true;
        case 2:
            style = WindowStyle::Minimized;
            return true;
        case 3:
            style = WindowStyle::Maximized;
            return true;
        case 4:
            style = WindowStyle::NormalNoFocus;
            return true;
        case 6:
            style = WindowStyle::MinimizedNoFocus;
            return true;
        default:
            return false;
    }
}

void SetDoEventsHook(std::function<void()> pump) {
    std::lock_guard<std::mutex> lock(gMutex);
    gPump = std::move(pump);
}

void DoEvents() {
    std::function<void()> pump;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        pump = gPump;
    }
    if (pump) pump();
}

}  // namespace platform
