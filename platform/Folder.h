// An open folder, and the files and folders below it reached through it, never by a path walked
// again: what safe extraction writes through.
//
// POSIX: a descriptor opened with O_DIRECTORY; children are reached with openat / mkdirat /
// renameat on it, with O_NOFOLLOW, so a link put in place of a component at any moment is
// refused by the kernel when it is used (no check-then-use window).
// Windows: a handle to the folder that does not share deletion, so the folder cannot be
// renamed or removed while it is held; children are reached by the folder's path and each one
// opened with FILE_FLAG_OPEN_REPARSE_POINT and refused when it is a reparse point.
//
// Child names are single UTF-8 components (no separator); the callers check them.
// Operations on children do not raise: they answer an Outcome, whose Reason carries the system's
// own text for a second line of a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/Error.h"

namespace platform {

class Folder;
namespace detail {
// The open folder's own handle, for the platform's code that must keep it in another form (the
// end cleanup keeps a duplicate for its signal handler).
struct FolderHandle;
}  // namespace detail

// Which file an open file or a name is: device and file number (POSIX st_dev / st_ino; Windows
// volume serial number and file index). Two names of one file have the same identity.
struct FileIdentity {
    uint64_t Device = 0;
    uint64_t Index = 0;
    bool Known = false;
    bool operator==(const FileIdentity& o) const {
        return Known && o.Known && Device == o.Device && Index == o.Index;
    }
    bool operator!=(const FileIdentity& o) const { return !(*this == o); }
};

enum class FolderStatus {
    Ok,
    Missing,    // no such name
    Exists,     // the name is taken (exclusive creation)
    Link,       // the name is a symbolic link / reparse point: never followed
    WrongKind,  // a file where a folder is needed or the other way round, or not a plain file
    Failed,     // anything else (permissions, disk, an injected fault)
};

// What a failure means to a person who must act on it.
enum class FailureKind {
    Other,
    NoSpace,     // the disk or the user's quota is full
    NotAllowed,  // no permission, or a read-only file system
};

struct FolderOutcome {
    FolderStatus Status = FolderStatus::Ok;
    std::string Reason;  // what failed and why, for people (no code number), when not Ok
    FailureKind Kind = FailureKind::Other;
    SystemFailure System = {};  // the system call's failure (Code 0 when the refusal is ours)
    explicit operator bool() const { return Status == FolderStatus::Ok; }
};

enum class ChildKind { Missing, File, Folder, Link, Other };

struct ChildInfo {
    ChildKind Kind = ChildKind::Missing;
    int64_t Size = 0;
    FileIdentity Id;
};

class Folder {
  public:
    Folder() = default;
    ~Folder();
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // Opens path as a folder. The path itself is the caller's choice and may pass through links;
    // only what lies below it is guarded.
    static FolderOutcome Open(const std::string& path, Folder& out);

    bool IsOpen() const;
    // The path this folder was reached by (for messages, and the Windows implementation).
    const std::string& Path() const { return path_; }
    // The identity of the folder itself.
    FileIdentity Identity() const;

    // The child folder name, never through a link (Link), never a file (WrongKind).
    FolderOutcome OpenChild(const std::string& name, Folder& out) const;
    // As OpenChild, the folder being created first when missing (POSIX: 0700 under
    // platform::PrivateCreation, else 0777 less the umask).
    FolderOutcome MakeChild(const std::string& name, Folder& out) const;
    // What name is, without following it. Missing is an answer, not a failure.
    FolderOutcome StatChild(const std::string& name, ChildInfo& info) const;

    // Creates the file name, which must not exist (a link there is not followed: Exists), (POSIX:
    // 0600 under platform::PrivateCreation, else 0666 less the umask), and opens it for writing
    // under a new file number of the file table.
    // Counts as an open for fault injection.
    FolderOutcome CreateNewFile(const std::string& name, int16_t& num) const;
    // As CreateNewFile, under a fresh unpredictable name beginning with prefix (given back in
    // name).
    FolderOutcome CreateTempFile(const std::string& prefix, std::string& name, int16_t& num) const;
    // Opens the existing plain file name for reading under a new file number; never a link,
    // unless followLink (then a link at name, and only there, is followed).
    FolderOutcome OpenFileForReading(const std::string& name, int16_t& num,
                                     bool followLink = false) const;
    // Reads the file name from its start into buffer, up to capacity bytes, a link at name
    // followed; got is how many bytes there were (less than capacity only at the file's end).
    // One open, read and close, without a file number: for small files read whole (ask for one
    // byte more than expected to learn that the file has not grown). id, when given, receives
    // the identity of the file read. Counts as an open and a read for fault injection.
    FolderOutcome ReadFile(const std::string& name, void* buffer, size_t capacity, size_t& got,
                           FileIdentity* id = nullptr) const;
    // Renames from to to within this folder, replacing a file at to.
    FolderOutcome Rename(const std::string& from, const std::string& to) const;
    // Removes the file (or link) name.
    FolderOutcome RemoveFile(const std::string& name) const;
    // Makes the folder name, which must not exist (Exists when the name is taken, a link
    // included), as the user's alone (POSIX mode 0700), and opens it as OpenChild does.
    FolderOutcome MakeNewChild(const std::string& name, Folder& out) const;
    // Removes the folder name with everything below it, walking open folders from this one,
    // never a path again: each folder below is opened without following a link, and a link met
    // on the way is removed as the link, never followed. A name that is not a folder is removed
    // as it is. With expected, only when name is still that very folder (Failed otherwise,
    // nothing removed). Missing when nothing is there. Goes on past a failure; the first one is
    // told. Each removal counts for fault injection (Remove); faults::Moment::TreeListed is
    // reached when a folder's entries are listed, before any of them is removed.
    FolderOutcome RemoveTree(const std::string& name, const FileIdentity* expected = nullptr) const;

    // The child name's path: this folder's path, the platform's separator, name.
    std::string ChildPath(const std::string& name) const;
    // A path that reaches the child name through this open folder, for this process while the
    // folder stays open, not by walking its path again: Linux "/proc/self/fd/N/name"; elsewhere
    // ChildPath (the folder being held in place by its handle). Never handed to other programs:
    // the descriptor is not theirs.
    std::string PathThrough(const std::string& name) const;

  private:
    friend struct detail::FolderHandle;
    // Takes over an open folder handle and the path it was opened by.
    Folder(intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}

    intptr_t handle_ = -1;
    std::string path_;
};

// The identity of the file open under a number of the file table; Known false when unknown.
FileIdentity IdentityOf(int16_t num);
// The identity of what path leads to, links followed, found without opening it for reading (so
// a FIFO there is never waited on); Known false when nothing is there or it cannot be asked.
FileIdentity IdentityOfPath(const std::string& path);
// The path the file open under num has now, every link in it resolved, asked of the open file
// rather than found by following its name again (Linux /proc/self/fd, Windows the final path of
// the handle); checked to lead to that same file. Error 53 when the system cannot say.
std::string FinalPathOf(int16_t num);

// Who owns a file: POSIX user and group numbers. Known false on Windows, where a new file's owner
// is not the program's to choose.
struct FileOwner {
    uint32_t User = 0;
    uint32_t Group = 0;
    bool Known = false;
    bool operator==(const FileOwner& o) const {
        return Known == o.Known && User == o.User && Group == o.Group;
    }
    bool operator!=(const FileOwner& o) const { return !(*this == o); }
};
FileOwner OwnerOf(int16_t num);
// Gives the file open under num the user and group of owner, through the open file (POSIX
// fchown), when they are not its own already; nothing to do when owner is not Known. Failed, with
// the system's reason, when the process may not.
FolderOutcome GiveOwner(int16_t num, const FileOwner& owner);
// Makes the file open under num runnable by its owner, through the open file (POSIX: mode 0700).
// Windows: nothing to do. False when the mode cannot be set.
bool MakeOpenFileExecutable(int16_t num);
// Gives the file open under num the mode a file created now gets, through the open file, when
// files are created private (platform::PrivateCreation) and the user owns it (POSIX: 0600, so an
// old file kept as it is ends as private as a new one). A file of another owner is left as it
// is. Windows: nothing to do. False when the mode should change and cannot.
bool MakeOpenFilePrivate(int16_t num);

}  // namespace platform
