// POSIX: paths, attributes, folders, and the emulation of the Windows find functions.
//
// This file must contain only generic POSIX code.
//
// Decisions of the emulation (see also FileSystem.h):
// - Names are UTF-8 as the file system has them (bytes that are not UTF-8 included: such a name
//   is still a name that can be opened).
// - Order: ".", "..", then the entries sorted by OrderKey(UpperUtf8(name)), byte order of the
//   names as tie-break. For names Windows-1252 can hold this is the order of their Windows-1252
//   upper-case form (the order NTFS lists them in), so a tree packs to the same bytes it always
//   did; a name with a character Windows-1252 lacks sorts after every name that has, at that
//   character, one it has (by code point among themselves), and a byte that is not UTF-8 last.
// - A wildcard pattern matches case-insensitively; a pattern without wildcards names exactly one
//   path, matched case-sensitively as the file system does (a different-case name is not found,
//   so a name found is always a name that can be opened).
// - A dangling symbolic link names neither a file nor a folder: enumeration skips it and
//   GetAttributes raises 53 for it.
// - Entries that are neither regular files nor folders (devices, FIFOs, sockets) carry the
//   system attribute (4), so the directory search never yields them.
#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Error.h"
#include "platform/Faults.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "platform/detail/Os.h"
#include "platform/posix/Posix.h"

namespace platform {

const char kSep = '/';
const char* const kSepStr = "/";

namespace {

using posix::RaiseErrno;

// 100 ns intervals between 1601-01-01 and 1970-01-01.
constexpr uint64_t kEpochDifference = 116444736000000000ull;

uint64_t FileTime(const struct timespec& ts) {
    if (ts.tv_sec < 0) return 0;
    return static_cast<uint64_t>(ts.tv_sec) * 10000000ull +
           static_cast<uint64_t>(ts.tv_nsec) / 100 + kEpochDifference;
}

bool IsDots(const std::string& name) {
    return name == "." || name == "..";
}

std::string LastComponent(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const size_t cut = p.rfind('/');
    return cut == std::string::npos ? p : p.substr(cut + 1);
}

// Fills attributes, times and size of the entry at native path (relative to the open folder
// dirFd, or AT_FDCWD); false when it does not exist or is a dangling link (then *dangling, when
// given, is set).
bool Describe(int dirFd, const std::string& native, const std::string& name, FindData& data,
              bool* dangling = nullptr) {
    // One lstat answers for everything but a link; only a link is looked up a second time,
    // followed.
    struct stat st;
    if (::fstatat(dirFd, native.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    const bool link = S_ISLNK(st.st_mode);
    if (link && ::fstatat(dirFd, native.c_str(), &st, 0) != 0) {
        if (dangling) *dangling = true;
        return false;
    }
    uint32_t a = 0;
    if (S_ISDIR(st.st_mode)) {
        a |= attr::kDirectory;
        if (link) a |= attr::kReparsePoint;
    } else if (S_ISREG(st.st_mode)) {
        a |= attr::kArchive;
        // The effective user id does not change while the program runs.
        static const uid_t self = ::geteuid();
        data.KnownReadable = st.st_uid == self && (st.st_mode & S_IRUSR);
    } else {
        a |= attr::kSystem;
    }
    if (!(st.st_mode & S_IWUSR)) a |= attr::kReadOnly;
    if (!name.empty() && name[0] == '.' && !IsDots(name)) a |= attr::kHidden;
    data.FileAttributes = a;
    data.Id = posix::IdentityOfStat(st);
    data.CreationTime = FileTime(st.st_mtim);
    data.LastAccessTime = FileTime(st.st_atim);
    data.LastWriteTime = FileTime(st.st_mtim);
    const uint64_t size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    data.FileSizeHigh = static_cast<uint32_t>(size >> 32);
    data.FileSizeLow = static_cast<uint32_t>(size & 0xFFFFFFFFu);
    return true;
}

struct Entry {
    std::string name;  // as the file system has it
    std::string key;   // sort key
};

struct Search {
    Search() = default;
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;
    ~Search() {
        if (dir) ::closedir(dir);
    }
    std::string folderNative;  // with a trailing '/', or "" for the current folder
    std::vector<Entry> entries;
    size_t next = 0;
    // The folder listed, kept open while the search lasts: its entries are looked at through
    // it, not by walking the folder's path again for each one. Null for a single name.
    DIR* dir = nullptr;
    // The links leading nowhere passed over so far.
    std::vector<std::string> dangling;
};

std::mutex gMutex;
std::map<FindHandle, std::unique_ptr<Search>> gSearches;
FindHandle gNextHandle = 1;

// Yields the next entry of s into data; false at the end.
bool Advance(Search& s, FindData& data) {
    while (s.next < s.entries.size()) {
        const Entry& e = s.entries[s.next++];
        FindData d;
        bool dangling = false;
        if (!(s.dir ? Describe(::dirfd(s.dir), e.name, e.name, d, &dangling)
                    : Describe(AT_FDCWD, s.folderNative + e.name, e.name, d, &dangling))) {
            if (dangling) s.dangling.push_back(e.name);
            continue;
        }
        d.FileName = e.name;
        data = d;
        return true;
    }
    return false;
}

FindHandle Register(std::unique_ptr<Search> s, FindData& data) {
    FindData d;
    if (!Advance(*s, d)) return kInvalidFindHandle;
    data = d;
    std::lock_guard<std::mutex> lock(gMutex);
    const FindHandle h = gNextHandle++;
    gSearches[h] = std::move(s);
    return h;
}

}  // namespace

FindHandle FindFirstFile(const std::string& pattern, FindData& data) {
    const size_t cut = pattern.rfind('/');
    const std::string folder =
        cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
    const std::string name = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
    if (name.empty()) return kInvalidFindHandle;

    auto s = std::make_unique<Search>();
    s->folderNative = folder;

    if (!detail::HasWildcards(name)) {
        Entry e;
        e.name = name;
        s->entries.push_back(e);
        return Register(std::move(s), data);
    }

    if (faults::ShouldFail(faults::Op::List)) return kInvalidFindHandle;
    DIR* dir = ::opendir(s->folderNative.empty() ? "." : s->folderNative.c_str());
    if (!dir) return kInvalidFindHandle;
    std::vector<Entry> dots, rest;
    for (;;) {
        errno = 0;
        const struct dirent* de = ::readdir(dir);
        if (!de) break;
        Entry e;
        e.name = de->d_name;
        if (!detail::WildcardMatch(name, e.name)) continue;
        e.key = OrderKey(UpperUtf8(e.name));
        (IsDots(e.name) ? dots : rest).push_back(std::move(e));
    }
    s->dir = dir;
    std::sort(dots.begin(), dots.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    std::sort(rest.begin(), rest.end(), [](const Entry& a, const Entry& b) {
        return a.key != b.key ? a.key < b.key : a.name < b.name;
    });
    s->entries = std::move(dots);
    for (Entry& e : rest) s->entries.push_back(std::move(e));
    return Register(std::move(s), data);
}

bool FindNextFile(FindHandle handle, FindData& data) {
    Search* s;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        auto it = gSearches.find(handle);
        if (it == gSearches.end()) return false;
        s = it->second.get();
    }
    return Advance(*s, data);
}

void FindClose(FindHandle handle) {
    std::lock_guard<std::mutex> lock(gMutex);
    gSearches.erase(handle);
}

uint32_t GetAttributes(const std::string& path) {
    const std::string& native = path;
    if (faults::ShouldFail(faults::Op::Look))
        RaiseErrno(EACCES, err::kFileNotFound, "attributes of", path);
    FindData d;
    // Describe fails only where its stat fails, and errno is still that stat's.
    if (!Describe(AT_FDCWD, native, LastComponent(path), d))
        RaiseErrno(errno, err::kFileNotFound, "attributes of", path);
    return d.FileAttributes;
}

Looked Look(const std::string& path) {
    if (faults::ShouldFail(faults::Op::Look))
        RaiseErrno(EACCES, err::kPathFileAccessError, "attributes of", path);
    FindData d;
    if (Describe(AT_FDCWD, path, LastComponent(path), d)) return Looked{true, d.FileAttributes};
    const int e = errno;
    if (e == ENOENT || e == ENOTDIR) return Looked{};
    RaiseErrno(e, err::kPathFileAccessError, "attributes of", path);
}

void SetAttributes(const std::string& path, uint32_t attributes) {
    const std::string& native = path;
    struct stat st;
    if (::stat(native.c_str(), &st) != 0)
        RaiseErrno(errno, err::kFileNotFound, "attributes of", path);
    mode_t mode = st.st_mode & 07777;
    if (attributes & attr::kReadOnly)
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    if (mode != (st.st_mode & 07777) && ::chmod(native.c_str(), mode) != 0)
        RaiseErrno(errno, err::kPathFileAccessError, "set attributes of", path);
}

bool IsLink(const std::string& path) {
    std::string native = path;
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    struct stat st;
    return ::lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

void CheckReadable(const std::string& path) {
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0) {
        const int e = errno;
        posix::RaiseErrnoAs(e, e == ENOENT ? err::kFileNotFound : err::kPermissionDenied, "read",
                            path);
    }
}

std::vector<std::string> DanglingLinksPassed(FindHandle handle) {
    std::lock_guard<std::mutex> lock(gMutex);
    const auto it = gSearches.find(handle);
    if (it == gSearches.end()) return {};
    return it->second->dangling;
}

void MakeDir(const std::string& path) {
    const std::string& native = path;
    if (faults::ShouldFail(faults::Op::MakeFolder))
        RaiseErrno(EIO, err::kDeviceIOError, "make folder", path);
    if (::mkdir(native.c_str(), PrivateCreation() ? 0700 : 0777) != 0) {
        const int e = errno;
        posix::RaiseErrnoAs(
            e, e == ENOENT || e == ENOTDIR ? err::kPathNotFound : err::kPathFileAccessError,
            "make folder", path);
    }
}

void RemoveDir(const std::string& path) {
    std::string native = path;
    if (faults::ShouldFail(faults::Op::Remove))
        RaiseErrno(EIO, err::kDeviceIOError, "remove folder", path);
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    struct stat lst, st;
    if (::lstat(native.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode) &&
        ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        // A link to a folder is removed itself, never what it points to.
        if (::unlink(native.c_str()) != 0)
            RaiseErrno(errno, err::kPathFileAccessError, "remove folder", path);
        return;
    }
    if (::rmdir(native.c_str()) != 0) {
        const int e = errno;
        posix::RaiseErrnoAs(
            e, e == ENOENT || e == ENOTDIR ? err::kPathNotFound : err::kPathFileAccessError,
            "remove folder", path);
    }
}

void CopyFile(const std::string& from, const std::string& to) {
    const detail::OsHandleOwner src(
        detail::OsOpen(from, true, false, detail::Disposition::MustExist, false));
    // Copying a file onto itself (by another name, or through a link) would empty it before
    // reading it; Windows refuses it, and so do we.
    struct stat a, b;
    if (::fstat(static_cast<int>(src.Get()), &a) == 0 && ::stat(to.c_str(), &b) == 0 &&
        a.st_dev == b.st_dev && a.st_ino == b.st_ino)
        Raise(err::kPermissionDenied,
              "Permission denied: copy " + from + " onto itself (" + to + ")");
    const int64_t size = detail::OsSize(src.Get());
    const detail::OsHandleOwner dst(
        detail::OsOpen(to, false, true, detail::Disposition::CreateTruncate, false));
    int64_t done = 0;
    while (done < size) {
        const size_t chunk = static_cast<size_t>(std::min<int64_t>(size - done, 1 << 30));
        const size_t got = detail::OsCopy(dst.Get(), done, src.Get(), done, chunk);
        if (got == 0) break;
        done += static_cast<int64_t>(got);
    }
}

void RenamePath(const std::string& from, const std::string& to) {
    const std::string& a = from;
    const std::string& b = to;
    struct stat st;
    if (::lstat(a.c_str(), &st) != 0) RaiseErrno(errno, err::kFileNotFound, "rename", from);
    // Renaming to itself, or to a different case of itself, is allowed; anything else present is
    // not.
    if (a != b && ::lstat(b.c_str(), &st) == 0)
        Raise(err::kFileAlreadyExists, "File already exists: " + to);
    if (faults::ShouldFail(faults::Op::Rename))
        RaiseErrno(EIO, err::kDeviceIOError, "rename", from);
    if (::rename(a.c_str(), b.c_str()) != 0)
        RaiseErrno(errno, err::kPathFileAccessError, "rename", from);
}

void MoveIntoPlace(const std::string& from, const std::string& to) {
    if (faults::ShouldFail(faults::Op::Rename))
        RaiseErrno(EIO, err::kDeviceIOError, "replace " + to + " with", from);
    if (::rename(from.c_str(), to.c_str()) != 0)
        RaiseErrno(errno, err::kPathFileAccessError, "replace " + to + " with", from);
}

std::string FinalPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) RaiseErrno(errno, err::kFileNotFound, "resolve", path);
    const std::string final = resolved;
    std::free(resolved);
    return final;
}

int64_t FileLen(const std::string& path) {
    const std::string& native = path;
    struct stat st;
    if (::stat(native.c_str(), &st) != 0) RaiseErrno(errno, err::kFileNotFound, "length of", path);
    return S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
}

std::string CurDir() {
    std::vector<char> buf(4096);
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE) RaiseErrno(errno, err::kPathNotFound, "current folder");
        buf.resize(buf.size() * 2);
    }
    return std::string(buf.data());
}

}  // namespace platform
