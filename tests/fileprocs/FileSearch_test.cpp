// File search and listing of modFileSystem, on a small tree made in a fresh temporary folder,
// with a headless list box receiving the hits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fileprocs/modFileSystem.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "support/TempDir.h"
#include "ui/ListBox.h"

namespace fs = std::filesystem;
using namespace modFileSystem;
namespace attr = platform::attr;

namespace {

// The platform's path separator; the tests use it to tell a folder (a name ending in it) from a
// file, and to skip cases meant for the other platform.
const char S = platform::kSep;

// A relative path written with "/" as separator, in the platform's separator.
std::string P(std::string text) {
    // Each '/' is rewritten in place on the copy, so one literal table serves both platforms:
    // "sub/deep/alpha.txt" becomes "sub\deep\alpha.txt" where the separator is a backslash.
    for (char& c : text) {
        if (c == '/') c = S;
    }
    return text;
}

// The test tree, relative to the root (folders end in the separator), and the number of bytes
// of each file. Hidden items are dot-names (hidden on POSIX) that also get the hidden attribute
// (hidden on Windows); read-only items get the read-only attribute.
struct TreeFile {
    // Relative to the root, with "/" as separator, as P converts it.
    const char* path;
    // The number of 'x' bytes written, which is also the size the searches see.
    size_t size;
    uint32_t attributes;
};
// Eight files at three depths; their sizes 0, 5, 10, 20, 30, 50, 100 and 1000 all differ, so each
// size bound in the filter table selects a set known in advance.
const TreeFile kFiles[] = {
    {"alpha.txt", 10, attr::kArchive},
    {"Beta.TXT", 100, attr::kArchive},
    {".hid.txt", 5, attr::kArchive | attr::kHidden},
    {"ro.dat", 20, attr::kArchive | attr::kReadOnly},
    {".hidro.dat", 30, attr::kArchive | attr::kHidden | attr::kReadOnly},
    {"sub/gamma.txt", 1000, attr::kArchive},
    {"sub/deep/alpha.txt", 0, attr::kArchive},
    {"zed/beta.txt", 50, attr::kArchive},
};
const char* const kFolders[] = {"sub/", "sub/deep/", "zed/"};
// Eight files plus three folders: the number of entries a walk over the whole tree examines, as
// ScanCount counts them.
constexpr int kTreeItems = 11;

// Each test gets its own temporary folder from tmp_, whose path plus one separator is root_, and a
// list box without a window that receives the hits.
class FileSearchTest : public ::testing::Test {
  protected:
    // StopScan is shared state of modFileSystem; clearing it here keeps a stop requested in one
    // test from cutting short the next test's search.
    void SetUp() override {
        root_ = tmp_.Path() + S;
        list_ = ui::MakeWindowlessListBox();
        StopScan = false;
    }
    // Removing the DoEvents hook keeps a stop handler installed by one test from running inside
    // another test's search.
    void TearDown() override {
        StopScan = false;
        platform::SetDoEventsHook(nullptr);
    }
    // Folders are made first because the ofstream below does not create missing folders.
    void MakeTree() {
        for (const char* folder : kFolders) fs::create_directories(root_ + P(folder));
        for (const TreeFile& f : kFiles) {
            const std::string path = root_ + P(f.path);
            // The temporary stream closes at the end of this statement, so the file holds all its
            // bytes before its attributes change, read-only among them.
            std::ofstream(path, std::ios::binary) << std::string(f.size, 'x');
            platform::SetAttributes(path, f.attributes);
        }
    }
    // FullPaths relative to the root, in the given order.
    std::vector<std::string> Relative(const std::vector<FileListItem>& items) const {
        std::vector<std::string> out;
        for (const FileListItem& item : items) {
            EXPECT_EQ(item.FullPath.compare(0, root_.size(), root_), 0) << item.FullPath;
            out.push_back(item.FullPath.substr(root_.size()));
        }
        return out;
    }
    // Compares walks whose order the test does not fix; duplicates collapse here, so callers that
    // need them also compare sizes.
    static std::set<std::string> AsSet(const std::vector<std::string>& v) {
        return std::set<std::string>(v.begin(), v.end());
    }

    qvtest::TempDir tmp_;
    std::string root_;
    std::unique_ptr<ui::ListBox> list_;
};

// The folder part of a relative path ("" at the top).
std::string ParentOf(const std::string& rel) {
    const std::string trimmed =
        (!rel.empty() && rel.back() == S) ? rel.substr(0, rel.size() - 1) : rel;
    const size_t cut = trimmed.rfind(S);
    return cut == std::string::npos ? std::string() : trimmed.substr(0, cut + 1);
}

// Counts separators, leaving out a folder's trailing one: "alpha.txt" and "sub/" are 0,
// "sub/deep/alpha.txt" is 2; rel must not be empty, since back() is read.
size_t Depth(const std::string& rel) {
    return static_cast<size_t>(std::count(rel.begin(), rel.end() - (rel.back() == S ? 1 : 0), S));
}

// Depth-first as the walks define it: a folder's own item comes before everything inside it;
// everything inside a folder forms one contiguous run, which starts with the folder's own
// entries and continues with the subtree of each subfolder in turn.
void ExpectDepthFirst(const std::vector<std::string>& rel) {
    // The root, written as "", counts as a folder, so the whole list is checked as its contents
    // too.
    std::vector<std::string> folders = {""};
    for (const std::string& r : rel) {
        if (r.back() == S) folders.push_back(r);
    }
    for (const std::string& folder : folders) {
        std::vector<size_t> inside;
        for (size_t i = 0; i < rel.size(); ++i) {
            // Everything below folder, by prefix; with folder "" every entry matches.
            if (rel[i] != folder && rel[i].compare(0, folder.size(), folder) == 0)
                inside.push_back(i);
        }
        if (inside.empty()) continue;
        // A run is contiguous when last minus first plus one equals its count: indices 3, 4, 5
        // give 3.
        EXPECT_EQ(inside.back() - inside.front() + 1, inside.size()) << "contents of " << folder;
        if (!folder.empty()) {
            // Where the folder's own entry sits; each of its contents must come after it.
            const size_t own =
                static_cast<size_t>(std::find(rel.begin(), rel.end(), folder) - rel.begin());
            EXPECT_LT(own, inside.front()) << folder;
        }
        // Its direct entries first, then the deeper ones.
        bool deeper = false;
        // Once a deeper item has been seen, a later direct entry of this folder is a failure.
        for (size_t i : inside) {
            const bool direct = ParentOf(rel[i]) == folder;
            if (!direct) deeper = true;
            EXPECT_FALSE(direct && deeper) << rel[i] << " after deeper items of " << folder;
        }
    }
}

// One call of SearchFiles per row; the fields follow the order of its parameters, and expected
// holds the hits relative to the root.
struct FilterCase {
    const char* label;
    std::string find;
    // In SearchFiles a maxSize of -1 leaves no upper bound, as the rows show; FindFiles below
    // takes -1 literally.
    int32_t minSize, maxSize;
    bool noFolders, noFiles, readOnlyOnly, archiveOnly, hiddenOnly, systemOnly, matchCase;
    std::set<std::string> expected;  // relative, "/" as separator
};

TEST_F(FileSearchTest, SearchFilesFilterTable) {
    MakeTree();
    const std::set<std::string> allFiles = {
        "alpha.txt",  "Beta.TXT",      ".hid.txt",           "ro.dat",
        ".hidro.dat", "sub/gamma.txt", "sub/deep/alpha.txt", "zed/beta.txt"};
    const std::set<std::string> folders = {"sub/", "sub/deep/", "zed/"};
    std::set<std::string> everything = allFiles;
    everything.insert(folders.begin(), folders.end());

    // Worked rows: "10 to 30 inclusive" keeps sizes 10, 20 and 30; folders count as size 0, so
    // "size 0 only" gives the three folders and the empty sub/deep/alpha.txt, and any positive
    // minimum drops them; a folder's name ends in the separator, so finding the separator lists
    // only folders.
    const FilterCase cases[] = {
        {"everything", "", 0, -1, false, false, false, false, false, false, false, everything},
        {"min 50, no upper bound",
         "",
         50,
         -1,
         false,
         false,
         false,
         false,
         false,
         false,
         false,
         {"Beta.TXT", "sub/gamma.txt", "zed/beta.txt"}},
        {"10 to 30 inclusive",
         "",
         10,
         30,
         false,
         false,
         false,
         false,
         false,
         false,
         false,
         {"alpha.txt", "ro.dat", ".hidro.dat"}},
        {"size 0 only",
         "",
         0,
         0,
         false,
         false,
         false,
         false,
         false,
         false,
         false,
         {"sub/", "sub/deep/", "zed/", "sub/deep/alpha.txt"}},
        {"positive min leaves folders out",
         "",
         1,
         -1,
         false,
         false,
         false,
         false,
         false,
         false,
         false,
         {"alpha.txt", "Beta.TXT", ".hid.txt", "ro.dat", ".hidro.dat", "sub/gamma.txt",
          "zed/beta.txt"}},
        {"no folders", "", 0, -1, true, false, false, false, false, false, false, allFiles},
        {"no files", "", 0, -1, false, true, false, false, false, false, false, folders},
        {"neither", "", 0, -1, true, true, false, false, false, false, false, {}},
        {"read-only only",
         "",
         0,
         -1,
         false,
         false,
         true,
         false,
         false,
         false,
         false,
         {"ro.dat", ".hidro.dat"}},
        {"hidden only",
         "",
         0,
         -1,
         false,
         false,
         false,
         false,
         true,
         false,
         false,
         {".hid.txt", ".hidro.dat"}},
        {"read-only and hidden",
         "",
         0,
         -1,
         false,
         false,
         true,
         false,
         true,
         false,
         false,
         {".hidro.dat"}},
        {"archive only", "", 0, -1, false, false, false, true, false, false, false, allFiles},
        {"system only", "", 0, -1, false, false, false, false, false, true, false, {}},
        {"contained, case ignored",
         "beta",
         0,
         -1,
         false,
         false,
         false,
         false,
         false,
         false,
         false,
         {"Beta.TXT", "zed/beta.txt"}},
        {"contained, case matched",
         "beta",
         0,
         -1,
         false,
         false,
         false,
         false,
         false,
         false,
         true,
         {"zed/beta.txt"}},
        {"upper-case find, case ignored",
         "ALPHA",
         0,
         -1,
         false,
         false,
         false,
         false,
         false,
         false,
         false,
         {"alpha.txt", "sub/deep/alpha.txt"}},
        {"separator finds the folders", std::string(1, S), 0, -1, false, false, false, false, false,
         false, false, folders},
        {"name and filter together",
         "a",
         0,
         -1,
         true,
         false,
         true,
         false,
         false,
         false,
         false,
         {"ro.dat", ".hidro.dat"}},
        {"no hits",
         "nothing-like-this",
         0,
         -1,
         false,
         false,
         false,
         false,
         false,
         false,
         false,
         {}},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A stale line, so the checks below show that SearchFiles clears the list box before
        // listing hits.
        list_->AddItem("left over from before");
        // SearchFiles takes the folder by reference and appends the missing separator, which the
        // next check confirms.
        std::string folder = root_.substr(0, root_.size() - 1);  // without the separator
        const auto hits =
            SearchFiles(*list_, folder, c.find, c.minSize, c.maxSize, c.noFolders, c.noFiles,
                        c.readOnlyOnly, c.archiveOnly, c.hiddenOnly, c.systemOnly, c.matchCase);
        EXPECT_EQ(folder, root_);  // the caller's text got its separator
        std::set<std::string> expected;
        for (const std::string& e : c.expected) expected.insert(P(e));
        const auto rel = Relative(hits);
        EXPECT_EQ(AsSet(rel), expected);
        // Sizes are compared as well as sets, so a hit listed twice fails.
        EXPECT_EQ(rel.size(), expected.size());
        // The list box was cleared and shows every hit's FullPath, in the order found.
        ASSERT_EQ(list_->ListCount(), static_cast<int>(hits.size()));
        for (size_t i = 0; i < hits.size(); ++i) {
            EXPECT_EQ(list_->List(static_cast<int>(i)), hits[i].FullPath);
        }
        // MatchCount and ScanCount are shared counters left by the last search: matches equal
        // hits, while ScanCount is 11 for every row.
        EXPECT_EQ(MatchCount, static_cast<int32_t>(hits.size()));
        EXPECT_EQ(ScanCount, kTreeItems);  // the walk covers the whole tree whatever passes
    }
}

TEST_F(FileSearchTest, SearchFilesFindsDepthFirstWithFolderBeforeItsContents) {
    MakeTree();
    std::string folder = root_;
    const auto rel = Relative(
        SearchFiles(*list_, folder, "", 0, -1, false, false, false, false, false, false, false));
    ASSERT_EQ(rel.size(), static_cast<size_t>(kTreeItems));
    // All eleven entries, with each folder before its contents and its direct entries before
    // deeper ones.
    ExpectDepthFirst(rel);
}

TEST_F(FileSearchTest, StopScanEndsTheSearchAndIsClearedAtTheNextStart) {
    MakeTree();
    // A handler running during the yields stops the search once three entries were examined.
    platform::SetDoEventsHook([] {
        // The hook runs during the search's yields, after ScanCount has counted the entries
        // examined so far.
        if (ScanCount >= 3) StopScan = true;
    });
    std::string folder = root_;
    auto hits =
        SearchFiles(*list_, folder, "", 0, -1, false, false, false, false, false, false, false);
    EXPECT_EQ(ScanCount, 3);
    EXPECT_EQ(hits.size(), 3u);
    EXPECT_EQ(list_->ListCount(), 3);
    // The root's direct entries are examined before any folder is entered, so the three hits all
    // lie at depth 0.
    for (const FileListItem& hit : hits) EXPECT_EQ(Depth(hit.FullPath.substr(root_.size())), 0u);
    // The flag stays set after the search returns; only the next SearchFiles clears it.
    EXPECT_TRUE(StopScan);

    // Stopped after the last top-level entry, the search enters none of the folders it found.
    platform::SetDoEventsHook([] {
        if (ScanCount >= 7) StopScan = true;
    });
    hits = SearchFiles(*list_, folder, "", 0, -1, false, false, false, false, false, false, false);
    // The root holds seven direct entries, so ScanCount stopping at 7 means no entry inside sub/
    // or zed/ was examined.
    EXPECT_EQ(ScanCount, 7);
    EXPECT_EQ(hits.size(), 7u);

    // Without the handler, a search that starts with StopScan set clears it and covers the tree.
    platform::SetDoEventsHook(nullptr);
    hits = SearchFiles(*list_, folder, "", 0, -1, false, false, false, false, false, false, false);
    EXPECT_FALSE(StopScan);
    EXPECT_EQ(hits.size(), static_cast<size_t>(kTreeItems));
}

TEST_F(FileSearchTest, SearchFolderExactNameAndRecursion) {
    MakeTree();
    // Let every attribute and size through; folders and files come from ResetSearchFilter.
    IncludeFolders = IncludeFiles = false;
    IncludeNotReadOnly = IncludeNotArchive = IncludeNotHidden = IncludeNotSystem = true;
    SearchMinSize = 0;
    SearchMaxSize = INT32_MAX;
    // With this mode the contained find "ALPHA" reaches lower-case names, while the exact find
    // "ALPHA.TXT" still finds none.
    NameCompareMode = 1;
    // Turns both include flags on and, as the checks show, leaves IncludeNotHidden as it was.
    ResetSearchFilter();
    EXPECT_TRUE(IncludeFolders);
    EXPECT_TRUE(IncludeFiles);
    EXPECT_TRUE(IncludeNotHidden);  // kept

    struct Case {
        std::string find;
        bool exact, recursive;
        std::set<std::string> expected;
    };
    // The last row, not recursive with an empty find, gives only the root's seven direct entries:
    // sub/ and zed/ are listed but not entered.
    const Case cases[] = {
        {"alpha.txt", true, true, {"alpha.txt", "sub/deep/alpha.txt"}},
        {"ALPHA.TXT", true, true, {}},  // exact names match case whatever the mode says
        {"alpha", true, true, {}},      // exact, not contained
        {"sub", true, true, {}},        // a folder's Name carries its separator
        {P("sub/"), true, true, {"sub/"}},
        {"ALPHA", false, true, {"alpha.txt", "sub/deep/alpha.txt"}},
        {"",
         false,
         false,
         {"alpha.txt", "Beta.TXT", ".hid.txt", "ro.dat", ".hidro.dat", "sub/", "zed/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.find + (c.exact ? " exact" : " contained"));
        std::vector<FileListItem> results;  // grows from nothing
        int32_t count = 0;
        list_->Clear();
        // SearchFolder takes the raw handle, writes results from slot count onward and advances
        // count; results may end with spare slots, so only the first count are kept.
        SearchFolder(list_->hWnd(), root_, c.find, count, c.recursive, results, c.exact);
        ASSERT_LE(static_cast<size_t>(count), results.size());
        results.resize(static_cast<size_t>(count));
        std::set<std::string> expected;
        for (const std::string& e : c.expected) expected.insert(P(e));
        EXPECT_EQ(AsSet(Relative(results)), expected);
        // Every hit also reached the list box through the handle.
        EXPECT_EQ(list_->ListCount(), count);
    }
}

TEST_F(FileSearchTest, LinksToFoldersAreListedButNotEntered) {
    if (S == '\\') GTEST_SKIP() << "symbolic links need a privilege on Windows";
    MakeTree();
    // zed/tosub points at sub, which holds gamma.txt, deep/ and deep/alpha.txt.
    fs::create_directory_symlink(fs::path(root_ + "sub"), fs::path(root_ + P("zed/tosub")));
    const std::string link = P("zed/tosub/");

    std::string folder = root_;
    auto rel = Relative(
        SearchFiles(*list_, folder, "", 0, -1, false, false, false, false, false, false, false));
    // The link adds one entry, twelve in all; were it entered, sub's three entries would appear a
    // second time beneath it.
    EXPECT_EQ(rel.size(), static_cast<size_t>(kTreeItems + 1));
    EXPECT_EQ(std::count(rel.begin(), rel.end(), link), 1);

    // FindFiles, like SearchFiles, lists the link once and does not walk through it.
    rel = Relative(FindFiles(folder, "", 0, 0, INT32_MAX));
    EXPECT_EQ(rel.size(), static_cast<size_t>(kTreeItems + 1));
    EXPECT_EQ(std::count(rel.begin(), rel.end(), link), 1);

    std::vector<FileListItem> tree;
    int32_t count = 0;
    // AppendFolderTree counts the link as one entry as well.
    AppendFolderTree(root_, count, tree);
    EXPECT_EQ(count, kTreeItems + 1);
}

TEST_F(FileSearchTest, SearchOfMissingFolderIsEmpty) {
    std::string folder = root_ + "missing";
    const auto hits =
        SearchFiles(*list_, folder, "", 0, -1, false, false, false, false, false, false, false);
    EXPECT_TRUE(hits.empty());
    EXPECT_EQ(list_->ListCount(), 0);
    EXPECT_EQ(MatchCount, 0);
    // Both counters are reset to zero even when the folder cannot be read.
    EXPECT_EQ(ScanCount, 0);
}

TEST_F(FileSearchTest, FindFilesIsBreadthFirstAndSortsByFullPath) {
    MakeTree();
    std::string folder = root_.substr(0, root_.size() - 1);
    // The second number 0 keeps the walk's order; FindFiles also appends the missing separator to
    // folder.
    auto hits = FindFiles(folder, "", 0, 0, INT32_MAX);
    EXPECT_EQ(folder, root_);
    EXPECT_EQ(ScanCount, kTreeItems);
    auto rel = Relative(hits);
    ASSERT_EQ(rel.size(), static_cast<size_t>(kTreeItems));
    // Breadth-first: a deeper path never precedes a shallower one, so zed/ at depth 0 comes before
    // sub/deep/ at depth 1.
    for (size_t i = 1; i < rel.size(); ++i) {
        EXPECT_LE(Depth(rel[i - 1]), Depth(rel[i])) << rel[i - 1] << " before " << rel[i];
    }

    // Sorted ascending by FullPath, case ignored.
    hits = FindFiles(folder, "", 1, 0, INT32_MAX);
    // The dot-names come first, "Beta.TXT" falls between "alpha.txt" and "ro.dat" because case is
    // ignored, and "sub/" precedes "sub/deep/" as its prefix.
    std::vector<std::string> expected = {
        ".hid.txt",  ".hidro.dat",         "alpha.txt",     "Beta.TXT", "ro.dat",      "sub/",
        "sub/deep/", "sub/deep/alpha.txt", "sub/gamma.txt", "zed/",     "zed/beta.txt"};
    for (std::string& e : expected) e = P(e);
    EXPECT_EQ(Relative(hits), expected);

    // The name part ignores case; the size bounds are inclusive.
    hits = FindFiles(folder, "BETA", 1, 50, 100);
    // Sizes 50 to 100 inclusive: zed/beta.txt at 50 and Beta.TXT at 100 both pass.
    EXPECT_EQ(Relative(hits), (std::vector<std::string>{"Beta.TXT", P("zed/beta.txt")}));
    hits = FindFiles(folder, "", 0, 51, 1000);
    // Sizes 51 to 1000: 100 and 1000 pass, while zed/beta.txt at 50 falls one short.
    EXPECT_EQ(Relative(hits), (std::vector<std::string>{"Beta.TXT", P("sub/gamma.txt")}));

    // MaxSize -1 is taken literally: nothing has a size of at most -1.
    EXPECT_TRUE(FindFiles(folder, "", 0, 0, -1).empty());
}

// Name copies the path, so a test can see that sorting moved whole items and not just paths.
FileListItem ItemWithPath(const std::string& path) {
    FileListItem item;
    item.FullPath = path;
    item.Name = path;
    return item;
}

std::string Lower(std::string s) {
    // The cast to unsigned char comes first, since std::tolower on a negative char value is
    // undefined.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

TEST(SortFileList, BothOrdersIgnoringCase) {
    // A fixed seed makes the same 200 names on every run.
    std::mt19937 rng(12345);
    // Case pairs plus '.' and '_' with lengths 1 to 4 give many names that differ only in case,
    // and duplicates.
    const char letters[] = "aAbBcC._";
    std::vector<FileListItem> items;
    for (int i = 0; i < 200; ++i) {
        std::string path;
        const int len = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < len; ++k) path += letters[rng() % 8];
        items.push_back(ItemWithPath(path));
    }
    std::vector<std::string> keys;
    for (const auto& item : items) keys.push_back(Lower(item.FullPath));
    // Names equal but for case compare equal, so only the lowered sequence is checked, not the
    // order within such ties.
    std::sort(keys.begin(), keys.end());

    auto ascending = items;
    // Order -1 sorts ascending over the inclusive range 0 to size minus 1; order 1 sorts
    // descending.
    SortFileList(ascending, 0, static_cast<int32_t>(ascending.size()) - 1, -1);
    std::vector<std::string> got;
    for (const auto& item : ascending) got.push_back(Lower(item.FullPath));
    EXPECT_EQ(got, keys);
    // Whole items move, not just their paths.
    for (const auto& item : ascending) EXPECT_EQ(item.Name, item.FullPath);

    auto descending = items;
    SortFileList(descending, 0, static_cast<int32_t>(descending.size()) - 1, 1);
    got.clear();
    for (const auto& item : descending) got.push_back(Lower(item.FullPath));
    EXPECT_EQ(got, std::vector<std::string>(keys.rbegin(), keys.rend()));
}

// POSIX: names are UTF-8; letters Windows-1252 has fold and keep their Windows-1252 order (the
// euro sign, 0x80 there, before the accented letters); other characters come after them.
TEST(SortFileList, Utf8NamesInTheWindows1252OrderIgnoringCase) {
    if (platform::kSep == '\\') GTEST_SKIP() << "Windows sorts in the user's locale";
    std::vector<FileListItem> items;
    for (const char* path :
         {"\xD0\x9A", "\xC3\x89T\xC3\x89", "zeta", "\xE2\x82\xAC", "ABC", "\xC3\xA0 la"})
        items.push_back(ItemWithPath(path));
    SortFileList(items, 0, static_cast<int32_t>(items.size()) - 1, -1);
    std::vector<std::string> got;
    for (const auto& item : items) got.push_back(item.FullPath);
    EXPECT_EQ(got, (std::vector<std::string>{"ABC", "zeta", "\xE2\x82\xAC", "\xC3\xA0 la",
                                             "\xC3\x89T\xC3\x89", "\xD0\x9A"}));
}

// Windows: the user's locale (the tests' Wine runs in English): an accented letter sorts with
// its base letter, not after "z" as its Windows-1252 byte would; case is ignored.
TEST(SortFileList, WindowsSortsInTheUsersLocaleIgnoringCase) {
    if (platform::kSep == '/') GTEST_SKIP() << "POSIX sorts in one order everywhere";
    std::vector<FileListItem> items;
    for (const char* path : {"zeta", "\xC3\x89T\xC3\x89", "Eagle", "fig", "\xC3\xA0m"})
        items.push_back(ItemWithPath(path));
    SortFileList(items, 0, static_cast<int32_t>(items.size()) - 1, -1);
    std::vector<std::string> got;
    for (const auto& item : items) got.push_back(item.FullPath);
    EXPECT_EQ(got,
              (std::vector<std::string>{"\xC3\xA0m", "Eagle", "\xC3\x89T\xC3\x89", "fig", "zeta"}));
}

TEST(SortFileList, SortsOnlyTheGivenRangeAndChecksIt) {
    std::vector<FileListItem> items;
    for (const char* p : {"z", "d", "C", "b", "A", "y"}) items.push_back(ItemWithPath(p));
    // Only positions 1 to 4, "d", "C", "b", "A", are sorted, case ignored, into "A", "b", "C",
    // "d"; "z" and "y" at the ends stay.
    SortFileList(items, 1, 4, -1);
    std::vector<std::string> got;
    for (const auto& item : items) got.push_back(item.FullPath);
    EXPECT_EQ(got, (std::vector<std::string>{"z", "A", "b", "C", "d", "y"}));

    SortFileList(items, 3, 3, 1);  // one item: nothing to do
    SortFileList(items, 4, 2, 1);  // empty range
    try {
        // End index 6 is one past the last of six items.
        SortFileList(items, 0, 6, -1);
        ADD_FAILURE() << "a range past the end must raise";
    } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.Number(), platform::err::kSubscriptOutOfRange);
    }
    try {
        SortFileList(items, 0, 5, 0);
        ADD_FAILURE() << "Order 0 must raise";
    } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.Number(), platform::err::kInvalidProcedureCall);
    }
}

TEST_F(FileSearchTest, ListingsFlatAndDepthFirst) {
    MakeTree();
    // A stale value shows ListFolderItems resets the counter and counts only the root's seven
    // direct entries.
    ScanCount = 99;
    auto items = ListFolderItems(root_);
    EXPECT_EQ(ScanCount, 7);
    EXPECT_EQ(AsSet(Relative(items)),
              (std::set<std::string>{"alpha.txt", "Beta.TXT", ".hid.txt", "ro.dat", ".hidro.dat",
                                     P("sub/"), P("zed/")}));
    for (const auto& item : items) {
        // Each item keeps the folder it was listed from, separator included.
        EXPECT_EQ(item.Folder, root_);
        if (item.Name == P("sub/")) {
            // A folder has size 0 and carries the directory attribute.
            EXPECT_EQ(item.Size, 0);
            EXPECT_TRUE(item.Attributes & attr::kDirectory);
        }
        if (item.Name == "Beta.TXT") {
            EXPECT_EQ(item.Size, 100);
        }
    }

    // AppendFolderTree appends after what the list holds, depth-first.
    std::vector<FileListItem> tree(1);
    tree[0].Name = "kept";
    int32_t count = 1;
    // count 1 marks where appending starts; eleven items are added after slot 0, which is left as
    // it was.
    AppendFolderTree(root_, count, tree);
    ASSERT_EQ(count, 1 + kTreeItems);
    EXPECT_EQ(tree[0].Name, "kept");
    tree.erase(tree.begin());
    // Dropping the kept slot and any spare ones leaves exactly the eleven appended items.
    tree.resize(static_cast<size_t>(kTreeItems));
    const auto rel = Relative(tree);
    // The set's size shows no entry was appended twice.
    EXPECT_EQ(AsSet(rel).size(), static_cast<size_t>(kTreeItems));
    ExpectDepthFirst(rel);

    // Empty and missing folders list nothing.
    fs::create_directories(root_ + "empty");
    // An empty folder and a missing one both give an empty list.
    EXPECT_TRUE(ListFolderItems(root_ + "empty" + S).empty());
    EXPECT_TRUE(ListFolderItems(root_ + "missing" + S).empty());
}

TEST_F(FileSearchTest, AddFileListItemReadsThePathAndPassesOverFailures) {
    MakeTree();
    // Slot 1 gets odd values so a failed lookup can be seen to leave them.
    std::vector<FileListItem> items(2);
    items[1].Attributes = 99;
    items[1].Size = 7;
    int32_t count = 0;
    // Each call fills slot count and advances count, even for a missing file, as count reaching 3
    // shows.
    AddFileListItem(items, count, "Beta.TXT", root_);
    AddFileListItem(items, count, "missing.txt", root_);  // keeps the slot's old values
    AddFileListItem(items, count, "sub", root_);          // beyond the upper bound: grows
    ASSERT_EQ(count, 3);
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items[0].Name, "Beta.TXT");
    EXPECT_EQ(items[0].Folder, root_);
    EXPECT_EQ(items[0].Size, 100);
    EXPECT_TRUE(items[0].Attributes & attr::kArchive);
    EXPECT_FALSE(items[0].Attributes & attr::kDirectory);
    // Name, Folder, size and attributes are filled, but FullPath stays empty.
    EXPECT_EQ(items[0].FullPath, "");
    EXPECT_EQ(items[1].Name, "missing.txt");
    EXPECT_EQ(items[1].Attributes, 99u);
    EXPECT_EQ(items[1].Size, 7);
    EXPECT_TRUE(items[2].Attributes & attr::kDirectory);
    // A folder again reports size 0.
    EXPECT_EQ(items[2].Size, 0);
}

TEST_F(FileSearchTest, FileAndSubfolderNames) {
    MakeTree();
    const auto asSet = [](const std::vector<std::string>& v) {
        return std::set<std::string>(v.begin(), v.end());
    };
    // Plain, visible files only.
    EXPECT_EQ(asSet(GetFileNames(root_)),
              (std::set<std::string>{"alpha.txt", "Beta.TXT", "ro.dat"}));
    // A pattern after the folder narrows the plain files to those ending in ".txt".
    EXPECT_EQ(asSet(GetFileNames(root_ + "*.txt")),
              (std::set<std::string>{"alpha.txt", "Beta.TXT"}));
    // Subfolder names come without the trailing separator.
    EXPECT_EQ(asSet(GetSubfolderNames(root_)), (std::set<std::string>{"sub", "zed"}));
    fs::create_directories(root_ + "empty");
    EXPECT_TRUE(GetFileNames(root_ + "empty" + S).empty());
    EXPECT_TRUE(GetSubfolderNames(root_ + "empty" + S).empty());
    // Without its trailing separator the attribute test of Folder & name fails.
    try {
        GetSubfolderNames(root_ + "sub");
        ADD_FAILURE() << "a folder without its separator must raise";
    } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.Number(), platform::err::kFileNotFound);
    }
}

TEST_F(FileSearchTest, ListBoxProcedures) {
    list_->AddItem("old");
    std::vector<FileListItem> items(2);
    items[0].Folder = P("/a/");
    items[0].Name = "one.txt";
    items[1].Folder = P("/b/");
    items[1].Name = P("two/");
    // FillListBox clears the stale line and shows Folder followed by Name for each item.
    FillListBox(*list_, items);
    ASSERT_EQ(list_->ListCount(), 2);
    EXPECT_EQ(list_->List(0), P("/a/one.txt"));
    EXPECT_EQ(list_->List(1), P("/b/two/"));
    EXPECT_EQ(ui::LockedWindow(), 0);  // unlocked again

    AddStringToListBox(*list_, "three");
    // Adding through the raw handle lands at the end, after the line added through the object.
    AddStringByHandle(list_->hWnd(), "four");
    ASSERT_EQ(list_->ListCount(), 4);
    EXPECT_EQ(list_->List(3), "four");

    EXPECT_NE(SetListBoxExtent(*list_, 321), -1);  // LB_ERR only for a handle without a list box
    EXPECT_EQ(list_->HorizontalExtent(), 321);
}

}  // namespace
