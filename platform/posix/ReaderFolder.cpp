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
#include "platform/Process.h"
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

// Opens what the checks below need of a folder: enough to stat it and to reach below it, without
// reading its names (a folder others may only pass through still counts).
#ifdef O_PATH
constexpr int kLookOnly = O_PATH;
#else
constexpr int kLookOnly = O_RDONLY;
#endif

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

int OpenAt(int dir, const char* name, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::openat(dir, name, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Why no one but the user and root can change what lies below the folder st describes: "" when
// it belongs to the user or root and no one else may write in it, or is a sticky folder of theirs
// (others may add to it, but not move or remove what is not theirs). Else why not, after Path.
std::string Untrusted(const std::string& Path, const struct stat& st) {
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        return Path + " belongs to " + posix::UserName(st.st_uid);
    if (SharedMode(st.st_mode) && (st.st_mode & S_ISVTX) == 0)
        return Path + " can be written by others, who could move what is in it";
    return "";
}

// The folder at Path, checked from "/" down: every folder on the way is reached through the one
// above it without following a link (Path is absolute and holds none: realpath's answer) and must
// be Untrusted's "". Gives the last folder open and its stat, or why not (naming the folder).
std::string WalkChain(const std::string& Path, Fd& Last, struct stat& LastStat) {
    Fd at(OpenAt(AT_FDCWD, "/", kLookOnly | O_DIRECTORY));
    if (at.get() < 0) return std::string("/: ") + std::strerror(errno);
    std::string walked;
    for (size_t from = 1;;) {
        struct stat st;
        if (::fstat(at.get(), &st) != 0)
            return (walked.empty() ? "/" : walked) + ": " + std::strerror(errno);
        const std::string why = Untrusted(walked.empty() ? "/" : walked, st);
        if (!why.empty()) return why;
        while (from < Path.size() && Path[from] == '/') ++from;
        if (from >= Path.size()) {
            Last = std::move(at);
            LastStat = st;
            return "";
        }
        size_t end = Path.find('/', from);
        if (end == std::string::npos) end = Path.size();
        const std::string name = Path.substr(from, end - from);
        walked += "/" + name;
        from = end;
        Fd next(OpenAt(at.get(), name.c_str(), kLookOnly | O_DIRECTORY | O_NOFOLLOW));
        if (next.get() < 0) {
            const int e = errno;
            return walked + (e == ELOOP ? std::string(" is a symbolic link")
                                        : ": " + std::string(std::strerror(e)));
        }
        at = std::move(next);
    }
}

// Makes (when missing) or accepts Name inside the held folder Parent as the user's own folder: a
// real folder, not a link, owned by the user, that no one else can write. "" when it is fit, else
// why not, after Shown (the folder's path).
std::string Own(int Parent, const std::string& Name, const std::string& Shown) {
    bool made = false;
    if (::mkdirat(Parent, Name.c_str(), 0700) == 0)
        made = true;
    else if (errno != EEXIST)
        return Shown + " cannot be made: " + std::strerror(errno);
    struct stat st;
    if (::fstatat(Parent, Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Shown + ": " + std::strerror(errno);
    if (S_ISLNK(st.st_mode)) return Shown + " is a symbolic link";
    if (!S_ISDIR(st.st_mode)) return Shown + " is not a folder";
    if (st.st_uid != ::geteuid()) return Shown + " belongs to " + posix::UserName(st.st_uid);
    if (made) {
        // Made here: the user's alone whatever the umask was.
        (void)::fchmodat(Parent, Name.c_str(), 0700, 0);
        return "";
    }
    if (SharedMode(st.st_mode)) return Shown + " can be written by others";
    return "";
}

// Path made absolute (a relative one taken from the working folder), so that the viewer's own
// path never depends on where the launcher was started, nor begins with "-".
std::string Absolute(const std::string& Path) {
    if (Path.empty() || Path[0] == '/') return Path;
    char here[4096];
    if (!::getcwd(here, sizeof here)) return Path;
    const std::string base = here;
    return (base == "/" ? "" : base) + "/" + Path;
}

// Path with every link resolved; "" when that cannot be had.
std::string Resolved(const std::string& Path) {
    char* real = ::realpath(Path.c_str(), nullptr);
    if (!real) return "";
    std::string out = real;
    std::free(real);
    return out;
}

[[noreturn]] void Refuse(const std::string& text) {
    Raise(err::kPermissionDenied, text);
}

// The user's cache folder for books, made when missing and checked as the folder named is: every
// folder from "/" down to it the user's or root's alone.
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
    // The cache folder itself is made when missing (its parent, the home folder, must exist).
    if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST)
        Refuse(Named + ": " + why + "; " + base + " cannot be made: " + std::strerror(errno) +
               ": " + advice);
    const std::string real = Resolved(base);
    if (real.empty())
        Refuse(Named + ": " + why + "; " + base + ": " + std::strerror(errno) + ": " + advice);
    Fd held;
    struct stat st;
    std::string problem = WalkChain(real, held, st);
    const std::string folder = (real == "/" ? "" : real) + "/quorvelin";
    if (problem.empty()) problem = Own(held.get(), "quorvelin", folder);
    if (!problem.empty()) Refuse(Named + ": " + why + "; " + problem + ": " + advice);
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
    const std::string path = Absolute(Named);
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return ReaderFolder{path, ""};
    // Found out before anything is written: no viewer could start from there.
    if (NoExec(path)) return InCache(path, "programs may not run there (mounted noexec)");
    // The viewer is later started by its path: every folder on that path counts, not only the
    // last, so the whole chain is checked on the path with its links resolved, which is then the
    // one used.
    const std::string real = Resolved(path);
    if (real.empty()) return ReaderFolder{path, ""};
    Fd held;
    const std::string why = WalkChain(real, held, st);
    if (!why.empty()) {
        // The last folder may be a sticky one shared with others (like /tmp): checked below.
        const bool lastShared = why.rfind(real + " can be written by others", 0) == 0;
        if (!lastShared) return InCache(path, why);
    }
    if (!SharedMode(st.st_mode)) {
        if (st.st_uid == ::geteuid()) return ReaderFolder{real, ""};
        return InCache(path, real + " belongs to " + posix::UserName(st.st_uid));
    }
    // Others can write here. With the sticky bit they cannot move or remove what is the user's;
    // without it they could put a folder of theirs in the place of the user's.
    if ((st.st_mode & S_ISVTX) == 0 || held.get() < 0)
        return InCache(path, "others can write there and move what is in it");
    const std::string name = "quorvelin-" + std::to_string(::geteuid());
    const std::string own = (real == "/" ? "" : real) + "/" + name;
    const std::string problem = Own(held.get(), name, own);
    // Taken by someone else (or made unfit): the cache folder instead of no book at all.
    if (!problem.empty()) return InCache(path, problem);
    return ReaderFolder{own, ""};
}

int64_t FreeSpace(const std::string& Folder) {
    struct statvfs sv {};
    if (::statvfs(Folder.c_str(), &sv) != 0) return -1;
    return static_cast<int64_t>(sv.f_bavail) * static_cast<int64_t>(sv.f_frsize);
}

namespace {

// The turn's lock file inside the folder: only the user can open it (the folder is the user's
// alone and the file 0600), so no one else can take the turn and keep the user's books waiting,
// as they could by locking a folder they may read. Removed by the run that holds it when it lets
// go; a run that finds the file it locked removed or replaced meanwhile starts again.
constexpr char kTurnFile[] = ".quorvelin-turn";

bool Busy(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return false;
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return true;
        return false;  // the lock itself failed: raised by the caller's blocking call
    }
}

}  // namespace

FolderTurn FolderTurn::Wait(const std::string& Folder, const std::function<void()>& Waiting) {
    Fd dir(OpenAt(AT_FDCWD, Folder.c_str(), O_RDONLY | O_DIRECTORY));
    if (dir.get() < 0) posix::RaiseErrno(errno, err::kPathNotFound, "open folder", Folder);
    const std::string shown =
        (Folder.size() > 1 && Folder.back() == '/' ? Folder : Folder + "/") + kTurnFile;
    bool told = false;
    int waitedMs = 0;
    for (;;) {
        Fd file(OpenAt(dir.get(), kTurnFile, O_RDWR | O_CREAT | O_NOFOLLOW, 0600));
        if (file.get() < 0) posix::RaiseErrno(errno, err::kPermissionDenied, "open", shown);
        struct stat st;
        if (::fstat(file.get(), &st) != 0)
            posix::RaiseErrno(errno, err::kPermissionDenied, "stat", shown);
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            Raise(err::kPermissionDenied,
                  "Permission denied: " + shown + " is not a file of yours; it is not used");
        }
        if ((st.st_mode & 077) != 0) (void)::fchmod(file.get(), 0600);
        // Waits in steps, so that the windows stay drawn and the reader is told after a moment.
        while (Busy(file.get())) {
            constexpr int kStepMs = 50;
            constexpr int kMomentMs = 300;
            if (!told && waitedMs >= kMomentMs && Waiting) {
                told = true;
                Waiting();
            }
            DoEvents();
            ::usleep(kStepMs * 1000);
            waitedMs += kStepMs;
        }
        while (::flock(file.get(), LOCK_EX) != 0) {
            if (errno != EINTR) posix::RaiseErrno(errno, err::kPermissionDenied, "lock", shown);
        }
        // The run before may have removed the file while this one waited on it: the turn is on
        // the file that is there now.
        struct stat now;
        if (::fstatat(dir.get(), kTurnFile, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            posix::IdentityOfStat(now) == posix::IdentityOfStat(st)) {
            FolderTurn turn;
            turn.handle_ = ::fcntl(file.get(), F_DUPFD_CLOEXEC, 0);
            turn.folder_ = ::fcntl(dir.get(), F_DUPFD_CLOEXEC, 0);
            if (turn.handle_ < 0 || turn.folder_ < 0)
                posix::RaiseErrno(errno, err::kTooManyFiles, "hold", shown);
            return turn;
        }
    }
}

void FolderTurn::Release() noexcept {
    if (handle_ == kNone) return;
    // Removed while still held, through the folder it was opened in: a run waiting on it finds
    // it gone and locks the next one.
    struct stat mine, there;
    if (folder_ != kNone && ::fstat(static_cast<int>(handle_), &mine) == 0 &&
        ::fstatat(static_cast<int>(folder_), kTurnFile, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        posix::IdentityOfStat(mine) == posix::IdentityOfStat(there))
        (void)::unlinkat(static_cast<int>(folder_), kTurnFile, 0);
    ::close(static_cast<int>(handle_));  // closing the only descriptor ends the lock
    if (folder_ != kNone) ::close(static_cast<int>(folder_));
    handle_ = kNone;
    folder_ = kNone;
}

}  // namespace platform
