// POSIX: environment, the running executable, starting programs with posix_spawn (never a
// shell), ending the process.
//
// This file must contain only generic POSIX code (/proc/self/exe is the Linux way to find the
// executable; other systems would add theirs here).
#include "platform/Process.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Error.h"
#include "platform/posix/Posix.h"

extern char** environ;

namespace platform {

namespace {

std::string StripTrailingSeparators(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

pid_t Spawn(const std::string& program, const std::vector<std::string>& args) {
    const std::string& path = program;
    std::vector<std::string> argvText;
    argvText.push_back(path);
    for (const std::string& a : args) argvText.push_back(a);
    std::vector<char*> argv;
    for (std::string& a : argvText) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) posix::RaiseErrnoAs(rc, err::kFileNotFound, "start", program);
    return pid;
}

}  // namespace

std::string Environ(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return v ? std::string(v) : std::string();
}

std::string TempFolder() {
    for (const char* name : {"temp", "TEMP", "TMPDIR"}) {
        const char* v = std::getenv(name);
        if (v && *v) return StripTrailingSeparators(v);
    }
    return "/tmp";
}

namespace {

std::string ReadExecutablePath() {
    std::vector<char> buf(256);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) posix::RaiseErrno(errno, err::kFileNotFound, "/proc/self/exe");
        if (static_cast<size_t>(n) < buf.size())
            return std::string(buf.data(), static_cast<size_t>(n));
        buf.resize(buf.size() * 2);
    }
}

}  // namespace

std::string ExecutablePath() {
    // Read once: the launcher asks for its book's path and for the folder beside it, and both
    // must name the same file even if it is renamed in between. A failed read is not kept.
    static const std::string path = ReadExecutablePath();
    return path;
}

// /proc/self/exe leads to the running image itself, also once it is renamed or replaced.
FileIdentity RunningProgramIdentity() {
    return IdentityOfPath("/proc/self/exe");
}

std::string ExecutableFolder() {
    const std::string p = ExecutablePath();
    const size_t cut = p.rfind('/');
    if (cut == std::string::npos) return ".";
    return cut == 0 ? std::string("/") : p.substr(0, cut);
}

int StartProgram(const std::string& program, const std::vector<std::string>& args, WindowStyle) {
    return static_cast<int>(Spawn(program, args));
}

int RunAndWait(const std::string& program, const std::vector<std::string>& args) {
    const pid_t pid = Spawn(program, args);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) posix::RaiseErrno(errno, err::kDeviceIOError, "wait for", program);
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

bool WaitForExit(int processId, int milliseconds, int& code) {
    // Polled: a child's end has no descriptor to wait on with a time limit.
    constexpr int kStepMs = 20;
    for (int waited = 0;; waited += kStepMs) {
        int status = 0;
        const pid_t got = ::waitpid(static_cast<pid_t>(processId), &status, WNOHANG);
        if (got < 0 && errno != EINTR) {
            posix::RaiseErrno(errno, err::kDeviceIOError,
                              "wait for process " + std::to_string(processId));
        }
        if (got == static_cast<pid_t>(processId)) {
            code = WIFEXITED(status)     ? WEXITSTATUS(status)
                   : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                         : -1;
            return true;
        }
        if (waited >= milliseconds) return false;
        ::usleep(kStepMs * 1000);
    }
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> out;
    std::string cur;
    bool inArg = false, quoted = false;
    for (char c : commandLine) {
        if (c == '"') {
            quoted = !quoted;
            inArg = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inArg) out.push_back(cur);
            cur.clear();
            inArg = false;
        } else {
            cur += c;
            inArg = true;
        }
    }
    if (inArg) out.push_back(cur);
    return out;
}

int ProcessId() {
    return static_cast<int>(::getpid());
}

void EndProcess(int exitCode) {
    std::fflush(nullptr);
    ::_exit(exitCode);
}

}  // namespace platform
