// Fault injection for the file table: counters per operation, checked by the file table itself.
#include "platform/Faults.h"

#include <mutex>
#include <utility>

namespace platform::faults {

namespace detail {
std::atomic<bool> gArmed{false};
std::atomic<long> gCalls[kOpCount];
}  // namespace detail

namespace {

struct Plan {
    int countdown = 0;  // calls left before the failing one; 0 = not armed
    bool persistent = false;
    bool failing = false;  // a persistent fault has triggered
};

std::mutex gMutex;
Plan gPlans[kOpCount];
std::function<void()> gMoments[kMomentCount];

Plan& PlanOf(Op op) {
    return gPlans[static_cast<int>(op)];
}

// Whether any plan can still make a call fail; with gMutex held.
void Rearm() {
    bool armed = false;
    for (const Plan& p : gPlans) armed = armed || p.countdown > 0 || p.failing;
    detail::gArmed.store(armed, std::memory_order_relaxed);
}

}  // namespace

void FailNth(Op op, int n, bool persistent) {
    std::lock_guard<std::mutex> lock(gMutex);
    Plan& p = PlanOf(op);
    p = Plan{};
    if (n >= 1) {
        p.countdown = n;
        p.persistent = persistent;
    }
    Rearm();
}

void Reset() {
    std::lock_guard<std::mutex> lock(gMutex);
    for (Plan& p : gPlans) p = Plan{};
    for (auto& c : detail::gCalls) c.store(0, std::memory_order_relaxed);
    Rearm();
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
    return detail::gCalls[static_cast<int>(op)].load(std::memory_order_relaxed);
}

bool detail::ShouldFailArmed(Op op) {
    std::lock_guard<std::mutex> lock(gMutex);
    Plan& p = PlanOf(op);
    bool fail = p.failing;
    if (!fail && p.countdown > 0 && --p.countdown == 0) {
        p.failing = p.persistent;
        fail = true;
    }
    Rearm();
    return fail;
}

}  // namespace platform::faults
