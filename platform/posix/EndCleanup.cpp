// POSIX: SIGINT, SIGTERM and SIGHUP remove the armed working file and folder, then end the process
// with the signal's own default action. The handler only calls unlink, rmdir, signal and raise,
// all async-signal-safe, on paths copied into static storage when the handler was armed.
//
// This file must contain only generic POSIX code.
#include "platform/EndCleanup.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Error.h"
#include "platform/posix/Posix.h"

namespace platform {

namespace {

constexpr size_t kPathRoom = 4096;
char g_file[kPathRoom];
char g_folder[kPathRoom];
char g_newFile[kPathRoom];
char g_partFile[kPathRoom];
char g_notice[kPathRoom];
size_t g_noticeLength = 0;
volatile sig_atomic_t g_armed = 0;
bool g_installed = false;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void Remove() {
    if (!g_armed) return;
    g_armed = 0;
    if (g_file[0]) ::unlink(g_file);
    if (g_newFile[0]) ::unlink(g_newFile);
    if (g_partFile[0]) ::unlink(g_partFile);
    if (g_folder[0]) ::rmdir(g_folder);  // only when empty: never anything that is not ours
    // Once only: a later arming names its own paths.
    g_file[0] = g_newFile[0] = g_partFile[0] = g_folder[0] = '\0';
    if (g_noticeLength > 0) {
        const ssize_t ignored = ::write(2, g_notice, g_noticeLength);
        (void)ignored;
    }
}

extern "C" void OnEndSignal(int sig) {
    const int saved = errno;
    Remove();
    // End as the signal would have ended us: the default action, delivered when this returns.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    errno = saved;
}

// Copies path into room; "" when it does not fit.
void Keep(char* room, const std::string& path) {
    room[0] = '\0';
    if (path.empty() || path.size() >= kPathRoom) return;
    std::memcpy(room, path.c_str(), path.size() + 1);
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

// Sets one of the file slots; a path arms the handler, "" leaves the rest as it is armed.
void SetFileSlot(char* Slot, const std::string& Path) {
    const sig_atomic_t armed = g_armed;
    g_armed = 0;
    Keep(Slot, Path);
    if (Path.empty()) {
        g_armed = armed;
        return;
    }
    Install();
    g_armed = 1;
}

}  // namespace

void ArmEndCleanup(const std::string& WorkingFile, const std::string& Folder) {
    g_armed = 0;
    Keep(g_file, WorkingFile);
    Keep(g_folder, Folder);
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
    SetFileSlot(g_newFile, Path);
}

void SetEndCleanupPartFile(const std::string& Path) {
    SetFileSlot(g_partFile, Path);
}

void DisarmEndCleanup() {
    g_armed = 0;
    g_file[0] = g_newFile[0] = g_partFile[0] = g_folder[0] = '\0';
}

void RunEndCleanup() {
    Remove();
}

}  // namespace platform
