#include "launcher/BrowseForFolder.h"

#include "fileprocs/modFileSystem.h"
#include "platform/FileSystem.h"

namespace modFileSystem {

std::string BrowseForFolder(const std::string& Title, ui::Window* Owner) {
    std::string path = TrimAtNul(ui::PickFolder(Title, Owner));
    // Cancelled: nothing chosen. (A lone separator is a real root on POSIX, so it is kept.)
    if (path.empty()) return "";
    if (!EndsWithBackslash(path)) path += platform::kSep;
    return path;
}

}  // namespace modFileSystem
