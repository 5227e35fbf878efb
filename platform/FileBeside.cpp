/*
 * Writes a replacement file whole under a temporary name beside its target, then puts it in the
 * target's place on Commit. Each constructor creates the temporary file, by path or inside an open
 * Folder, and registers it with the end cleanup. The destructor removes it unless Commit
 * succeeded, then clears that registration. Every write must come before Commit, which closes the
 * file first.
 */
#include "platform/FileBeside.h"

#include "platform/EndCleanup.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"

namespace platform {

FileBeside::FileBeside(const std::string& target) : target_(target) {
    file_ = OwnedFile::CreateUnique(target + ".quorvelin-", ".tmp", path_);
    SetEndCleanupNewFile(path_);
}

FileBeside::FileBeside(const Folder& folder, const std::string& name)
    : folder_(&folder), name_(name), target_(folder.Path() + kSepStr + name) {
    int16_t num = 0;
    const FolderOutcome made = folder.CreateTempFile(name + ".quorvelin-", tempName_, num);
    if (!made) Raise(err::kPathFileAccessError, "Path/File access error: " + made.Reason);
    file_ = OwnedFile(num);
    path_ = folder.Path() + kSepStr + tempName_;
    SetEndCleanupNewFile(folder, tempName_);
}

FileBeside::~FileBeside() {
    if (!committed_) {
        file_.Reset();
        if (folder_ != nullptr) {
            folder_->RemoveFile(tempName_);
        } else {
            // ResumeNext takes any error from RemoveFile, so a failed removal does not raise out
            // of the destructor.
            ResumeNext([&] { RemoveFile(path_); });
        }
    }
    SetEndCleanupNewFile("");
}

void FileBeside::Commit() {
    Close(file_.Release());
    if (folder_ == nullptr) {
        MoveIntoPlace(path_, target_);
    } else {
        const FolderOutcome moved = folder_->Rename(tempName_, name_);
        if (!moved) Raise(err::kPathFileAccessError, "Path/File access error: " + moved.Reason);
    }
    // This is set only after the move succeeds. If Raise fires first, the destructor still removes
    // the temporary file.
    committed_ = true;
}

}  // namespace platform
