// POSIX: the reader's own extraction folder, its free space, and the lock that makes runs into
// one folder take turns.
//
// This file must contain only generic POSIX code.
#include "platform/ReaderFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/Error.h"
#include "platform/posix/Posix.h"

namespace platform {

namespace {

bool NoExec(const std::string& path) {
    struct statvfs sv {};
    return ::statvfs(path.c_str(), &sv) == 0 && (sv.f_flag & ST_NOEXEC) != 0;
}

bool SharedMode(mode_t mode) {
    return (mode & (S_IWGRP | S_IWOTH)) != 0;
}

// Makes path (when Make) or accepts it as the user's own folder: a real folder, not a link,
// owned by the user, that no one else can write. "" when it is fit, else why not.
std::string Own(const std::string& path, bool Make) {
    bool made = false;
    if (Make) {
        if (::mkdir(path.c_str(), 0700) == 0)
            made = true;
        else if (errno != EEXIST)
            return std::string("cannot be made: ") + std::strerror(errno);
    }
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISLNK(st.st_mode)) return "is a symbolic link";
    if (!S_ISDIR(st.st_mode)) return "is not a folder";
    if (st.st_uid != ::geteuid()) return "belongs to " + posix::UserName(st.st_uid);
    if (made) {
        // Made here: the user's alone whatever the umask was.
        (void)::chmod(path.c_str(), 0700);
        return "";
    }
    if (SharedMode(st.st_mode)) return "can be written by others";
    return "";
}

[[noreturn]] void Refuse(const std::string& text) {
    Raise(err::kPermissionDenied, text);
}

// The user's cache folder for books, made when missing.
ReaderFolder InCache(const std::string& Named, const std::string& why) {
    std::string base;
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && xdg[0] == '/')
        base = xdg;
    else if (home && home[0] == '/')
        base = std::string(home) + "/.cache";
    const std::string advice =
        "set " + TempVariableName() + " to a folder of yours where programs may run";
    if (base.empty()) Refuse(Named + ": " + why + ", and no home folder is known: " + advice);
    std::string problem = Own(base, true);
    const std::string folder = base + "/quorvelin";
    if (problem.empty()) problem = Own(folder, true);
    if (!problem.empty()) {
        Refuse(Named + ": " + why + "; " + (problem.find("cannot") == 0 ? folder : base) + " " +
               problem + ": " + advice);
    }
    if (NoExec(folder)) Refuse(Named + " and " + folder + " do not let programs run: " + advice);
    return ReaderFolder{folder,
                        "quorvelin: " + Named + ": " + why + "; the book goes to " + folder};
}

}  // namespace

std::string posix::UserName(uid_t uid) {
    // Read with plain system calls: the launcher is static, and streams would bring their
    // whole machinery into it for one file read on an error path.
    std::string text;
    const int fd = ::open("/etc/passwd", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || text.size() > (1u << 20)) break;
            text.append(buffer, static_cast<size_t>(n));
        }
        ::close(fd);
    }
    const std::string id = std::to_string(uid);
    for (size_t from = 0; from < text.size();) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        // name:password:uid:...
        const std::string line = text.substr(from, end - from);
        from = end + 1;
        const size_t a = line.find(':');
        const size_t b = a == std::string::npos ? a : line.find(':', a + 1);
        const size_t c = b == std::string::npos ? b : line.find(':', b + 1);
        if (c != std::string::npos && line.compare(b + 1, c - b - 1, id) == 0)
            return line.substr(0, a);
    }
    return "user id " + id;
}

std::string TempVariableName() {
    for (const char* name : {"temp", "TEMP", "TMPDIR"}) {
        const char* v = std::getenv(name);
        if (v && *v) return name;
    }
    return "TMPDIR";
}

ReaderFolder ChooseReaderFolder(const std::string& Named) {
    struct stat st;
    if (Named.empty() || ::stat(Named.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return ReaderFolder{Named, ""};
    // Found out before anything is written: no viewer could start from there.
    if (NoExec(Named)) return InCache(Named, "programs may not run there (mounted noexec)");
    if (!SharedMode(st.st_mode)) {
        if (st.st_uid == ::geteuid()) return ReaderFolder{Named, ""};
        Refuse(Named + " belongs to " + posix::UserName(st.st_uid) + ": set " + TempVariableName() +
               " to a folder of yours");
    }
    // Others can write here. With the sticky bit they cannot move or remove what is the user's;
    // without it they could put a folder of theirs in the place of the user's.
    if ((st.st_mode & S_ISVTX) == 0)
        return InCache(Named, "others can write there and move what is in it");
    const std::string own =
        (Named == "/" ? "" : Named) + "/quorvelin-" + std::to_string(::geteuid());
    const std::string problem = Own(own, true);
    if (!problem.empty()) {
        Refuse(own + " " + problem + "; it is not used: remove it, or set " + TempVariableName() +
               " to a folder of yours");
    }
    return ReaderFolder{own, ""};
}

int64_t FreeSpace(const std::string& Folder) {
    struct statvfs sv {};
    if (::statvfs(Folder.c_str(), &sv) != 0) return -1;
    return static_cast<int64_t>(sv.f_bavail) * static_cast<int64_t>(sv.f_frsize);
}

FolderTurn FolderTurn::Wait(const std::string& Folder) {
    int fd;
    do {
        fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) posix::RaiseErrno(errno, err::kPathNotFound, "open folder", Folder);
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        const int e = errno;
        ::close(fd);
        posix::RaiseErrno(e, err::kPermissionDenied, "lock folder", Folder);
    }
    FolderTurn turn;
    turn.handle_ = fd;
    return turn;
}

void FolderTurn::Release() noexcept {
    if (handle_ == kNone) return;
    ::close(static_cast<int>(handle_));  // closing the only descriptor ends the lock
    handle_ = kNone;
}

}  // namespace platform
