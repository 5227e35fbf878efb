// Where a packaged book is extracted for its reader, and the turns that runs into one folder take.
//
// POSIX: a run writes only into folders that no one but the user and root can change, because the
// viewer is then started by its path, and whoever can change a folder anywhere on that path could
// put a program of theirs in its place. The whole chain counts: every folder from "/" down to the
// target belongs to the user or root and no one else may write in it, except a sticky folder of
// the user's or root's (others may add to it, but not move what is not theirs). The chain is
// checked on the path with its links resolved, reached folder by folder without following a
// link, and that path is the one used. The folder the environment names (made absolute first) is
// used as it is when the chain holds and it is the user's. A shared one (writable by others, like
// /tmp) with the sticky bit gets a folder of the user's own inside it, "quorvelin-<uid>" (0700),
// accepted only when it is a real folder of the user's that no one else can write. Everything
// else (a chain that fails, a shared folder without the sticky bit, one on a file system where
// programs may not run, a "quorvelin-<uid>" someone else made first) gives way to the user's
// cache folder ($XDG_CACHE_HOME or ~/.cache, then "quorvelin"), whose chain is checked the same
// way, with a notice; a refusal only when that fails too.
// Windows: `temp` is the user's own already (the profile's folder, which only the user, the
// administrators and the system may change); the folder is used as it is.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

struct ReaderFolder {
    std::string Path;    // the folder to extract into
    std::string Notice;  // one line for the terminal when Path is not the folder named, else ""
};

// The folder to extract into for the folder Named (TempFolder()). A Named that does not exist
// (or is empty) comes back as it is, for extraction to report. Raises RuntimeError 70 naming the
// folder, its owner or the reason, and what the reader can do, when no folder is fit.
ReaderFolder ChooseReaderFolder(const std::string& Named);

// The environment variable a reader sets to choose the folder, for advice in messages: Windows
// "temp"; POSIX the first of temp, TEMP, TMPDIR that is set, else "TMPDIR".
std::string TempVariableName();

// Bytes the user may still write on the file system holding Folder; -1 when it cannot be asked.
int64_t FreeSpace(const std::string& Folder);

// Runs of the same user into one folder take turns: Wait blocks until no other run holds
// Folder, then holds it until Release, destruction or the end of the process (a run that died
// holds nothing). Only the user can take the turn: POSIX, an exclusive lock on a file of the
// user's inside the folder (".quorvelin-turn", 0600, removed by the run that lets go; the
// folder being the user's alone, no one else can open it); Windows, a named mutex of the user's
// session, named after the folder's path. While another run holds it, Wait keeps the windows
// drawn (platform::DoEvents) and calls Waiting once after a moment, so the reader can be told.
class FolderTurn {
  public:
    FolderTurn() = default;
    ~FolderTurn() { Release(); }
    FolderTurn(FolderTurn&& other) noexcept;
    FolderTurn& operator=(FolderTurn&& other) noexcept;
    FolderTurn(const FolderTurn&) = delete;
    FolderTurn& operator=(const FolderTurn&) = delete;

    // Raises RuntimeError (with the OS reason) when the folder cannot be opened or locked.
    static FolderTurn Wait(const std::string& Folder, const std::function<void()>& Waiting = {});
    bool Held() const { return handle_ != kNone; }
    void Release() noexcept;

  private:
    static constexpr intptr_t kNone = -1;
    intptr_t handle_ = kNone;
    intptr_t folder_ = kNone;  // POSIX: the folder the lock file is in, held
};

}  // namespace platform
