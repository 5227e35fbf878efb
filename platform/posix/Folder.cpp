// POSIX: open folders as descriptors, and everything below them reached with the *at calls and
// O_NOFOLLOW, so no link below an open folder is ever followed.
//
// This file must contain only generic POSIX code (the /proc/self/fd path behind a Linux test).
#include "platform/Folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/Error.h"
#include "platform/Faults.h"
#include "platform/File.h"
#include "platform/detail/Os.h"
#include "platform/posix/Posix.h"

namespace platform {

namespace {

// The folder's descriptor is kept in handle_ as an intptr_t; this narrows it back to the int the
// POSIX calls take.
int Fd(intptr_t h) {
    return static_cast<int>(h);
}

// Sorts errno into a kind: ENOSPC or EDQUOT is NoSpace; EACCES, EPERM or EROFS is NotAllowed;
// anything else is Other. The SystemFailure carries e, what and strerror's text, and its Shown()
// form becomes the outcome's message.
FolderOutcome Fail(FolderStatus status, const std::string& what, int e) {
    FailureKind kind = FailureKind::Other;
    if (e == ENOSPC || e == EDQUOT) kind = FailureKind::NoSpace;
    if (e == EACCES || e == EPERM || e == EROFS) kind = FailureKind::NotAllowed;
    SystemFailure system{e, what, "", std::strerror(e)};
    return FolderOutcome{status, system.Shown(), kind, std::move(system)};
}

// The name as the file system spells it: the program's UTF-8, unchanged; false for a name no
// file can have (empty, or holding a zero byte).
bool Native(const std::string& name, std::string& out) {
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    out = name;
    return true;
}

// What an open that refused name with e means: a link, something of the wrong kind, or else.
FolderStatus Classify(int dirfd, const char* name, int e) {
    // ENOENT answers Missing without a look. Otherwise the name is looked at unfollowed: a link is
    // Link whatever e was; a non-link refused with ENOTDIR, ELOOP or EISDIR is WrongKind. For
    // example, OpenChild on a regular file gets ENOTDIR, the lstat shows a regular file, and the
    // result is WrongKind. A failed lstat, or any other errno, is Failed.
    if (e == ENOENT) return FolderStatus::Missing;
    struct stat st;
    if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) return FolderStatus::Link;
        if (e == ENOTDIR || e == ELOOP || e == EISDIR) return FolderStatus::WrongKind;
    }
    return FolderStatus::Failed;
}

// openat, tried again when a signal interrupts it; -1 with errno set on failure.
int OpenAt(int dirfd, const std::string& native, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::openat(dirfd, native.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Turns the descriptor into the program's file number through detail::AdoptHandle; an exception
// from it becomes a Failed outcome whose message is what plus the exception's text.
FolderOutcome Adopt(int fd, bool read, bool write, const std::string& what, int16_t& num) {
    try {
        num = detail::AdoptHandle(fd, read, write);
    } catch (const std::exception& ex) {
        return FolderOutcome{FolderStatus::Failed, what + ": " + ex.what()};
    }
    return FolderOutcome{};
}

// Removes name in dirfd: a folder with everything below it, reached through descriptors only;
// anything else (a link included) as it is. With expected, only that very folder. 0 when done
// (or nothing was there), else the first errno met.
int RemoveTreeAt(int dirfd, const char* name, const FileIdentity* expected) {
    if (faults::ShouldFail(faults::Op::Remove)) return EIO;
    // O_DIRECTORY with O_NOFOLLOW means only a real folder is ever entered: a link or a non-folder
    // fails with ENOTDIR or ELOOP and is handled below.
    const int fd = OpenAt(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        if (e == ENOENT) return 0;
        // Any other refusal, such as EACCES, is passed up unchanged.
        if (e != ENOTDIR && e != ELOOP) return e;
        if (expected != nullptr) return ENOTDIR;  // not the folder made: left as it is
        // Not a folder, or a link: the name itself goes, whatever it leads to.
        return ::unlinkat(dirfd, name, 0) == 0 || errno == ENOENT ? 0 : errno;
    }
    struct stat st;
    // With expected, the folder now at the name must be the very one expected; a different one, or
    // one fstat cannot describe, is left alone and reported as ESTALE.
    if (expected != nullptr && (::fstat(fd, &st) != 0 || posix::IdentityOfStat(st) != *expected)) {
        ::close(fd);
        return ESTALE;
    }
    // Once fdopendir succeeds, the DIR owns fd and closedir closes it; only on failure is fd still
    // closed by hand.
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        const int e = errno;
        ::close(fd);
        return e;
    }
    // Listed whole first: removing while reading may skip names.
    struct Entry {
        std::string Name;
        bool MaybeFolder;
    };
    std::vector<Entry> entries;
    while (const struct dirent* ent = ::readdir(dir)) {
        const std::string n = ent->d_name;
        if (n == "." || n == "..") continue;
        // DT_UNKNOWN counts as a possible folder because some file systems do not fill d_type; the
        // recursive call then opens it, and a non-folder falls through to the unlinkat branch
        // there.
        entries.push_back(Entry{n, ent->d_type == DT_DIR || ent->d_type == DT_UNKNOWN});
    }
    faults::Reached(faults::Moment::TreeListed);
    // Children are removed relative to this folder's own descriptor, never through a path built
    // from names.
    const int held = ::dirfd(dir);
    int first = 0;
    for (const Entry& entry : entries) {
        int e = 0;
        if (entry.MaybeFolder) {
            // Only the top folder is checked against expected; each folder below it gets nullptr.
            e = RemoveTreeAt(held, entry.Name.c_str(), nullptr);
        } else if (faults::ShouldFail(faults::Op::Remove)) {
            e = EIO;
        } else if (::unlinkat(held, entry.Name.c_str(), 0) != 0) {
            e = errno;
            // A folder put there since the listing.
            if (e == EISDIR || e == EPERM) e = RemoveTreeAt(held, entry.Name.c_str(), nullptr);
            if (e == ENOENT) e = 0;
        }
        // Only the first error is kept, and the loop still goes on, so as much as can go is
        // removed.
        if (first == 0) first = e;
    }
    ::closedir(dir);
    // A child left behind keeps the folder non-empty, so removing it is not tried.
    if (first != 0) return first;
    // Only when empty: a link or another folder put at the name since stays.
    return ::unlinkat(dirfd, name, AT_REMOVEDIR) == 0 || errno == ENOENT ? 0 : errno;
}

}  // namespace

Folder::~Folder() {
    // A negative handle_ marks a Folder that is closed or moved from.
    if (handle_ >= 0) ::close(Fd(handle_));
}

// The source gets -1, so its destructor closes nothing and the descriptor is closed exactly once.
Folder::Folder(Folder&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        // This object's own descriptor is closed before the other's is taken over.
        if (handle_ >= 0) ::close(Fd(handle_));
        handle_ = std::exchange(other.handle_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

bool Folder::IsOpen() const {
    return handle_ >= 0;
}

FolderOutcome Folder::Open(const std::string& path, Folder& out) {
    std::string native;
    if (path.empty() || !Native(path, native))
        return FolderOutcome{FolderStatus::Failed, path + ": not a usable folder name"};
    // Without O_NOFOLLOW: links in the starting path are followed; only names reached below an
    // open folder are held to O_NOFOLLOW.
    const int fd = OpenAt(AT_FDCWD, native, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        return Fail(e == ENOENT    ? FolderStatus::Missing
                    : e == ENOTDIR ? FolderStatus::WrongKind
                                   : FolderStatus::Failed,
                    path, e);
    }
    // Trailing slashes are trimmed so ChildPath never doubles them: "/a/b//" keeps "/a/b", while
    // "/" stays "/" because the loop stops at one character.
    std::string kept = path;
    while (kept.size() > 1 && kept.back() == '/') kept.pop_back();
    out = Folder(fd, std::move(kept));
    return FolderOutcome{};
}

FileIdentity Folder::Identity() const {
    struct stat st;
    // A closed folder, or a failed fstat, gives a default FileIdentity.
    if (handle_ < 0 || ::fstat(Fd(handle_), &st) != 0) return FileIdentity{};
    return posix::IdentityOfStat(st);
}

FolderOutcome Folder::OpenChild(const std::string& name, Folder& out) const {
    std::string native;
    if (!Native(name, native))
        return FolderOutcome{FolderStatus::Failed, name + ": not a usable name"};
    // O_NOFOLLOW refuses a link at name, and Classify then reports Link.
    const int fd = OpenAt(Fd(handle_), native, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        return Fail(Classify(Fd(handle_), native.c_str(), e), name, e);
    }
    // Example: path_ "/" with name "etc" gives "/etc"; path_ "/home/u" with name "x" gives
    // "/home/u/x".
    std::string path = path_ == "/" ? "/" + name : path_ + "/" + name;
    // A reader's files go only into folders that are the user's alone: anyone else who can
    // change a folder could change what is started from it.
    struct stat st;
    if (PrivateCreation() && ::fstat(fd, &st) == 0 &&
        (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)) {
        ::close(fd);
        return FolderOutcome{
            FolderStatus::Failed,
            path + ": " +
                (st.st_uid != ::geteuid() ? "belongs to " + posix::UserName(st.st_uid)
                                          : std::string("others can write in it")) +
                "; nothing is written into it"};
    }
    out = Folder(fd, std::move(path));
    return FolderOutcome{};
}

FolderOutcome Folder::MakeChild(const std::string& name, Folder& out) const {
    std::string native;
    if (!Native(name, native))
        return FolderOutcome{FolderStatus::Failed, name + ": not a usable name"};
    if (faults::ShouldFail(faults::Op::MakeFolder)) return Fail(FolderStatus::Failed, name, EIO);
    // An existing name is accepted here: OpenChild then decides whether it is a usable folder (a
    // link gives Link, a file WrongKind). The kernel applies the umask to 0700 or 0777.
    if (::mkdirat(Fd(handle_), native.c_str(), PrivateCreation() ? 0700 : 0777) != 0 &&
        errno != EEXIST) {
        const int e = errno;
        // A missing parent cannot be (the folder is open); a dangling link here is still a link.
        return Fail(Classify(Fd(handle_), native.c_str(), e == ENOENT ? EACCES : e), name, e);
    }
    return OpenChild(name, out);
}

FolderOutcome Folder::StatChild(const std::string& name, ChildInfo& info) const {
    // info is reset first, so a missing name returns success with info left as reset.
    info = ChildInfo{};
    std::string native;
    if (!Native(name, native))
        return FolderOutcome{FolderStatus::Failed, name + ": not a usable name"};
    struct stat st;
    // The name is not followed: a link is reported as Link, and its Size is lstat's size for the
    // link itself.
    if (::fstatat(Fd(handle_), native.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int e = errno;
        if (e == ENOENT) return FolderOutcome{};
        return Fail(FolderStatus::Failed, name, e);
    }
    info.Kind = S_ISLNK(st.st_mode)   ? ChildKind::Link
                : S_ISDIR(st.st_mode) ? ChildKind::Folder
                : S_ISREG(st.st_mode) ? ChildKind::File
                                      : ChildKind::Other;
    info.Size = static_cast<int64_t>(st.st_size);
    info.Id = posix::IdentityOfStat(st);
    return FolderOutcome{};
}

FolderOutcome Folder::CreateNewFile(const std::string& name, int16_t& num) const {
    num = 0;
    std::string native;
    if (!Native(name, native))
        return FolderOutcome{FolderStatus::Failed, name + ": not a usable name"};
    if (faults::ShouldFail(faults::Op::Open))
        return FolderOutcome{FolderStatus::Failed, name + ": injected fault"};
    // O_CREAT with O_EXCL fails with EEXIST on any existing name, a link included (dangling or
    // not), so such a name is reported as Exists.
    const int fd = OpenAt(Fd(handle_), native, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          PrivateCreation() ? 0600 : 0666);
    if (fd < 0) {
        const int e = errno;
        if (e == EEXIST) return Fail(FolderStatus::Exists, name, e);
        return Fail(Classify(Fd(handle_), native.c_str(), e), name, e);
    }
    return Adopt(fd, false, true, name, num);
}

FolderOutcome Folder::OpenFileForReading(const std::string& name, int16_t& num,
                                         bool followLink) const {
    num = 0;
    std::string native;
    if (!Native(name, native))
        return FolderOutcome{FolderStatus::Failed, name + ": not a usable name"};
    // O_NONBLOCK keeps the open from waiting on a FIFO; the fstat that follows refuses anything
    // that is not a regular file, and followLink decides whether a link at name is followed.
    const int fd = OpenAt(Fd(handle_), native,
                          O_RDONLY | (followLink ? 0 : O_NOFOLLOW) | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        return Fail(Classify(Fd(handle_), native.c_str(), e), name, e);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return FolderOutcome{FolderStatus::WrongKind, name + ": not a plain file"};
    }
    return Adopt(fd, true, false, name, num);
}

FolderOutcome Folder::ReadFile(const std::string& name, void* buffer, size_t capacity, size_t& got,
                               FileIdentity* id) const {
    got = 0;
    std::string native;
    if (!Native(name, native))
        return FolderOutcome{FolderStatus::Failed, name + ": not a usable name"};
    if (faults::ShouldFail(faults::Op::Open))
        return FolderOutcome{FolderStatus::Failed, name + ": injected fault"};
    // O_NONBLOCK: a FIFO put in the file's place answers at once instead of waiting for a
    // writer. No fstat: a regular file's read stops short only at its end, and anything else
    // shows by what it reads (a folder refuses, a device fills the spare byte).
    const int fd = OpenAt(Fd(handle_), native, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        return Fail(e == ENOENT ? FolderStatus::Missing : FolderStatus::Failed, name, e);
    }
    int e = 0;
    if (faults::ShouldFail(faults::Op::Read)) e = EIO;
    char* p = static_cast<char*>(buffer);
    // Example: capacity 10 and a 4-byte file: the first read returns 4, which is less than the 10
    // asked, so the loop stops with got 4. A caller that asks for one byte more than the file can
    // hold sees the end as got below capacity.
    while (e == 0 && got < capacity) {
        const size_t want = capacity - got;
        const ssize_t r = ::read(fd, p + got, want);
        if (r < 0) {
            // EINTR only repeats the read; any other error sets e, and the loop condition then
            // ends the loop.
            if (errno != EINTR) e = errno;
            continue;
        }
        got += static_cast<size_t>(r);
        // A short read of a regular file is its end; another call would only say so.
        if (static_cast<size_t>(r) < want) break;
    }
    // The identity is taken from the open descriptor, so it describes the file actually read even
    // if the name has since been replaced.
    if (id != nullptr) {
        struct stat st;
        *id = ::fstat(fd, &st) == 0 ? posix::IdentityOfStat(st) : FileIdentity{};
    }
    ::close(fd);
    // read on a folder fails with EISDIR, which is reported as WrongKind.
    if (e != 0) return Fail(e == EISDIR ? FolderStatus::WrongKind : FolderStatus::Failed, name, e);
    return FolderOutcome{};
}

FolderOutcome Folder::Rename(const std::string& from, const std::string& to) const {
    std::string a, b;
    if (!Native(from, a) || !Native(to, b))
        return FolderOutcome{FolderStatus::Failed, to + ": not a usable name"};
    if (faults::ShouldFail(faults::Op::Rename)) return Fail(FolderStatus::Failed, to, EIO);
    // Both names lie in this folder. renameat replaces an existing target of a compatible kind,
    // unlike RenamePath, which refuses one. The error is reported under to, even when from was the
    // name refused.
    if (::renameat(Fd(handle_), a.c_str(), Fd(handle_), b.c_str()) != 0) {
        const int e = errno;
        return Fail(e == EISDIR || e == ENOTDIR ? FolderStatus::WrongKind : FolderStatus::Failed,
                    to, e);
    }
    return FolderOutcome{};
}

FolderOutcome Folder::RemoveFile(const std::string& name) const {
    std::string native;
    if (!Native(name, native))
        return FolderOutcome{FolderStatus::Failed, name + ": not a usable name"};
    if (faults::ShouldFail(faults::Op::Remove)) return Fail(FolderStatus::Failed, name, EIO);
    // With flags 0, unlinkat removes a link itself and refuses a folder.
    if (::unlinkat(Fd(handle_), native.c_str(), 0) != 0)
        return Fail(FolderStatus::Failed, name, errno);
    return FolderOutcome{};
}

FolderOutcome Folder::MakeNewChild(const std::string& name, Folder& out) const {
    std::string native;
    if (!Native(name, native))
        return FolderOutcome{FolderStatus::Failed, name + ": not a usable name"};
    if (faults::ShouldFail(faults::Op::MakeFolder)) return Fail(FolderStatus::Failed, name, EIO);
    // Unlike MakeChild, an existing name is reported as Exists rather than opened, and the mode is
    // always 0700.
    if (::mkdirat(Fd(handle_), native.c_str(), 0700) != 0) {
        const int e = errno;
        if (e == EEXIST) return Fail(FolderStatus::Exists, name, e);
        return Fail(Classify(Fd(handle_), native.c_str(), e == ENOENT ? EACCES : e), name, e);
    }
    return OpenChild(name, out);
}

FolderOutcome Folder::RemoveTree(const std::string& name, const FileIdentity* expected) const {
    std::string native;
    // "." and ".." are refused, so removing them could never reach this folder or its parent.
    if (!Native(name, native) || name == "." || name == "..")
        return FolderOutcome{FolderStatus::Failed, name + ": not a usable name"};
    struct stat st;
    // RemoveTreeAt treats a missing name as done; this look lets a missing name be reported as
    // Missing instead of as success.
    if (::fstatat(Fd(handle_), native.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
        return Fail(FolderStatus::Missing, ChildPath(name), ENOENT);
    const int e = RemoveTreeAt(Fd(handle_), native.c_str(), expected);
    // Both mean the name no longer holds the expected folder: ESTALE for a different folder,
    // ENOTDIR for a non-folder or a link.
    if (e == ESTALE || (e == ENOTDIR && expected != nullptr)) {
        return FolderOutcome{FolderStatus::Failed,
                             ChildPath(name) + ": no longer the folder made; left as it is"};
    }
    if (e != 0) return Fail(FolderStatus::Failed, ChildPath(name), e);
    return FolderOutcome{};
}

std::string Folder::ChildPath(const std::string& name) const {
    // Example: path_ "/" gives "/x"; path_ "a/b" gives "a/b/x".
    return (path_ == "/" ? "" : path_) + "/" + name;
}

std::string Folder::PathThrough(const std::string& name) const {
#if defined(__linux__)
    // A path through /proc/self/fd reaches this folder by its descriptor, so it stays valid if the
    // folder is renamed. It is used only when stat of that path finds the same device and inode as
    // the descriptor.
    const std::string through = "/proc/self/fd/" + std::to_string(Fd(handle_));
    struct stat viaProc, viaFd;
    if (handle_ >= 0 && ::stat(through.c_str(), &viaProc) == 0 &&
        ::fstat(Fd(handle_), &viaFd) == 0 && viaProc.st_dev == viaFd.st_dev &&
        viaProc.st_ino == viaFd.st_ino) {
        return through + "/" + name;
    }
#endif
    return ChildPath(name);
}

FileIdentity IdentityOf(int16_t num) {
    FileIdentity id;
    ResumeNext([&] {
        struct stat st;
        // id stays default when fstat fails.
        if (::fstat(static_cast<int>(detail::HandleOf(num)), &st) == 0)
            id = posix::IdentityOfStat(st);
    });
    return id;
}

FileIdentity IdentityOfPath(const std::string& path) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return FileIdentity{};
    return posix::IdentityOfStat(st);
}

std::string FinalPathOf(int16_t num) {
    const int fd = static_cast<int>(detail::HandleOf(num));
    struct stat held;
    if (::fstat(fd, &held) != 0) posix::RaiseErrno(errno, err::kFileNotFound, "open file");
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    std::string path(4096, '\0');
    // readlink writes no terminating zero and silently truncates, so a result that fills the
    // 4096-byte buffer is treated as too long.
    const ssize_t n = ::readlink(proc.c_str(), path.data(), path.size());
    if (n <= 0 || static_cast<size_t>(n) >= path.size())
        posix::RaiseErrno(n < 0 ? errno : ENAMETOOLONG, err::kFileNotFound, "path of", proc);
    path.resize(static_cast<size_t>(n));
    // A name the file no longer has (removed, or moved since) names nothing, or another file.
    struct stat named;
    // The name must begin with '/' and must still lead, without following a link, to the very file
    // held open; anything else raises kFileNotFound.
    if (path.empty() || path.front() != '/' || ::lstat(path.c_str(), &named) != 0 ||
        posix::IdentityOfStat(named) != posix::IdentityOfStat(held)) {
        Raise(err::kFileNotFound, "File not found: the open file no longer has the name " + path);
    }
    return path;
}

FileOwner OwnerOf(int16_t num) {
    FileOwner owner;
    ResumeNext([&] {
        struct stat st;
        // Known becomes true only when fstat succeeds; otherwise owner stays default.
        if (::fstat(static_cast<int>(detail::HandleOf(num)), &st) != 0) return;
        owner.User = static_cast<uint32_t>(st.st_uid);
        owner.Group = static_cast<uint32_t>(st.st_gid);
        owner.Known = true;
    });
    return owner;
}

FolderOutcome GiveOwner(int16_t num, const FileOwner& owner) {
    // An owner not known, or already the file's owner, needs no change.
    if (!owner.Known || OwnerOf(num) == owner) return FolderOutcome{};
    int fd = -1;
    try {
        // HandleOf can throw for a number that is not open; that becomes a Failed outcome here.
        fd = static_cast<int>(detail::HandleOf(num));
    } catch (const std::exception& ex) {
        return FolderOutcome{FolderStatus::Failed, ex.what()};
    }
    if (::fchown(fd, static_cast<uid_t>(owner.User), static_cast<gid_t>(owner.Group)) != 0)
        return Fail(FolderStatus::Failed, "change owner", errno);
    return FolderOutcome{};
}

bool MakeOpenFileExecutable(int16_t num) {
    return ResumeNext([&] {
        // The mode becomes exactly 0700, whatever bits it had and whether or not PrivateCreation
        // is set.
        if (::fchmod(static_cast<int>(detail::HandleOf(num)), 0700) != 0)
            posix::RaiseErrno(errno, err::kPermissionDenied, "make executable");
    });
}

bool MakeOpenFilePrivate(int16_t num) {
    if (!PrivateCreation()) return true;
    return ResumeNext([&] {
        const int fd = static_cast<int>(detail::HandleOf(num));
        struct stat st;
        if (::fstat(fd, &st) != 0) posix::RaiseErrno(errno, err::kDeviceIOError, "stat");
        // Files owned by another user, and files already exactly 0600, are left as they are; any
        // other mode becomes exactly 0600.
        if (st.st_uid != ::geteuid() || (st.st_mode & 07777) == 0600) return;
        if (::fchmod(fd, 0600) != 0)
            posix::RaiseErrno(errno, err::kPermissionDenied, "make private");
    });
}

}  // namespace platform
