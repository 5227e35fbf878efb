// Folder listing and tree deletion of modFileSystem, on real folder trees in a fresh temporary
// folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "fileprocs/modFileSystem.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace modFileSystem;

namespace {

// S is the platform's path separator. Every expected path is built with it, so the same tests hold
// on either separator.
const char S = platform::kSep;
// The separator alone decides whether the POSIX-only expectations apply: sorted enumeration and
// symbolic links.
bool IsPosix() {
    return platform::kSep == '/';
}

// Keeps only the Name of each item, in listing order, so a whole listing can be compared in one
// EXPECT_EQ.
std::vector<std::string> Names(const std::vector<FileListItem>& items) {
    std::vector<std::string> names;
    for (const auto& item : items) names.push_back(item.Name);
    return names;
}

// Each test gets a fresh temporary folder through tmp_. StopScan is a shared flag, so it is
// cleared both before and after every test; a test that sets it cannot leave later listings
// returning nothing.
class FolderListingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = tmp_.Path() + S;
        StopScan = false;
    }
    void TearDown() override { StopScan = false; }
    // The stream is opened in binary mode so "hi\n" stays 3 bytes on every platform. The tests
    // compare item sizes against these byte counts.
    void Write(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    // Novel\ holding cover.jpg (5 bytes), readme.txt (3 bytes) and Chapters\one.txt (7 bytes).
    std::string MakeNovel() {
        const std::string novel = root_ + "Novel" + S;
        fs::create_directories(novel + "Chapters");
        Write(novel + "cover.jpg", "JPEG!");
        Write(novel + "readme.txt", "hi\n");
        Write(novel + "Chapters" + S + "one.txt", "chapter");
        return novel;
    }
    // The entries of folder in the order the platform's enumeration yields them.
    std::vector<std::string> EnumerationOrder(const std::string& folder) {
        // Reads the folder with the same platform find calls the listing uses and skips "." and
        // "..". It appends the separator to folders, as FileListItem names do, so expectations
        // follow whatever order the platform yields. If the folder cannot be opened, it returns an
        // empty list.
        std::vector<std::string> names;
        platform::FindData data;
        const platform::FindHandle h = platform::FindFirstFile(folder + "*", data);
        if (h == platform::kInvalidFindHandle) return names;
        do {
            if (data.FileName == "." || data.FileName == "..") continue;
            names.push_back(data.FileName + ((data.FileAttributes & platform::attr::kDirectory)
                                                 ? std::string(1, S)
                                                 : std::string()));
        } while (platform::FindNextFile(h, data));
        platform::FindClose(h);
        return names;
    }
    qvtest::TempDir tmp_;
    std::string root_;  // ends in the separator
};

// Each case fills FindData and passes in an item that already holds stale values, then checks
// every field. Sizes of 2^31 or more clamp to 2147483647: 3000000000 is above the int32 limit, and
// high=1, low=5 is 2^32+5, so both clamp. Folder names gain the separator. A name is cut at its
// first embedded NUL, so "Dir\0junk" becomes "Dir" plus the separator. Attributes pass through
// unchanged.
TEST(FolderListingItem, FillFileListItem) {
    // 0x80000000 is 2^31, one past the largest int32, so it is the first size that must clamp.
    const uint32_t big = 0x80000000u;
    const struct {
        uint32_t high, low, attributes;
        std::string name;
        int32_t size;
        std::string itemName;
    } cases[] = {
        {0, 5, platform::attr::kArchive, "cover.jpg", 5, "cover.jpg"},
        {0, 0x7FFFFFFFu, platform::attr::kArchive, "max.bin", 2147483647, "max.bin"},
        // 2^31 bytes and more do not fit: the size holds the largest value, never a wrong small
        // one.
        {0, big, platform::attr::kArchive, "two.gib", 2147483647, "two.gib"},
        {0, 3000000000u, platform::attr::kArchive, "three.gb", 2147483647, "three.gb"},
        {1, 5, platform::attr::kArchive, "four.gib", 2147483647, "four.gib"},
        {0, 0, platform::attr::kDirectory, "Chapters", 0, std::string("Chapters") + S},
        {0, 0, platform::attr::kDirectory | platform::attr::kHidden, std::string("Dir\0junk", 8), 0,
         std::string("Dir") + S},
        {0, 3, platform::attr::kReadOnly, std::string("ro.txt\0\0\0", 9), 3, "ro.txt"},
    };
    // The folder already ends in the separator, so FullPath is simply folder plus the item's Name.
    const std::string folder = std::string("C:") + S + "Books" + S;
    for (const auto& c : cases) {
        platform::FindData data;
        data.FileSizeHigh = c.high;
        data.FileSizeLow = c.low;
        data.FileAttributes = c.attributes;
        data.FileName = c.name;
        FileListItem item;
        item.Name = "stale";
        item.Size = 99;
        FillFileListItem(folder, data, item);
        EXPECT_EQ(item.Size, c.size) << c.itemName;
        EXPECT_EQ(item.Attributes, c.attributes) << c.itemName;
        EXPECT_EQ(item.Name, c.itemName);
        EXPECT_EQ(item.Folder, folder);
        EXPECT_EQ(item.FullPath, folder + c.itemName);
    }
}

TEST_F(FolderListingTest, ListFolderOfTheNovel) {
    const std::string novel = MakeNovel();
    // arg is passed by reference. The test checks that ListFolder appends the separator to the
    // caller's own string.
    std::string arg = root_ + "Novel";  // without the separator: ListFolder adds it
    const auto items = ListFolder(arg);
    EXPECT_EQ(arg, novel);
    // Four items: the three entries of Novel plus one.txt from Chapters.
    ASSERT_EQ(items.size(), 4u);

    // The folder's own entries in the order of the enumeration, then the subfolder's.
    std::vector<std::string> expected = EnumerationOrder(novel);
    // one.txt comes after all of Novel's own entries, even after the folder that holds it.
    expected.push_back("one.txt");
    EXPECT_EQ(Names(items), expected);
    if (IsPosix()) {
        // The POSIX enumeration is sorted by name without regard to case.
        EXPECT_EQ(Names(items), (std::vector<std::string>{std::string("Chapters") + S, "cover.jpg",
                                                          "readme.txt", "one.txt"}));
    }
    for (const auto& item : items) {
        if (item.Name == std::string("Chapters") + S) {
            EXPECT_EQ(item.Folder, novel);
            EXPECT_EQ(item.FullPath, novel + "Chapters" + S);
            EXPECT_EQ(item.Size, 0);
            EXPECT_NE(item.Attributes & platform::attr::kDirectory, 0u);
        } else if (item.Name == "one.txt") {
            EXPECT_EQ(item.Folder, novel + "Chapters" + S);
            EXPECT_EQ(item.FullPath, novel + "Chapters" + S + "one.txt");
            EXPECT_EQ(item.Size, 7);
        } else {
            EXPECT_EQ(item.Folder, novel);
            EXPECT_EQ(item.FullPath, novel + item.Name);
            EXPECT_EQ(item.Size, item.Name == "cover.jpg" ? 5 : 3);
            EXPECT_EQ(item.Attributes & platform::attr::kDirectory, 0u);
        }
    }
}

// The hidden flag on .h does not filter it out. Each folder's own entries are listed before any
// subfolder is walked.
TEST_F(FolderListingTest, WalkIsDepthFirstAndHiddenEntriesAreListed) {
    // T\ holds a\ (a1.txt, sub\s.txt), b\b1.txt and .h (hidden).
    const std::string t = root_ + "T" + S;
    fs::create_directories(t + "a" + S + "sub");
    fs::create_directories(t + "b");
    Write(t + "a" + S + "a1.txt", "1");
    Write(t + "a" + S + "sub" + S + "s.txt", "2");
    Write(t + "b" + S + "b1.txt", "3");
    Write(t + ".h", "4");
    platform::SetAttributes(t + ".h", platform::attr::kHidden);

    const auto items = ListFolderTree(t, true);
    std::vector<std::string> paths;
    // The common prefix t is dropped so expectations can be written relative to T.
    for (const auto& item : items) paths.push_back(item.FullPath.substr(t.size()));

    // T's own entries in enumeration order, then the whole of each subfolder in that order: a\ is
    // its own entries followed by sub\s.txt, b\ is b1.txt.
    const std::string a = std::string("a") + S, b = std::string("b") + S;
    std::vector<std::string> expected = EnumerationOrder(t);
    // Three entries: a, b and .h.
    ASSERT_EQ(expected.size(), 3u);
    // The loop iterates over a copy because it appends to expected. Iterating expected itself
    // while push_back reallocates would invalidate the iterators.
    const std::vector<std::string> own = expected;
    // For a, its own entries (a1.txt and sub) come first, then sub's s.txt. The subfolders are
    // taken in T's enumeration order.
    for (const std::string& entry : own) {
        if (entry == a) {
            for (const std::string& name : EnumerationOrder(t + a)) expected.push_back(a + name);
            expected.push_back(a + "sub" + S + "s.txt");
        } else if (entry == b) {
            expected.push_back(b + "b1.txt");
        }
    }
    EXPECT_EQ(paths, expected);
    EXPECT_NE(std::find(paths.begin(), paths.end(), ".h"), paths.end());
    if (IsPosix()) {
        // In the case-insensitive name order, ".h" sorts before "a/".
        EXPECT_EQ(paths, (std::vector<std::string>{".h", "a/", "b/", "a/a1.txt", "a/sub/",
                                                   "a/sub/s.txt", "b/b1.txt"}));
    }
}

TEST_F(FolderListingTest, ScanCountRecurseAndEmptyResults) {
    const std::string novel = MakeNovel();
    // ListFolderTree resets ScanCount to zero before counting, so the preset 100 becomes 4.
    ScanCount = 100;
    auto items = ListFolderTree(root_ + "Novel", true);  // resets, then counts
    EXPECT_EQ(items.size(), 4u);
    EXPECT_EQ(ScanCount, 4);

    std::string arg = novel;
    // ListFolder adds to ScanCount without resetting it (4 + 4 = 8). A false flag still lists
    // Chapters' file.
    items = ListFolder(arg, false);  // adds to what it finds; the flag changes nothing
    EXPECT_EQ(items.size(), 4u);
    EXPECT_EQ(ScanCount, 8);

    // With recursion off, only Novel's own three entries are listed. The reset makes ScanCount 3.
    items = ListFolderTree(novel, false);  // own entries only
    EXPECT_EQ(items.size(), 3u);
    EXPECT_EQ(ScanCount, 3);
    for (const auto& item : items) EXPECT_NE(item.Name, "one.txt");

    fs::create_directory(root_ + "Empty");
    EXPECT_TRUE(ListFolderTree(root_ + "Empty", true).empty());
    std::string empty = root_ + "Empty";
    EXPECT_TRUE(ListFolder(empty).empty());
    // A missing folder yields an empty list, not an error.
    EXPECT_TRUE(ListFolderTree(root_ + "Missing", true).empty());
    std::string missing = root_ + "Missing";
    EXPECT_TRUE(ListFolder(missing).empty());
    // The last ListFolderTree reset the count to zero, and the empty and missing ListFolder calls
    // added nothing.
    EXPECT_EQ(ScanCount, 0);
}

// While StopScan is set, both listings return nothing and neither clears the flag. Only the
// caller's reset lets the next listing find all 4 items.
TEST_F(FolderListingTest, StopScanListsNothingUntilCleared) {
    const std::string novel = MakeNovel();
    StopScan = true;
    EXPECT_TRUE(ListFolderTree(novel, true).empty());
    std::string arg = novel;
    EXPECT_TRUE(ListFolder(arg).empty());
    EXPECT_TRUE(StopScan);
    StopScan = false;
    EXPECT_EQ(ListFolderTree(novel, true).size(), 4u);
}

TEST_F(FolderListingTest, FindEntriesOnMissingFolderAndBadHandle) {
    FileListItem item;
    // A missing folder gives the invalid handle, and FindNextEntry on the invalid handle returns
    // false rather than filling the item.
    EXPECT_EQ(FindFirstEntry(root_ + "Missing" + S, item), platform::kInvalidFindHandle);
    EXPECT_FALSE(FindNextEntry(root_, platform::kInvalidFindHandle, item));

    const std::string novel = MakeNovel();
    const platform::FindHandle h = FindFirstEntry(novel, item);
    ASSERT_NE(h, platform::kInvalidFindHandle);
    // These wrappers do not skip "." and "..". "." is a folder, so it gets the separator like any
    // other folder name.
    EXPECT_EQ(item.Name, std::string(".") + S);  // an ordinary folder opens with "."
    EXPECT_EQ(item.Folder, novel);
    int found = 0;
    while (FindNextEntry(novel, h, item)) ++found;
    platform::FindClose(h);
    EXPECT_EQ(found, 4);  // "..", Chapters\, cover.jpg, readme.txt
}

// A path ending in the separator deletes that folder's tree. Otherwise the path is a file name or
// pattern, and only the plain files it matches are deleted.
TEST_F(FolderListingTest, DeleteFileWildcardAndTree) {
    const std::string d = root_ + "D" + S;
    fs::create_directories(d + "keep.tmp");  // a folder matching the pattern stays
    Write(d + "a.tmp", "a");
    Write(d + "b.TMP", "b");
    Write(d + "c.txt", "c");
    Write(d + "d.txt", "d");

    DeleteFolderTree(d + "c.txt", false);  // one file
    EXPECT_FALSE(fs::exists(d + "c.txt"));
    EXPECT_TRUE(fs::exists(d + "d.txt"));

    // b.TMP is deleted too, so matching ignores case here. The folder keep.tmp matches the pattern
    // but is not removed.
    DeleteFolderTree(d + "*.tmp", false);  // every plain file that matches
    EXPECT_FALSE(fs::exists(d + "a.tmp"));
    EXPECT_FALSE(fs::exists(d + "b.TMP"));
    EXPECT_TRUE(fs::is_directory(d + "keep.tmp"));
    EXPECT_TRUE(fs::exists(d + "d.txt"));

    // Without a trailing separator, "D" is taken as a file name. No such file exists, so the
    // folder stays.
    DeleteFolderTree(root_ + "D", false);  // no separator: a file name, not the folder
    EXPECT_TRUE(fs::is_directory(d));

    const std::string novel = MakeNovel();
    DeleteFolderTree(novel, false);
    EXPECT_FALSE(fs::exists(novel));
    DeleteFolderTree(d, false);
    EXPECT_FALSE(fs::exists(d));

    fs::create_directory(root_ + "Empty");
    DeleteFolderTree(root_ + "Empty" + S, false);
    EXPECT_FALSE(fs::exists(root_ + "Empty"));
    // Removing a child tree leaves the temporary root itself in place.
    EXPECT_TRUE(fs::is_directory(root_));
}

TEST_F(FolderListingTest, DeleteReadOnlyFileOnlyWhenAskedTo) {
    const std::string r = root_ + "R" + S;
    const std::string inner = r + "sub" + S;
    fs::create_directories(inner);
    Write(inner + "ro.txt", "locked");
    Write(r + "plain.txt", "p");
    platform::SetAttributes(inner + "ro.txt", platform::attr::kReadOnly);

    // Without the flag, the read-only file stays. Its folders sub and R are then not empty, so
    // they stay too, while plain.txt is removed.
    DeleteFolderTree(r, false);
    EXPECT_TRUE(fs::exists(inner + "ro.txt"));  // the read-only file and every folder above it stay
    EXPECT_FALSE(fs::exists(r + "plain.txt"));

    // With the flag, the read-only file is deleted, and then every folder above it is.
    DeleteFolderTree(r, true);
    EXPECT_FALSE(fs::exists(r));
}

TEST_F(FolderListingTest, LinksToFoldersAreListedButNeverEnteredOrFollowed) {
    // Links to folders carry both the directory and the reparse-point attributes. The walk does
    // not enter them, which is why the link back to T does not loop forever.
    if (!IsPosix()) GTEST_SKIP() << "symbolic links are made by this test on POSIX only";
    // Outside\ holds two files, one of them read-only; T\ holds a file, a link to Outside\, a link
    // to the read-only file outside, and a link back to T\ itself.
    const std::string outside = root_ + "Outside" + S;
    const std::string t = root_ + "T" + S;
    fs::create_directories(outside);
    fs::create_directories(t);
    Write(outside + "o.txt", "outside");
    Write(outside + "ro.txt", "outside, read-only");
    platform::SetAttributes(outside + "ro.txt", platform::attr::kReadOnly);
    Write(t + "t.txt", "inside");
    fs::create_directory_symlink(root_ + "Outside", t + "out");
    fs::create_symlink(outside + "ro.txt", t + "ro-link.txt");
    fs::create_directory_symlink(root_ + "T", t + "loop");

    const auto items = ListFolderTree(t, true);  // must end despite the loop
    // Each link is listed once under its own name; nothing beneath out or loop appears.
    EXPECT_EQ(Names(items), (std::vector<std::string>{"loop/", "out/", "ro-link.txt", "t.txt"}));
    for (const auto& item : items) {
        if (item.Name == "out/" || item.Name == "loop/") {
            EXPECT_EQ(
                item.Attributes & (platform::attr::kDirectory | platform::attr::kReparsePoint),
                platform::attr::kDirectory | platform::attr::kReparsePoint);
        }
    }

    DeleteFolderTree(t, true);
    // symlink_status checks the link itself rather than its target, which must still exist.
    EXPECT_FALSE(fs::exists(fs::symlink_status(t + "out")));
    EXPECT_FALSE(fs::exists(t));
    // 7 and 18 are the byte counts written above. The outside files keep their full contents after
    // the tree holding links to them is deleted.
    EXPECT_EQ(platform::FileLen(outside + "o.txt"), 7);
    EXPECT_EQ(platform::FileLen(outside + "ro.txt"), 18);
    // The outside file stays read-only: clearing the bit is never done through a link.
    EXPECT_NE(platform::GetAttributes(outside + "ro.txt") & platform::attr::kReadOnly, 0u);
}

TEST_F(FolderListingTest, DeletingALinkGivenAsTheTreeRemovesOnlyTheLink) {
    if (!IsPosix()) GTEST_SKIP() << "symbolic links are made by this test on POSIX only";
    const std::string outside = root_ + "Outside" + S;
    fs::create_directories(outside + "deep");
    Write(outside + "deep" + S + "x.txt", "x");
    fs::create_directory_symlink(root_ + "Outside", root_ + "link");

    // With the trailing separator and the read-only flag set, only the link is removed. The tree
    // it points to, down to deep/x.txt, is left untouched.
    DeleteFolderTree(root_ + "link" + S, true);
    EXPECT_FALSE(fs::exists(fs::symlink_status(root_ + "link")));
    EXPECT_TRUE(fs::exists(outside + "deep" + S + "x.txt"));
}

}  // namespace
