// POSIX: SIGINT, SIGTERM and SIGHUP remove the armed files and folder, then end the process with
// the signal's own default action. The handler only calls unlinkat, close, write, signal and
// raise, all async-signal-safe, on names copied into static storage when it was armed; a file in
// an open folder is removed with unlinkat on a duplicate of the folder's descriptor taken then.
// A folder tree to remove (SetEndCleanupTree) needs a listing, which is not safe in a handler:
// while one is set, the handler only wakes a thread of ours through a pipe, and that thread
// cleans up and ends the process.
//
// This file must contain only generic POSIX code.
#include "platform/EndCleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/Error.h"
#include "platform/posix/Posix.h"

namespace platform {

namespace detail {
struct FolderHandle {
    static int Of(const Folder& f) { return static_cast<int>(f.handle_); }
    static Folder Adopt(int fd) { return Folder(fd, std::string()); }
};
}  // namespace detail

namespace {

constexpr size_t kPathRoom = 4096;
// A name and what it is relative to: AT_FDCWD for a path, else a descriptor of our own.
struct Slot {
    int Dir = -1;
    char Name[kPathRoom] = {};
};
Slot g_file;
Slot g_folder;
Slot g_newFile;
Slot g_partFile;
char g_notice[kPathRoom];
size_t g_noticeLength = 0;
volatile sig_atomic_t g_armed = 0;
bool g_installed = false;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The tree: used only off the handler, under g_treeMutex; g_treeSet tells the handler to defer.
std::mutex g_treeMutex;
int g_treeDir = -1;
std::string g_treeName;
FileIdentity g_treeId;
volatile sig_atomic_t g_treeSet = 0;
int g_wake[2] = {-1, -1};  // the handler writes the signal's number, the thread reads it
// The process the thread runs in: a child made by fork has the pipe but not the thread.
volatile pid_t g_wakeOwner = 0;

// Async-signal-safe: forgets the slot, closing its descriptor.
void Forget(Slot& slot) {
    slot.Name[0] = '\0';
    if (slot.Dir >= 0) ::close(slot.Dir);
    slot.Dir = -1;
}

void RemoveIn(Slot& slot, int flags) {
    if (slot.Name[0] && slot.Dir != -1) ::unlinkat(slot.Dir, slot.Name, flags);
    Forget(slot);
}

void Remove() {
    if (!g_armed) return;
    g_armed = 0;
    RemoveIn(g_file, 0);
    RemoveIn(g_newFile, 0);
    RemoveIn(g_partFile, 0);
    RemoveIn(g_folder, AT_REMOVEDIR);  // only when empty: never anything that is not ours
    if (g_noticeLength > 0) {
        const ssize_t ignored = ::write(2, g_notice, g_noticeLength);
        (void)ignored;
    }
}

extern "C" void OnEndSignal(int sig) {
    const int saved = errno;
    if (g_treeSet && g_wake[1] >= 0 && g_wakeOwner == ::getpid()) {
        const unsigned char number = static_cast<unsigned char>(sig);
        const ssize_t ignored = ::write(g_wake[1], &number, 1);
        (void)ignored;
        errno = saved;
        return;
    }
    Remove();
    // End as the signal would have ended us: the default action, delivered when this returns.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    errno = saved;
}

// Sets slot to name, relative to the open folder in (-1: name is a path); "" when it does not
// fit or the folder cannot be kept.
void Keep(Slot& slot, int in, const std::string& name) {
    Forget(slot);
    if (name.empty() || name.size() >= kPathRoom) return;
    const int dir = in < 0 ? AT_FDCWD : ::fcntl(in, F_DUPFD_CLOEXEC, 0);
    if (dir == -1) return;
    std::memcpy(slot.Name, name.c_str(), name.size() + 1);
    slot.Dir = dir;
}

void Install() {
    if (g_installed) return;
    g_installed = true;
    for (int sig : kSignals) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0) continue;
        if (old.sa_handler == SIG_IGN) continue;  // e.g. SIGHUP under nohup: keep ignoring it
        struct sigaction act {};
        act.sa_handler = OnEndSignal;
        sigfillset(&act.sa_mask);
        act.sa_flags = 0;
        ::sigaction(sig, &act, nullptr);
    }
}

// Sets one of the file slots; a name arms the handler, "" leaves the rest as it is armed.
void SetFileSlot(Slot& slot, int in, const std::string& name) {
    const sig_atomic_t armed = g_armed;
    g_armed = 0;
    Keep(slot, in, name);
    if (name.empty()) {
        g_armed = armed;
        return;
    }
    Install();
    g_armed = 1;
}

void RemoveTree() {
    std::lock_guard<std::mutex> lock(g_treeMutex);
    if (g_treeDir < 0) return;
    g_treeSet = 0;
    const Folder in = detail::FolderHandle::Adopt(std::exchange(g_treeDir, -1));
    in.RemoveTree(g_treeName, &g_treeId);
    g_treeName.clear();
}

// The thread the handler wakes while a tree is set.
void CleanUpWhenWoken() {
    unsigned char sig = 0;
    while (::read(g_wake[0], &sig, 1) != 1) {
        if (errno != EINTR) return;
    }
    RunEndCleanup();
    ::signal(sig, SIG_DFL);
    ::kill(::getpid(), sig);
}

}  // namespace

void ArmEndCleanup(const std::string& WorkingFile, const std::string& Folder) {
    g_armed = 0;
    Keep(g_file, -1, WorkingFile);
    Keep(g_folder, -1, Folder);
    Install();
    g_armed = 1;
}

void ArmEndCleanup(const Folder& In, const std::string& WorkingFile, const Folder& Above,
                   const std::string& FolderName) {
    g_armed = 0;
    Keep(g_file, detail::FolderHandle::Of(In), WorkingFile);
    Keep(g_folder, detail::FolderHandle::Of(Above), FolderName);
    Install();
    g_armed = 1;
}

void SetEndCleanupNotice(const std::string& Line) {
    const sig_atomic_t armed = g_armed;
    g_armed = 0;
    g_noticeLength = 0;
    const size_t n = Line.size() < kPathRoom ? Line.size() : kPathRoom - 1;
    std::memcpy(g_notice, Line.data(), n);
    g_noticeLength = n;
    g_armed = armed;
}

void SetEndCleanupNewFile(const std::string& Path) {
    SetFileSlot(g_newFile, -1, Path);
}

void SetEndCleanupNewFile(const Folder& In, const std::string& Name) {
    SetFileSlot(g_newFile, detail::FolderHandle::Of(In), Name);
}

void SetEndCleanupPartFile(const Folder& In, const std::string& Name) {
    SetFileSlot(g_partFile, detail::FolderHandle::Of(In), Name);
}

void SetEndCleanupTree(const Folder& In, const std::string& Name, const FileIdentity& Id) {
    std::lock_guard<std::mutex> lock(g_treeMutex);
    g_treeSet = 0;
    if (g_treeDir >= 0) ::close(std::exchange(g_treeDir, -1));
    g_treeName.clear();
    if (Name.empty()) return;
    if (g_wakeOwner != ::getpid()) {
        // Never the pipe of the process this one was forked from: its thread would wake there.
        if (g_wake[0] >= 0) ::close(g_wake[0]);
        if (g_wake[1] >= 0) ::close(g_wake[1]);
        g_wakeOwner = 0;
        if (::pipe(g_wake) != 0) {
            g_wake[0] = g_wake[1] = -1;
            return;
        }
        g_wakeOwner = ::getpid();
        ::fcntl(g_wake[0], F_SETFD, FD_CLOEXEC);
        ::fcntl(g_wake[1], F_SETFD, FD_CLOEXEC);
        std::thread(CleanUpWhenWoken).detach();
    }
    g_treeDir = ::fcntl(detail::FolderHandle::Of(In), F_DUPFD_CLOEXEC, 0);
    if (g_treeDir < 0) return;
    g_treeName = Name;
    g_treeId = Id;
    Install();
    g_treeSet = 1;
}

void DisarmEndCleanup() {
    g_armed = 0;
    Forget(g_file);
    Forget(g_newFile);
    Forget(g_partFile);
    Forget(g_folder);
}

void RunEndCleanup() {
    Remove();
    RemoveTree();
}

}  // namespace platform
