// POSIX: the file primitives of the file table (positional I/O on file descriptors).
//
// This file must contain only generic POSIX code (copy_file_range behind a Linux test).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/Faults.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/detail/Os.h"
#include "platform/posix/Posix.h"

namespace platform::detail {

// Every int64_t offset below is cast to off_t; with a 32-bit off_t the build fails here instead of
// offsets past 2 GiB being silently cut.
static_assert(sizeof(off_t) == 8, "64-bit file offsets are required (_FILE_OFFSET_BITS=64)");
static_assert(sizeof(OsHandle) >= sizeof(int), "a file descriptor must fit an OsHandle");

namespace {

// OsOpen hands out an int descriptor widened to intptr_t, so narrowing it back gives the same
// number.
int Fd(OsHandle h) {
    return static_cast<int>(h);
}

// The folder part of a path, used to tell "no such file" from "no such folder": "a/b/c" gives
// "a/b", "name" gives ".", "/x" gives "/".
std::string Parent(const std::string& utf8) {
    const size_t cut = utf8.rfind('/');
    if (cut == std::string::npos) return ".";
    if (cut == 0) return "/";
    return utf8.substr(0, cut);
}

}  // namespace

// Builds the open flags from the arguments, opens with EINTR retried, then checks the descriptor
// itself with fstat, so the checks apply to what was really opened. For example, write only with
// CreateTruncate gives O_WRONLY|O_CREAT|O_TRUNC|O_CLOEXEC|O_NONBLOCK.
OsHandle OsOpen(const std::string& path, bool read, bool write, Disposition disposition,
                bool noFollow, int64_t* length) {
    const std::string& native = path;
    int flags = O_CLOEXEC;
    flags |= read && write ? O_RDWR : (write ? O_WRONLY : O_RDONLY);
    if (disposition != Disposition::MustExist) flags |= O_CREAT;
    if (disposition == Disposition::CreateTruncate) flags |= O_TRUNC;
    if (disposition == Disposition::CreateNew) flags |= O_EXCL | O_NOFOLLOW;
    // Never block on a FIFO or device at open; such files are refused below anyway.
    flags |= O_NONBLOCK;
    if (noFollow) flags |= O_NOFOLLOW;
    // Used only when O_CREAT creates the file, and the process umask still narrows it.
    const mode_t mode = PrivateCreation() ? 0600 : 0666;
    int fd;
    do {
        fd = ::open(native.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int e = errno;
        // With O_NOFOLLOW, a link as the last component is reported as ELOOP or EMLINK depending
        // on the system; both become error 70.
        if (noFollow && (e == ELOOP || e == EMLINK))
            Raise(err::kPermissionDenied, "Permission denied: " + path +
                                              " is a symbolic link and is not followed (errno " +
                                              std::to_string(e) + ")");
        // ENOENT is split by its parent. For "nodir/x" with nodir missing or not a folder, the
        // result is 76. For "dir/x" with dir present, it falls through to RaiseErrno, which maps
        // ENOENT to 53.
        if (e == ENOENT) {
            struct stat st;
            if (::stat(Parent(native).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                posix::RaiseErrnoAs(e, err::kPathNotFound, "open", path);
        }
        posix::RaiseErrno(e, err::kPathFileAccessError, "open", path);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        posix::RaiseErrno(e, err::kPathFileAccessError, "stat", path);
    }
    // A read-only open of a directory can succeed, so it is refused here after the fact, as 75
    // through EISDIR.
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        posix::RaiseErrno(EISDIR, err::kPathFileAccessError, "open", path);
    }
    // With noFollow, FIFOs, devices and sockets are closed before anything is read from them.
    if (noFollow && !S_ISREG(st.st_mode)) {
        ::close(fd);
        Raise(err::kPermissionDenied, "Permission denied: " + path + " is not a regular file");
    }
    // O_NONBLOCK changes nothing for a regular file, so only other files pay for clearing it.
    if (!S_ISREG(st.st_mode)) {
        // Later reads and writes on such a file must block normally.
        const int fl = ::fcntl(fd, F_GETFL);
        if (fl != -1) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    }
    // This comes from the fstat taken after O_TRUNC, so CreateTruncate reports 0.
    if (length) *length = static_cast<int64_t>(st.st_size);
    return fd;
}

// Stops after the first chunk that holds an LF. The result can therefore include bytes past that
// LF within the same chunk, and the caller must cut there.
std::string OsReadLeadingLine(const std::string& path, size_t most) {
    // A blocking open: a FIFO's reader waits for its writer, as a shell's redirection does.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) posix::RaiseErrno(errno, err::kPathFileAccessError, "open", path);
    std::string bytes;
    char chunk[4096];
    // Holds errno until after close, so the close cannot change the reported reason.
    int failed = 0;
    while (bytes.size() <= most) {
        // At most most+1 bytes are read in all. With most = 10 and no LF, 11 bytes end the loop,
        // which tells the caller the line is longer than most.
        const ssize_t r = ::read(fd, chunk, std::min(sizeof chunk, most + 1 - bytes.size()));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) failed = errno;
        if (r <= 0) break;
        bytes.append(chunk, static_cast<size_t>(r));
        if (std::memchr(chunk, '\n', static_cast<size_t>(r)) != nullptr) break;
    }
    ::close(fd);
    if (failed != 0) posix::RaiseErrno(failed, err::kDeviceIOError, "read", path);
    return bytes;
}

void OsClose(OsHandle h) {
    ::close(Fd(h));
}

// The low 12 bits: permissions plus the setuid, setgid and sticky bits.
uint32_t OsMode(OsHandle h) {
    struct stat st;
    if (::fstat(Fd(h), &st) != 0) posix::RaiseErrno(errno, err::kDeviceIOError, "stat");
    return static_cast<uint32_t>(st.st_mode & 07777);
}

void OsSetMode(OsHandle h, uint32_t mode) {
    int r;
    do {
        r = ::fchmod(Fd(h), static_cast<mode_t>(mode & 07777));
    } while (r != 0 && errno == EINTR);
    if (r != 0) posix::RaiseErrno(errno, err::kPermissionDenied, "set the mode");
}

// For n = 600, getentropy is called for 256, 256, then 88 bytes.
void OsRandomBytes(void* buffer, size_t n) {
    // getentropy gives at most 256 bytes a call.
    char* p = static_cast<char*>(buffer);
    for (size_t done = 0; done < n;) {
        const size_t chunk = std::min<size_t>(n - done, 256);
        if (::getentropy(p + done, chunk) != 0)
            posix::RaiseErrno(errno, err::kInvalidProcedureCall, "random bytes");
        done += chunk;
    }
}

// pread can return fewer bytes than asked, so it loops until n bytes are read or it reaches the
// end (r == 0). It neither uses nor moves the descriptor's file offset.
size_t OsRead(OsHandle h, int64_t offset, void* buffer, size_t n) {
    size_t done = 0;
    char* p = static_cast<char*>(buffer);
    while (done < n) {
        const ssize_t r = ::pread(Fd(h), p + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            posix::RaiseErrno(errno, err::kDeviceIOError, "read");
        }
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    return done;
}

void OsWrite(OsHandle h, int64_t offset, const void* buffer, size_t n) {
    size_t done = 0;
    const char* p = static_cast<const char*>(buffer);
    while (done < n) {
        const ssize_t r = ::pwrite(Fd(h), p + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            posix::RaiseErrno(errno, err::kDeviceIOError, "write");
        }
        // A zero-byte pwrite for a non-zero count would otherwise loop forever, so it is raised as
        // disk full (61).
        if (r == 0) posix::RaiseErrno(ENOSPC, err::kDiskFull, "write");
        done += static_cast<size_t>(r);
    }
}

int64_t OsSize(OsHandle h) {
    struct stat st;
    if (::fstat(Fd(h), &st) != 0) posix::RaiseErrno(errno, err::kDeviceIOError, "stat");
    return static_cast<int64_t>(st.st_size);
}

void OsTruncate(OsHandle h, int64_t length) {
    int r;
    do {
        r = ::ftruncate(Fd(h), static_cast<off_t>(length));
    } while (r != 0 && errno == EINTR);
    if (r != 0) posix::RaiseErrno(errno, err::kDeviceIOError, "truncate");
}

// On Linux, copy_file_range gets explicit offsets, leaving the descriptors' offsets alone.
// Whatever it did not copy goes through CopyByReadWrite. For example, with n = 1 MiB, if 256 KiB
// is copied and then EXDEV comes back, the portable path copies the rest starting 256 KiB further
// into both files.
size_t OsCopy(OsHandle dst, int64_t dstOffset, OsHandle src, int64_t srcOffset, size_t n) {
    size_t done = 0;
#if defined(__linux__)
    // In-kernel copy (reflink or server-side where the file system can); any refusal falls
    // back to reading and writing for the rest.
    while (done < n) {
        off_t in = static_cast<off_t>(srcOffset + done);
        off_t out = static_cast<off_t>(dstOffset + done);
        const ssize_t r = ::copy_file_range(Fd(src), &in, Fd(dst), &out, n - done, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            // The read/write path would fail the same way on these, so they are raised now:
            // ENOSPC, EFBIG and EDQUOT as 61, and EIO as 57.
            if (errno == ENOSPC || errno == EFBIG || errno == EIO
#ifdef EDQUOT
                || errno == EDQUOT
#endif
            )
                posix::RaiseErrno(errno, err::kDeviceIOError, "copy");
            break;  // EXDEV, EINVAL, ENOSYS, EOPNOTSUPP, ...: the portable path does the rest
        }
        if (r == 0) {
            // End of the source, or a file system that reports 0 instead of an error: the
            // portable path tells the two apart.
            break;
        }
        done += static_cast<size_t>(r);
    }
#endif
    // Without the Linux branch, done is 0 and the whole copy is read/write.
    return done + CopyByReadWrite(dst, dstOffset + static_cast<int64_t>(done), src,
                                  srcOffset + static_cast<int64_t>(done), n - done);
}

void OsDeleteFile(const std::string& path) {
    const std::string& native = path;
    // When faults::ShouldFail(Remove) says so, the delete is raised as EIO (57) without touching
    // the file.
    if (faults::ShouldFail(faults::Op::Remove))
        posix::RaiseErrno(EIO, err::kDeviceIOError, "delete", path);
    // unlink removes a link itself, never its target.
    if (::unlink(native.c_str()) != 0)
        posix::RaiseErrno(errno, err::kPathFileAccessError, "delete", path);
}

}  // namespace platform::detail
