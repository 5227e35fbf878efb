// Fault injection for tests: makes the Nth open, read, write, folder listing, rename, removal,
// folder creation, truncation or look at a path's attributes fail, once or from then on, so
// disk-full and unreadable-file paths can be tested on an ordinary file system. Both the path forms
// (platform/FileSystem.h) and the folder-relative forms (platform/Folder.h) are covered. Each
// operation's calls are also counted, so a test can say how often something was done.
#pragma once

#include <atomic>
#include <functional>

namespace platform::faults {

enum class Op { Open, Read, Write, List, Rename, Remove, MakeFolder, Truncate, Look };
constexpr int kOpCount = 9;

// Counting from the next call of op, call number n (1 = the next one) fails; with
// persistent, every call from then on fails too. Open fails with 75, Read with 57,
// Write with 61 "Disk full" (a write fails before writing anything), List as a folder that
// cannot be read; Rename, Remove, MakeFolder and Truncate as the system's input/output error,
// before anything is changed; Look (GetAttributes and Look) as the system's "permission denied",
// a path that is there but may not be looked at.
void FailNth(Op op, int n, bool persistent = false);
// Clears every injected fault and every count.
void Reset();
// How many times op was done (asked of ShouldFail) since the last Reset.
long Count(Op op);

// Moments between a check and the use it guards, where a test plays the other party (a
// neighbour re-points a link, a co-author swaps a folder) deterministically, without timing.
enum class Moment {
    EditLoaded,   // rename/remove: the archive is loaded and edited, not yet replaced
    PackPlanned,  // pack/create: the sources are planned, nothing read or written yet
    TreeListed,   // Folder::RemoveTree: a folder's entries are listed, none removed yet
};
constexpr int kMomentCount = 3;
// action runs once, the next time moment is reached (Reset forgets it).
void AtMoment(Moment moment, std::function<void()> action);
// Used by the code that has the moment: runs the action set for it, if any.
void Reached(Moment moment);

namespace detail {
extern std::atomic<bool> gArmed;  // some fault is armed
extern std::atomic<long> gCalls[kOpCount];
bool ShouldFailArmed(Op op);
}  // namespace detail

// Used by the implementations: true when this call of op must fail. Unarmed (every shipped run)
// it counts the call and takes one predictable branch: no lock, no call.
inline bool ShouldFail(Op op) {
    detail::gCalls[static_cast<int>(op)].fetch_add(1, std::memory_order_relaxed);
    return detail::gArmed.load(std::memory_order_relaxed) && detail::ShouldFailArmed(op);
}

}  // namespace platform::faults
