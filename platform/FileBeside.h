// A new file that is to take the place of a target file: written whole under another name beside
// it, then put in its place in one step, so the target is either as it was or entirely new.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Folder.h"
#include "platform/Owned.h"

namespace platform {

// Made exclusively under an unpredictable name in the target's folder (never through a link) and
// open for writing as Num(). Removed on every way out unless Commit put it in the target's place,
// an end from outside (Ctrl+C, SIGTERM, the console closed) included: the end cleanup holds its
// path while it exists.
class FileBeside {
  public:
    // Raises RuntimeError when no file can be made beside target.
    explicit FileBeside(const std::string& target);
    // Beside the file name in the open folder, which must stay open until the end of this object:
    // Commit renames within that folder, so the file replaced is the one named there, wherever
    // the folder's path leads by then.
    FileBeside(const Folder& folder, const std::string& name);
    ~FileBeside();
    FileBeside(const FileBeside&) = delete;
    FileBeside& operator=(const FileBeside&) = delete;

    const std::string& Path() const { return path_; }
    int16_t Num() const { return file_.Num(); }
    // Closes the file and puts it in the target's place in one step (a link at the target is
    // replaced, not followed). Raises RuntimeError; the new file is removed then.
    void Commit();

  private:
    const Folder* folder_ = nullptr;  // the folder of the second form
    std::string name_, tempName_;     // its names in that folder
    std::string target_;
    std::string path_;
    OwnedFile file_;
    bool committed_ = false;
};

}  // namespace platform
