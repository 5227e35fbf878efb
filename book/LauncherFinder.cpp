/*
 * Turns a target platform into the launcher or opener file name, and searches for the launcher.
 * LauncherPlaces builds the two candidate paths from the program folder; FindLauncher checks them
 * in order and returns the first that is not a folder, listing each earlier place in Looked.
 */
#include "book/LauncherFinder.h"

#include <cstdint>

#include "book/Refusal.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"

namespace book {

std::string LauncherFileName(const std::string& target) {
    if (target == "linux") return "quorvelin-launcher";
    if (target == "windows") return "quorvelin-launcher.exe";
    // An empty target is chosen by the platform's path separator: a backslash means windows,
    // anything else linux.
    if (target.empty()) return LauncherFileName(platform::kSep == '\\' ? "windows" : "linux");
    throw Refusal(target, "unknown target (linux or windows)");
}

std::string OpenerFileName(const std::string& target) {
    if (target == "linux") return "quorvelin-opener";
    if (target == "windows") return "quorvelin-opener.exe";
    if (target.empty()) return OpenerFileName(platform::kSep == '\\' ? "windows" : "linux");
    throw Refusal(target, "no opener for this platform (linux or windows)");
}

std::vector<std::string> LauncherPlaces(const std::string& programFolder,
                                        const std::string& fileName) {
    const std::string sep = platform::kSepStr;
    std::string folder = programFolder;
    while (folder.size() > 1 && folder.back() == platform::kSep) folder.pop_back();
    // The installation's root is the program folder's parent ("/usr" for "/usr/bin").
    const size_t cut = folder.rfind(platform::kSep);
    // With no separator, or only a leading one ("/bin"), the root becomes "/bin/.."; otherwise
    // "/usr/bin" gives "/usr".
    const std::string root =
        cut == std::string::npos || cut == 0 ? folder + sep + ".." : folder.substr(0, cut);
    return {folder + sep + fileName, root + sep + "share" + sep + "quorvelin" + sep + fileName};
}

LauncherSearch FindLauncher(const std::string& programFolder, const std::string& fileName) {
    LauncherSearch search;
    for (const std::string& place : LauncherPlaces(programFolder, fileName)) {
        uint32_t attributes = 0;
        // A place whose attributes cannot be read, or that is a folder, is recorded as looked at
        // and the next place is tried.
        if (platform::ResumeNext([&] { attributes = platform::GetAttributes(place); }) &&
            !(attributes & platform::attr::kDirectory)) {
            search.Path = place;
            return search;
        }
        search.Looked.push_back(place);
    }
    return search;
}

}  // namespace book
