// The yield to the message loop: the same on every platform.
#include <mutex>
#include <utility>

#include "platform/Process.h"

namespace platform {

namespace {
std::mutex gMutex;
std::function<void()> gPump;
}  // namespace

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
