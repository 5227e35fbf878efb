// Fault injection for the file table: counters per operation, checked by the file table itself.
#include "platform/Faults.h"

#include <mutex>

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
