// The parts of the reader's folder that are the same on every platform.
#include "platform/ReaderFolder.h"

#include <utility>

namespace platform {

FolderTurn::FolderTurn(FolderTurn&& other) noexcept
    : handle_(std::exchange(other.handle_, kNone)), folder_(std::exchange(other.folder_, kNone)) {}

FolderTurn& FolderTurn::operator=(FolderTurn&& other) noexcept {
    if (this != &other) {
        Release();
        handle_ = std::exchange(other.handle_, kNone);
        folder_ = std::exchange(other.folder_, kNone);
    }
    return *this;
}

}  // namespace platform
