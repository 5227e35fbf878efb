// The portable part of platform::Folder: what is built on the per-platform calls alone.
#include "platform/Folder.h"

#include "platform/Error.h"
#include "platform/detail/Os.h"

namespace platform {

FolderOutcome Folder::CreateTempFile(const std::string& prefix, std::string& name,
                                     int16_t& num) const {
    FolderOutcome last;
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string tag;
        if (!ResumeNext([&] { tag = detail::RandomName(12); })) {
            return FolderOutcome{FolderStatus::Failed, "no random source for a temporary name"};
        }
        name = prefix + tag + ".tmp";
        last = CreateNewFile(name, num);
        if (last.Status != FolderStatus::Exists) return last;
    }
    return last;
}

}  // namespace platform
