// PrivateFolder: the portable part (moving the claim from one owner to another).
#include "platform/PrivateFolder.h"

#include <utility>

namespace platform {

// Takes every claim from other and leaves other as a default object that claims nothing, so its
// destructor's Release finds no handle and closes or removes nothing.
PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept
    : path_(std::move(other.path_)),
      handle_(std::exchange(other.handle_, kNoHandle)),
      made_(std::exchange(other.made_, false)),
      adopted_(std::exchange(other.adopted_, false)),
      folder_(std::exchange(other.folder_, FileIdentity{})),
      file_(std::exchange(other.file_, FileIdentity{})),
      fileHold_(std::exchange(other.fileHold_, kNoHandle)) {}

PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept {
    if (this != &other) {
        // Lets this object's own folder go first (removed when empty and ours), so its handle is
        // not lost. The self check above keeps a self-move from releasing the folder it keeps.
        Release();
        path_ = std::move(other.path_);
        handle_ = std::exchange(other.handle_, kNoHandle);
        made_ = std::exchange(other.made_, false);
        adopted_ = std::exchange(other.adopted_, false);
        folder_ = std::exchange(other.folder_, FileIdentity{});
        file_ = std::exchange(other.file_, FileIdentity{});
        fileHold_ = std::exchange(other.fileHold_, kNoHandle);
    }
    return *this;
}

}  // namespace platform
