// Where a launcher image is found: beside the program, then in the installation's
// share/quorvelin; the target picks the file name; a miss names every place looked at.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/ArchiveTestUtil.h"
#include "book/LauncherFinder.h"
#include "book/Refusal.h"
#include "platform/FileSystem.h"

namespace {

namespace fs = std::filesystem;
using qvtest::Sep;

// Builds the installation's share folder from a root; with '/' as the separator, root "/t" gives
// "/t/share/quorvelin".
std::string Share(const std::string& root) {
    return root + Sep() + "share" + Sep() + "quorvelin";
}

// "linux" gives the plain name, "windows" the ".exe" name, an empty target the running platform's
// name (chosen here by platform::kSep), and any other target throws book::Refusal.
TEST(LauncherLookup, FileNameOfEachTarget) {
    EXPECT_EQ(book::LauncherFileName("linux"), "quorvelin-launcher");
    EXPECT_EQ(book::LauncherFileName("windows"), "quorvelin-launcher.exe");
    const std::string own = book::LauncherFileName("");
    EXPECT_EQ(own, platform::kSep == '\\' ? "quorvelin-launcher.exe" : "quorvelin-launcher");
    EXPECT_THROW(book::LauncherFileName("mac"), book::Refusal);
}

TEST(LauncherLookup, PlacesAreBesideThenShareOfTheParent) {
    qvtest::TempDir tmp;
    const std::string bin = tmp.Sub("bin");
    // The folder is passed with a trailing separator; the second place lies under that folder's
    // parent, so bin inside tmp yields tmp's share/quorvelin.
    const std::vector<std::string> places = book::LauncherPlaces(bin + Sep(), "stub");
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0], bin + Sep() + "stub");
    EXPECT_EQ(places[1], Share(tmp.Path()) + Sep() + "stub");
}

// Which file is found, for each arrangement of the two places.
TEST(LauncherLookup, FirstExistingPlaceWins) {
    // besideIsFolder puts a folder at the beside path, which must not count as a launcher, so the
    // search falls through to the shared file or finds nothing.
    struct Case {
        bool beside, shared, besideIsFolder;
        int want;  // 0 beside, 1 shared, -1 not found
    } cases[] = {
        {true, true, false, 0},    {true, false, false, 0}, {false, true, false, 1},
        {false, false, false, -1}, {false, true, true, 1},  {false, false, true, -1},
    };
    for (const Case& c : cases) {
        // A fresh TempDir per case keeps one arrangement's files out of the next.
        qvtest::TempDir tmp;
        const std::string bin = tmp.Sub("bin");
        fs::create_directories(bin);
        fs::create_directories(Share(tmp.Path()));
        const std::string beside = bin + Sep() + "quorvelin-launcher.exe";
        const std::string shared = Share(tmp.Path()) + Sep() + "quorvelin-launcher.exe";
        if (c.beside) qvtest::WriteFileBytes(beside, {1});
        if (c.besideIsFolder) fs::create_directories(beside);
        if (c.shared) qvtest::WriteFileBytes(shared, {2});
        const std::string name = book::LauncherFileName("windows");
        const book::LauncherSearch search = book::FindLauncher(bin, name);
        if (c.want < 0) {
            EXPECT_FALSE(search.Found()) << search.Path;
            // On a miss, Looked lists both candidates in search order, beside first.
            EXPECT_EQ(search.Looked, (std::vector<std::string>{beside, shared}));
        } else {
            // When both files exist the beside one wins, since it is looked at first.
            EXPECT_EQ(search.Path, c.want == 0 ? beside : shared);
        }
    }
}

}  // namespace
