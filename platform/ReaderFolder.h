// Where a packaged book is extracted for its reader, and the turns that runs into one folder take.
//
// POSIX: a run writes only into folders that belong to the user and that no one else can write
// into, because the viewer is then started by its path, and whoever can change a folder on that
// path could put a program of theirs in its place. The folder the environment names is used as
// it is when it is the user's alone. A shared one (writable by others, like /tmp) with the
// sticky bit gets a folder of the user's own inside it, "quorvelin-<uid>" (0700), accepted only
// when it is a real folder of the user's that no one else can write. A folder on a file system
// where programs may not run (mounted noexec), or a shared one without the sticky bit (anyone
// could move the user's folder away), gives way to the user's cache folder ($XDG_CACHE_HOME or
// ~/.cache, then "quorvelin"), made under the same rules.
// Windows: `temp` is the user's own already; the folder is used as it is.
#pragma once

#include <cstdint>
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
// holds nothing). POSIX: an exclusive lock on the folder itself; Windows: a named mutex of the
// session, named after the folder's path.
class FolderTurn {
  public:
    FolderTurn() = default;
    ~FolderTurn() { Release(); }
    FolderTurn(FolderTurn&& other) noexcept;
    FolderTurn& operator=(FolderTurn&& other) noexcept;
    FolderTurn(const FolderTurn&) = delete;
    FolderTurn& operator=(const FolderTurn&) = delete;

    // Raises RuntimeError (with the OS reason) when the folder cannot be opened or locked.
    static FolderTurn Wait(const std::string& Folder);
    bool Held() const { return handle_ != kNone; }
    void Release() noexcept;

  private:
    static constexpr intptr_t kNone = -1;
    intptr_t handle_ = kNone;
};

}  // namespace platform
