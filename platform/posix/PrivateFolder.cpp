// POSIX: the private folder, worked in through its descriptor (openat, fstatat, unlinkat).
//
// This file must contain only generic POSIX code.
#include "platform/PrivateFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Error.h"
#include "platform/detail/Os.h"
#include "platform/posix/Posix.h"

namespace platform {

namespace {

int OpenRetrying(int dirFd, const char* name, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::openat(dirFd, name, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

void DropHold(intptr_t& hold) {
    if (hold >= 0) ::close(static_cast<int>(hold));
    hold = -1;
}

[[noreturn]] void NotOurs(const std::string& path, const std::string& why) {
    Raise(err::kPermissionDenied, "Permission denied: " + path + " " + why + "; it is not used");
}

// True when the open folder fd holds nothing but "." and "..".
bool EmptyFolder(int fd) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return false;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return false;
    }
    bool empty = true;
    while (const struct dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

}  // namespace

PrivateFolder PrivateFolder::Claim(const std::string& FolderPath, bool SharedByRuns) {
    std::string native = FolderPath;
    while (native.size() > 1 && native.back() == '/') native.pop_back();

    PrivateFolder f;
    f.path_ = FolderPath;
    if (::mkdir(native.c_str(), 0700) == 0) {
        f.made_ = true;
    } else if (errno != EEXIST) {
        const int e = errno;
        posix::RaiseErrnoAs(
            e, e == ENOENT || e == ENOTDIR ? err::kPathNotFound : err::kPathFileAccessError,
            "make folder", FolderPath);
    }
    // Opened without following a link; what is checked is then what is used.
    const int fd =
        OpenRetrying(AT_FDCWD, native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) {
        const int e = errno;
        struct stat lst;
        if (::lstat(native.c_str(), &lst) == 0) {
            if (S_ISLNK(lst.st_mode)) NotOurs(FolderPath, "is a symbolic link");
            if (!S_ISDIR(lst.st_mode)) NotOurs(FolderPath, "is not a folder");
        }
        posix::RaiseErrno(e, err::kPathFileAccessError, "open folder", FolderPath);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        posix::RaiseErrno(e, err::kPathFileAccessError, "stat", FolderPath);
    }
    if (!S_ISDIR(st.st_mode)) {
        ::close(fd);
        NotOurs(FolderPath, "is not a folder");
    }
    if (st.st_uid != ::geteuid()) {
        ::close(fd);
        NotOurs(FolderPath, "belongs to another user (uid " + std::to_string(st.st_uid) + ")");
    }
    // A folder made here is the user's alone whatever the umask was.
    if (f.made_ && (st.st_mode & 07777) != 0700) (void)::fchmod(fd, 0700);
    // An empty folder of the user's as this program makes it (0700): another run of the book that
    // made it is between removing its working file and removing the folder. Ours too, or it
    // would stay when this run ends last.
    if (SharedByRuns && !f.made_ && (st.st_mode & 07777) == 0700 && EmptyFolder(fd))
        f.adopted_ = true;
    f.handle_ = fd;
    f.folder_ = posix::IdentityOfStat(st);
    return f;
}

void PrivateFolder::CreateNewFile(int16_t Num, const std::string& Name) {
    const std::string shown = path_ + "/" + Name;
    if (!Claimed()) Raise(err::kPathNotFound, "Path not found: " + shown + " (no private folder)");
    const int dir = static_cast<int>(handle_);
    const std::string& native = Name;
    DropHold(fileHold_);
    file_ = FileIdentity{};

    struct stat old;
    if (::fstatat(dir, native.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
        (S_ISLNK(old.st_mode) || (S_ISREG(old.st_mode) && old.st_uid == ::geteuid()))) {
        if (S_ISREG(old.st_mode)) adopted_ = true;  // another run's working file: ours
        (void)::unlinkat(dir, native.c_str(), 0);   // a link goes itself, never what it points to
    }
    const int fd =
        OpenRetrying(dir, native.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) posix::RaiseErrno(errno, err::kPathFileAccessError, "create", shown);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        posix::RaiseErrno(e, err::kPathFileAccessError, "stat", shown);
    }
    file_ = posix::IdentityOfStat(st);
    fileHold_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);  // without it the identity is only weaker
    detail::AdoptHandle(Num, fd, true, true);
}

void PrivateFolder::ReopenFile(int16_t Num, const std::string& Name) {
    const std::string shown = path_ + "/" + Name;
    if (!Claimed()) Raise(err::kPathNotFound, "Path not found: " + shown + " (no private folder)");
    const std::string& native = Name;
    const int fd = OpenRetrying(static_cast<int>(handle_), native.c_str(),
                                O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) {
        const int e = errno;
        if (e == ELOOP) NotOurs(shown, "is a symbolic link");
        posix::RaiseErrno(e, err::kPathFileAccessError, "open", shown);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || posix::IdentityOfStat(st) != file_) {
        ::close(fd);
        NotOurs(shown, "is not the file made there");
    }
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl != -1) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    detail::AdoptHandle(Num, fd, true, true);
}

bool PrivateFolder::RemoveFile(const std::string& Name) noexcept {
    if (!Claimed() || !file_.Known) return false;
    try {
        const std::string& native = Name;
        const int dir = static_cast<int>(handle_);
        struct stat st;
        if (::fstatat(dir, native.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            posix::IdentityOfStat(st) != file_)
            return false;
        if (::unlinkat(dir, native.c_str(), 0) != 0) return false;
        file_ = FileIdentity{};
        DropHold(fileHold_);
        return true;
    } catch (...) {
        return false;
    }
}

void PrivateFolder::Release() noexcept {
    if (!Claimed()) return;
    const int fd = static_cast<int>(handle_);
    handle_ = kNoHandle;
    if (made_ || adopted_) {
        try {
            std::string native = path_;
            while (native.size() > 1 && native.back() == '/') native.pop_back();
            // Only the folder claimed, and only when empty: rmdir refuses anything else.
            struct stat st;
            if (::lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                posix::IdentityOfStat(st) == folder_)
                (void)::rmdir(native.c_str());
        } catch (...) {
        }
    }
    ::close(fd);
    DropHold(fileHold_);
    made_ = false;
    adopted_ = false;
    folder_ = FileIdentity{};
    file_ = FileIdentity{};
}

}  // namespace platform
