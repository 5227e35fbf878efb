// POSIX: the shell's "Open" of a document, through `xdg-open` found on PATH and started with
// posix_spawn (never a shell).
//
// This file must contain only generic POSIX code.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/Process.h"
#include "platform/posix/Posix.h"

extern char** environ;

namespace platform {

namespace {

// The answers ShellExecuteA gives: above 32 is success.
constexpr int kShellOk = 42;
constexpr int kShellFileNotFound = 2;  // ERROR_FILE_NOT_FOUND
constexpr int kShellNoAssoc = 31;      // SE_ERR_NOASSOC: no program to open it with

// The first executable `name` in the folders of PATH; "" when none.
std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return std::string();
    const std::string dirs(path);
    size_t start = 0;
    for (;;) {
        const size_t end = dirs.find(':', start);
        std::string dir =
            dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + name;
        struct stat st;
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (end == std::string::npos) return std::string();
        start = end + 1;
    }
}

bool LooksLikeUrl(const std::string& s) {
    return s.find("://") != std::string::npos;
}

// The first line program writes on its standard output, run with args without a shell (its
// standard input and error the null device); "" when it cannot be run or writes nothing.
std::string FirstLineOf(const std::string& program, const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::string();
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> text{program};
    text.insert(text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : text) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    if (rc == 0) {
        char buffer[512];
        for (;;) {
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            if (out.size() < 4096) out.append(buffer, static_cast<size_t>(n));
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out.clear();
    }
    ::close(fds[0]);
    const size_t end = out.find('\n');
    return end == std::string::npos ? out : out.substr(0, end);
}

// The folders desktop entries are looked for in, most personal first (the XDG base folders).
std::vector<std::string> ApplicationFolders() {
    std::vector<std::string> folders;
    const char* home = std::getenv("XDG_DATA_HOME");
    const char* user = std::getenv("HOME");
    if (home && *home) {
        folders.push_back(std::string(home) + "/applications");
    } else if (user && *user) {
        folders.push_back(std::string(user) + "/.local/share/applications");
    }
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    const std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    for (size_t start = 0; start <= list.size();) {
        const size_t end = std::min(list.find(':', start), list.size());
        if (end > start) folders.push_back(list.substr(start, end - start) + "/applications");
        start = end + 1;
    }
    return folders;
}

// The command line of the desktop entry id (such as "firefox.desktop") for file: its Exec
// key split as the entry's rules split it, %f %F %u %U standing for file (appended when none
// does), the other field codes dropped. Empty when the entry is not found or has no Exec.
std::vector<std::string> DesktopCommand(const std::string& id, const std::string& file) {
    if (id.empty() || id.find('/') != std::string::npos) return {};
    for (const std::string& folder : ApplicationFolders()) {
        std::ifstream entry(folder + "/" + id);
        if (!entry) continue;
        std::string line, exec;
        bool inMain = false;
        while (std::getline(entry, line)) {
            if (!line.empty() && line[0] == '[') inMain = line.rfind("[Desktop Entry]", 0) == 0;
            if (inMain && line.rfind("Exec=", 0) == 0) {
                exec = line.substr(5);
                break;
            }
        }
        if (exec.empty()) return {};
        std::vector<std::string> command;
        bool placed = false;
        for (std::string arg : SplitCommandLine(exec)) {
            std::string out;
            for (size_t i = 0; i < arg.size(); ++i) {
                if (arg[i] != '%' || i + 1 == arg.size()) {
                    out += arg[i];
                    continue;
                }
                const char code = arg[++i];
                if (code == '%') {
                    out += '%';
                } else if (code == 'f' || code == 'F' || code == 'u' || code == 'U') {
                    out += file;
                    placed = true;
                }
            }
            if (!out.empty()) command.push_back(out);
        }
        if (command.empty()) return {};
        if (!placed) command.push_back(file);
        return command;
    }
    return {};
}

}  // namespace

int ShellExecuteOpen(const std::string& file, const std::string& params, const std::string& dir,
                     WindowStyle style, int* started) {
    if (started) *started = 0;
    std::string target = file;
    if (!dir.empty() && !target.empty() && target[0] != '/' && !LooksLikeUrl(target)) {
        target = dir + (dir.back() == '/' ? "" : "/") + target;
    }
    if (target.empty()) return kShellFileNotFound;
    if (!LooksLikeUrl(target)) {
        struct stat st;
        if (::stat(target.c_str(), &st) != 0) return kShellFileNotFound;
    }
    const std::string opener = FindOnPath("xdg-open");
    if (opener.empty()) return kShellNoAssoc;
    std::vector<std::string> args{target};
    for (const std::string& p : SplitCommandLine(params)) args.push_back(p);
    int pid = 0;
    if (!ResumeNext([&] { pid = StartProgram(opener, args, style); })) return kShellNoAssoc;
    if (started) *started = pid;
    return kShellOk;
}

int ShellOpenAs(const std::string& file, const std::string& mimeType, int* started) {
    if (started) *started = 0;
    struct stat st;
    if (file.empty() || ::stat(file.c_str(), &st) != 0) return kShellFileNotFound;
    // The program the desktop names for the kind, asked of the desktop's own tool, started with
    // the file as that program's entry says.
    const std::string mime = FindOnPath("xdg-mime");
    const std::vector<std::string> command =
        mime.empty() ? std::vector<std::string>()
                     : DesktopCommand(FirstLineOf(mime, {"query", "default", mimeType}), file);
    if (command.empty()) return ShellExecuteOpen(file, "", "", WindowStyle::NormalFocus, started);
    const std::string program =
        command[0].find('/') == std::string::npos ? FindOnPath(command[0]) : command[0];
    if (program.empty()) return ShellExecuteOpen(file, "", "", WindowStyle::NormalFocus, started);
    int pid = 0;
    if (!ResumeNext([&] {
            pid =
                StartProgram(program, std::vector<std::string>(command.begin() + 1, command.end()),
                             WindowStyle::NormalFocus);
        })) {
        return ShellExecuteOpen(file, "", "", WindowStyle::NormalFocus, started);
    }
    if (started) *started = pid;
    return kShellOk;
}

}  // namespace platform
