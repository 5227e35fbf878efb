#include "platform/FileBeside.h"

#include "platform/EndCleanup.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"

namespace platform {

FileBeside::FileBeside(const std::string& target) : target_(target) {
    file_ = OwnedFile::CreateUnique(target + ".quorvelin-", ".tmp", path_);
    SetEndCleanupNewFile(path_);
}

FileBeside::~FileBeside() {
    if (!committed_) {
        file_.Reset();
        ResumeNext([&] { RemoveFile(path_); });
    }
    SetEndCleanupNewFile("");
}

void FileBeside::Commit() {
    Close(file_.Release());
    MoveIntoPlace(path_, target_);
    committed_ = true;
}

}  // namespace platform
