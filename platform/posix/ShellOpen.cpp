// POSIX: the shell's "Open" of a document, through `xdg-open` found on PATH and started with
// posix_spawn (never a shell).
//
// This file must contain only generic POSIX code.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/Process.h"
#include "platform/posix/Posix.h"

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

}  // namespace platform
