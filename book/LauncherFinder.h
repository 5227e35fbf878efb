// Where the packer finds a launcher image it is not given: beside the program that packs, then in
// share/quorvelin of the installation that program belongs to.
#pragma once

#include <string>
#include <vector>

namespace book {

// The launcher image's file name for a target: "linux" gives "quorvelin-launcher", "windows"
// "quorvelin-launcher.exe", "" the one of the platform this program runs on. Raises Refusal
// (book/Refusal.h) for any other target.
std::string LauncherFileName(const std::string& target);

// Our own viewer that opens a book's page with the reader's default program: "linux" gives
// "quorvelin-opener", "windows" "quorvelin-opener.exe", "" the one of this platform. Raises Refusal
// for any other platform. It is found in the same places as the launcher.
std::string OpenerFileName(const std::string& target);

// The places looked at, in order: beside the program (programFolder), then share/quorvelin of
// the installation (<folder>/../share/quorvelin, the layout of an installed bin/).
std::vector<std::string> LauncherPlaces(const std::string& programFolder,
                                        const std::string& fileName);

struct LauncherSearch {
    std::string Path;                 // the first place that is a file; "" when none is
    std::vector<std::string> Looked;  // every place looked at, in order
    bool Found() const { return !Path.empty(); }
};

LauncherSearch FindLauncher(const std::string& programFolder, const std::string& fileName);

}  // namespace book
