// A folder that is the user's alone, and files in it that are created new and never reached
// through a link: the archive object's scratch folder and working file.
//
// The folder is either made here (POSIX mode 0700) or an existing one accepted only when it is
// a real folder (not a symbolic link; on Windows not a reparse point) owned by the user (POSIX).
// While claimed it stays open: POSIX works inside it through the folder's descriptor (openat,
// unlinkat), so swapping the folder's path for a link afterwards changes nothing; Windows holds
// the folder open without delete sharing, so it cannot be renamed or removed meanwhile.
// A file is created exclusively (POSIX O_CREAT | O_EXCL | O_NOFOLLOW, mode 0600; Windows
// CREATE_NEW), opened again only while it is still the very file made, and removed only then.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Folder.h"  // FileIdentity

namespace platform {

class PrivateFolder {
  public:
    PrivateFolder() = default;  // claims nothing
    ~PrivateFolder() { Release(); }
    PrivateFolder(PrivateFolder&& other) noexcept;
    PrivateFolder& operator=(PrivateFolder&& other) noexcept;
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    // Makes Path (its parent must exist) or accepts the existing folder there. Error 70
    // (Permission denied) naming the reason when an existing Path is a link, not a folder, or
    // not the user's; other failures (a read-only parent, say) as the OS reports them.
    // With SharedByRuns (a folder that several runs of one program use at once, such as the
    // scratch folder beside it), an existing folder found empty with the mode Claim gives the
    // folders it makes (POSIX 0700) counts as ours too: another run that made it is between
    // removing its working file and removing the folder.
    static PrivateFolder Claim(const std::string& FolderPath, bool SharedByRuns = false);

    bool Claimed() const { return handle_ != kNoHandle; }
    // True when Claim made the folder (then Release may remove it).
    bool Made() const { return made_; }
    const std::string& Path() const { return path_; }

    // Creates Name (one component) inside as a new, empty file and opens it for reading and
    // writing under file number Num. Whatever is at Name first is removed when it is a plain
    // file of the user's or a link (the link itself, never what it points to); anything else
    // stays, and the exclusive create then fails (error 58). Remembers the file made.
    void CreateNewFile(int16_t Num, const std::string& Name);
    // Opens Name again for reading and writing under Num, only when it is still the file
    // CreateNewFile made last (error 70 otherwise; 53 when it is gone).
    void ReopenFile(int16_t Num, const std::string& Name);
    // Removes Name when it is still the file CreateNewFile made last; anything else there stays.
    // Never raises; true when it was removed.
    bool RemoveFile(const std::string& Name) noexcept;
    // Lets the folder go: removes it when it is empty and ours, then closes it: Claim made it, or
    // CreateNewFile found a plain file of the user's at its name there (the working file of
    // another run of ours, which may have made the folder and ended first), or (POSIX) Claim found
    // it empty with the mode this program gives it (0700: another run of ours was removing it).
    // Anything put there by others keeps it. Never raises. Calling it again does nothing.
    void Release() noexcept;

  private:
    static constexpr intptr_t kNoHandle = -1;
    std::string path_;
    intptr_t handle_ = kNoHandle;  // the open folder: a descriptor or a HANDLE
    bool made_ = false;
    // The folder is ours though Claim did not make it: CreateNewFile found a file of ours at its
    // name, or (POSIX) Claim found it empty and 0700, as another run of ours leaves it an instant
    // before removing it.
    bool adopted_ = false;
    FileIdentity folder_;  // the folder claimed
    FileIdentity file_;    // the file CreateNewFile made last
    // POSIX: that file held open, so that its inode number cannot pass to another file while
    // the identity is in use. Not on Windows: a held file could not be renamed over there, and
    // NTFS file indexes carry a sequence number.
    intptr_t fileHold_ = kNoHandle;
};

}  // namespace platform
