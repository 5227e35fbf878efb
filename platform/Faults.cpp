// Fault injection for the file table: counters per operation, checked by the file table itself.
#include "platform/Faults.h"

#include <mutex>
#include <utility>

namespace platform::faults {

namespace {

struct Plan {
    int countdown = 0;  // calls left before the failing one; 0 = not armed
    bool persistent = false;
    bool failing = false;  // a persistent fault has triggered
    long calls = 0;        // calls since the last Reset
};

std::mutex gMutex;
Plan gPlans[4];
std::function<void()> gMoments[2];

Plan& PlanOf(Op op) {
    return gPlans[static_cast<int>(op)];
}

}  // namespace

void FailNth(Op op, int n, bool persistent) {
    std::lock_guard<std::mutex> lock(gMutex);
    Plan& p = PlanOf(op);
    const long calls = p.calls;
    p = Plan{};
    p.calls = calls;
    if (n < 1) return;
    p.countdown = n;
    p.persistent = persistent;
}

void Reset() {
    std::lock_guard<std::mutex> lock(gMutex);
    for (Plan& p : gPlans) p = Plan{};
    for (std::function<void()>& action : gMoments) action = nullptr;
}

void AtMoment(Moment moment, std::function<void()> action) {
    std::lock_guard<std::mutex> lock(gMutex);
    gMoments[static_cast<int>(moment)] = std::move(action);
}

void Reached(Moment moment) {
    std::function<void()> action;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        action = std::exchange(gMoments[static_cast<int>(moment)], nullptr);
    }
    if (action) action();
}

long Count(Op op) {
    std::lock_guard<std::mutex> lock(gMutex);
    return PlanOf(op).calls;
}

bool ShouldFail(Op op) {
    std::lock_guard<std::mutex> lock(gMutex);
    Plan& p = PlanOf(op);
    ++p.calls;
    if (p.failing) return true;
    if (p.countdown == 0) return false;
    if (--p.countdown > 0) return false;
    p.failing = p.persistent;
    return true;
}

}  // namespace platform::faults
