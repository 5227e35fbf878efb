#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/TempDir.h"
#include "platform/Error.h"
#include "platform/Faults.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace platform;
using qvtest::ErrorOf;
using qvtest::ReadFileText;
using qvtest::TempDir;
using qvtest::WriteFileText;

namespace {

std::vector<std::pair<std::string, uint32_t>> Enumerate(const std::string& pattern) {
    std::vector<std::pair<std::string, uint32_t>> out;
    FindData d;
    const FindHandle h = FindFirstFile(pattern, d);
    if (h == kInvalidFindHandle) return out;
    do {
        out.emplace_back(d.FileName, d.FileAttributes);
    } while (FindNextFile(h, d));
    FindClose(h);
    return out;
}

std::vector<std::string> Names(const std::vector<std::pair<std::string, uint32_t>>& v) {
    std::vector<std::string> out;
    for (const auto& e : v) out.push_back(e.first);
    return out;
}

}  // namespace

TEST(FindFunctions, EnumerationOrderSizesAndAttributes) {
    TempDir tmp;
    WriteFileText(tmp.Sub("beta.txt"), "12345");
    WriteFileText(tmp.Sub("Alpha.txt"), "1");
    WriteFileText(tmp.Sub("alpha2.txt"), "");
    WriteFileText(tmp.Sub("_under"), "");
    MakeDir(tmp.Sub("Zed"));
    MakeDir(tmp.Sub("gamma"));
#ifdef _WIN32
    WriteFileText(tmp.Sub("hidden.txt"), "");
    SetAttributes(tmp.Sub("hidden.txt"), attr::kHidden);
    const std::vector<std::string> expected = {
        ".", "..", "_under", "Alpha.txt", "alpha2.txt", "beta.txt", "gamma", "hidden.txt", "Zed"};
#else
    WriteFileText(tmp.Sub(".hidden"), "");
    // Sorted by upper case: "_" (0x5F) comes after the letters, as on NTFS.
    const std::vector<std::string> expected = {
        ".", "..", ".hidden", "Alpha.txt", "alpha2.txt", "beta.txt", "gamma", "Zed", "_under"};
#endif
    const auto all = Enumerate(tmp.Sub("*"));
    // Windows lists in the file system's order; the POSIX emulation sorts.
#ifdef _WIN32
    auto sorted = Names(all);
    EXPECT_EQ(sorted.size(), expected.size());
#else
    EXPECT_EQ(Names(all), expected);
#endif
    for (const auto& e : all) {
        SCOPED_TRACE(e.first);
        const uint32_t kind = e.second & (attr::kDirectory | attr::kArchive | attr::kHidden);
        if (e.first == "." || e.first == ".." || e.first == "Zed" || e.first == "gamma")
            EXPECT_EQ(kind, attr::kDirectory);
        else if (e.first == ".hidden" || e.first == "hidden.txt")
            EXPECT_EQ(kind, attr::kArchive | attr::kHidden);
        else
            EXPECT_EQ(kind, attr::kArchive);
    }
    FindData d;
    const FindHandle h = FindFirstFile(tmp.Sub("BETA.*"), d);
#ifndef _WIN32
    ASSERT_NE(h, kInvalidFindHandle);
    EXPECT_EQ(d.FileName, "beta.txt");
    EXPECT_EQ(d.FileSizeLow, 5u);
    EXPECT_EQ(d.FileSizeHigh, 0u);
    EXPECT_GT(d.LastWriteTime, 116444736000000000ull);  // after 1970
    EXPECT_FALSE(FindNextFile(h, d));
    FindClose(h);
#else
    ASSERT_NE(h, kInvalidFindHandle);
    EXPECT_EQ(d.FileSizeLow, 5u);
    FindClose(h);
#endif
    EXPECT_EQ(FindFirstFile(tmp.Sub("nothing*"), d), kInvalidFindHandle);
    EXPECT_EQ(FindFirstFile(tmp.Sub("nofolder") + kSepStr + "*", d), kInvalidFindHandle);
}

TEST(DirectorySearch, PatternsAndFilters) {
    TempDir tmp;
    WriteFileText(tmp.Sub("Book.htm"), "x");
    WriteFileText(tmp.Sub("index.html"), "x");
    WriteFileText(tmp.Sub("v[1].txt"), "x");
    MakeDir(tmp.Sub("images"));
#ifdef _WIN32
    WriteFileText(tmp.Sub("secret.txt"), "x");
    SetAttributes(tmp.Sub("secret.txt"), attr::kHidden);
#else
    WriteFileText(tmp.Sub(".secret.txt"), "x");
#endif
    struct Case {
        std::string pattern;
        bool includeFolders;
        std::string expected;
        bool dependsOnOrder = false;  // Windows lists in the file system's order
    } cases[] = {
        {tmp.Sub("*"), false, "Book.htm", true},
        {tmp.Sub("*"), true, "."},
        {tmp.Path() + kSepStr, true, "."},
        {tmp.Path() + kSepStr, false, "Book.htm", true},
        {tmp.Sub("*.HTML"), false, "index.html"},
        {tmp.Sub("b??k.*"), false, "Book.htm"},
        {tmp.Sub("i*"), false, "index.html"},
        {tmp.Sub("i*"), true, "images", true},
        {tmp.Sub("images"), false, ""},
        {tmp.Sub("images"), true, "images"},
        {tmp.Sub("Book.htm"), false, "Book.htm"},
        {tmp.Sub("*.txt"), false, "v[1].txt"},  // hidden entries are never yielded
        {tmp.Sub("v[1]*"), false, "v[1].txt"},  // "[" is an ordinary character here
        {tmp.Sub("v[0-9]*"), false, ""},
        {tmp.Sub("missing.txt"), false, ""},
        {tmp.Sub("nofolder") + kSepStr, true, ""},
        {tmp.Sub("nofolder") + kSepStr + "*", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern + (c.includeFolders ? " +folders" : ""));
#ifdef _WIN32
        if (c.dependsOnOrder) {
            EXPECT_NE(Dir(c.pattern, c.includeFolders), "");
            continue;
        }
#endif
        EXPECT_EQ(Dir(c.pattern, c.includeFolders), c.expected);
    }
}

TEST(FileOperations, FoldersKillCopyRename) {
    TempDir tmp;
    MakeDir(tmp.Sub("d"));
    EXPECT_EQ(ErrorOf([&] { MakeDir(tmp.Sub("d")); }), err::kPathFileAccessError);
    EXPECT_EQ(ErrorOf([&] { MakeDir(tmp.Sub("x") + kSepStr + "y"); }), err::kPathNotFound);
    WriteFileText(tmp.Sub("d") + kSepStr + "a.log", "a");
    WriteFileText(tmp.Sub("d") + kSepStr + "b.LOG", "b");
    WriteFileText(tmp.Sub("d") + kSepStr + "c.txt", "c");
    MakeDir(tmp.Sub("d") + kSepStr + "sub.log");
    EXPECT_EQ(ErrorOf([&] { RemoveDir(tmp.Sub("d")); }), err::kPathFileAccessError);

    Kill(tmp.Sub("d") + kSepStr + "*.log");
    EXPECT_EQ(Dir(tmp.Sub("d") + kSepStr + "*.log", true), "sub.log");  // folders are not deleted
    EXPECT_EQ(Dir(tmp.Sub("d") + kSepStr + "*.log", false), "");
    EXPECT_EQ(ErrorOf([&] { Kill(tmp.Sub("d") + kSepStr + "*.log"); }), err::kFileNotFound);
    EXPECT_EQ(ErrorOf([&] { Kill(tmp.Sub("d") + kSepStr + "none.txt"); }), err::kFileNotFound);

    CopyFile(tmp.Sub("d") + kSepStr + "c.txt", tmp.Sub("copy.txt"));
    WriteFileText(tmp.Sub("big.txt"), "a longer old content");
    CopyFile(tmp.Sub("d") + kSepStr + "c.txt", tmp.Sub("big.txt"));  // replaces, no old bytes left
    EXPECT_EQ(ReadFileText(tmp.Sub("big.txt")), "c");
    EXPECT_EQ(ErrorOf([&] { CopyFile(tmp.Sub("none"), tmp.Sub("x")); }), err::kFileNotFound);
    // Onto itself: refused, and the file keeps its bytes.
    EXPECT_NE(ErrorOf([&] { CopyFile(tmp.Sub("big.txt"), tmp.Sub("big.txt")); }), 0);
    EXPECT_EQ(ReadFileText(tmp.Sub("big.txt")), "c");

    EXPECT_EQ(ErrorOf([&] { RenamePath(tmp.Sub("copy.txt"), tmp.Sub("big.txt")); }),
              err::kFileAlreadyExists);
    RenamePath(tmp.Sub("copy.txt"), tmp.Sub("moved.txt"));
    EXPECT_EQ(ReadFileText(tmp.Sub("moved.txt")), "c");
    EXPECT_EQ(FileLen(tmp.Sub("moved.txt")), 1);
    EXPECT_EQ(ErrorOf([&] { FileLen(tmp.Sub("copy.txt")); }), err::kFileNotFound);

    Kill(tmp.Sub("d") + kSepStr + "c.txt");
    RemoveDir(tmp.Sub("d") + kSepStr + "sub.log");
    RemoveDir(tmp.Sub("d"));
    EXPECT_EQ(Dir(tmp.Sub("d"), true), "");
}

TEST(FileOperations, AttributesOfFilesFoldersAndReadOnly) {
    TempDir tmp;
    WriteFileText(tmp.Sub("f.txt"), "x");
    MakeDir(tmp.Sub("sub"));
    EXPECT_EQ(GetAttributes(tmp.Sub("sub")) & ~attr::kNormal, attr::kDirectory);
    EXPECT_EQ(
        GetAttributes(tmp.Sub("f.txt")) & (attr::kArchive | attr::kDirectory | attr::kReadOnly),
        attr::kArchive);
    SetAttributes(tmp.Sub("f.txt"), attr::kReadOnly);
    EXPECT_EQ(GetAttributes(tmp.Sub("f.txt")) & attr::kReadOnly, attr::kReadOnly);
    SetAttributes(tmp.Sub("f.txt"), 0);
    EXPECT_EQ(GetAttributes(tmp.Sub("f.txt")) & attr::kReadOnly, 0u);
    EXPECT_EQ(ErrorOf([&] { GetAttributes(tmp.Sub("none")); }), err::kFileNotFound);
    EXPECT_FALSE(IsLink(tmp.Sub("f.txt")));
    EXPECT_FALSE(IsLink(tmp.Sub("none")));
    EXPECT_FALSE(CurDir().empty());
}

// Look answers "nothing there" and raises, with the system's reason, where a path cannot be
// looked at: a refusal is never taken for a missing path.
TEST(FileOperations, LookTellsMissingFromCannotBeLookedAt) {
    TempDir tmp;
    WriteFileText(tmp.Sub("f.txt"), "x");
    MakeDir(tmp.Sub("sub"));
    struct Case {
        std::string Path;
        bool Found;
        uint32_t Kind;  // kArchive or kDirectory when found
    };
    const std::vector<Case> cases = {
        {tmp.Sub("none"), false, 0},
        {tmp.Sub("none") + kSepStr + "below", false, 0},
        {tmp.Sub("f.txt") + kSepStr + "below", false, 0},  // through a file
        {tmp.Sub("f.txt"), true, attr::kArchive},
        {tmp.Sub("sub"), true, attr::kDirectory},
    };
    for (const Case& c : cases) {
        const Looked there = Look(c.Path);
        EXPECT_EQ(there.Found, c.Found) << c.Path;
        EXPECT_EQ(there.Attributes & (attr::kArchive | attr::kDirectory), c.Kind) << c.Path;
    }
    // A name longer than the file system allows names nothing that could be there (POSIX: the
    // system refuses it; Windows, as Wine runs it, answers it as not found).
    if (kSep == '/') {
        EXPECT_NE(ErrorOf([&] { Look(tmp.Sub(std::string(300, 'n'))); }), 0);
    }

    // A refusal (injected: root is refused nothing) raises with its reason, once.
    faults::FailNth(faults::Op::Look, 1);
    try {
        Look(tmp.Sub("f.txt"));
        ADD_FAILURE() << "no failure";
    } catch (const RuntimeError& e) {
        EXPECT_NE(e.System().Code, 0);
        EXPECT_EQ(e.System().Subject, tmp.Sub("f.txt"));
        EXPECT_FALSE(e.System().Reason.empty());
    }
    EXPECT_TRUE(Look(tmp.Sub("f.txt")).Found);
    faults::Reset();
}

#ifndef _WIN32
TEST(FileOperations, LinksOnPosix) {
    TempDir tmp;
    MakeDir(tmp.Sub("real"));
    WriteFileText(tmp.Sub("real/inside.txt"), "keep");
    WriteFileText(tmp.Sub("file.txt"), "12");
    ASSERT_EQ(::symlink((tmp.Sub("real")).c_str(), (tmp.Sub("dirlink")).c_str()), 0);
    ASSERT_EQ(::symlink((tmp.Sub("file.txt")).c_str(), (tmp.Sub("filelink")).c_str()), 0);
    ASSERT_EQ(::symlink((tmp.Sub("gone")).c_str(), (tmp.Sub("dangling")).c_str()), 0);

    EXPECT_EQ(GetAttributes(tmp.Sub("dirlink")), attr::kDirectory | attr::kReparsePoint);
    EXPECT_EQ(GetAttributes(tmp.Sub("filelink")), attr::kArchive);
    EXPECT_EQ(ErrorOf([&] { GetAttributes(tmp.Sub("dangling")); }), err::kFileNotFound);
    EXPECT_FALSE(Look(tmp.Sub("dangling")).Found);
    // A loop of links is no missing path: it cannot be looked at (root included).
    ASSERT_EQ(::symlink((tmp.Sub("loop")).c_str(), (tmp.Sub("loop")).c_str()), 0);
    EXPECT_NE(ErrorOf([&] { Look(tmp.Sub("loop")); }), 0);
    ASSERT_EQ(::unlink((tmp.Sub("loop")).c_str()), 0);
    EXPECT_TRUE(IsLink(tmp.Sub("dirlink")));
    EXPECT_TRUE(IsLink(tmp.Sub("dangling")));

    // The dangling link is skipped; links are described by what they point to.
    const auto all = Enumerate(tmp.Sub("*"));
    const std::vector<std::pair<std::string, uint32_t>> expected = {
        {".", attr::kDirectory},
        {"..", attr::kDirectory},
        {"dirlink", attr::kDirectory | attr::kReparsePoint},
        {"file.txt", attr::kArchive},
        {"filelink", attr::kArchive},
        {"real", attr::kDirectory}};
    EXPECT_EQ(all, expected);

    // Removing a link to a folder removes the link, never the folder it points to.
    RemoveDir(tmp.Sub("dirlink"));
    EXPECT_FALSE(IsLink(tmp.Sub("dirlink")));
    EXPECT_EQ(ReadFileText(tmp.Sub("real/inside.txt")), "keep");

    // Owner without write permission: read-only.
    ASSERT_EQ(::chmod((tmp.Sub("file.txt")).c_str(), 0444), 0);
    EXPECT_EQ(GetAttributes(tmp.Sub("file.txt")), attr::kArchive | attr::kReadOnly);
    ASSERT_EQ(::chmod((tmp.Sub("file.txt")).c_str(), 0644), 0);
}

// Names on disk are UTF-8 with any characters; the find functions yield them unchanged, in an
// order that keeps every name Windows-1252 can hold where its Windows-1252 upper-case form put it
// (so a tree packs to the same bytes it always did) and puts the others after them.
TEST(FileOperations, NamesOfAnyCharactersAreYieldedAsTheyAreInAStableOrder) {
    TempDir tmp;
    const std::vector<std::string> representable = {
        "caf\xC3\xA9.txt",    // café.txt
        "CAFE.txt",           //
        "\xE2\x82\xAC-sign",  // €: 0x80 in Windows-1252, before every letter with an accent
        "\xC3\x89t\xC3\xA9",  // Été
        "a_b",
        "a[b",
        "zeta",
        "\xC3\xBF"
        "end",  // ÿend: upper case Ÿ (0x9F)
    };
    const std::vector<std::string> others = {
        "\xE4\xB8\xAD.txt",                          // a CJK name
        "\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB8",  // Книги
        "\xCE\x92\xCE\xB9\xCE\xB2",                  // Βιβ
        "caf\xE9-not-utf8",  // a byte that is not UTF-8: still a name that can be opened
    };
    for (const std::string& n : representable) WriteFileText(tmp.Sub(n), n);
    for (const std::string& n : others) WriteFileText(tmp.Sub(n), n);

    // The order of the representable names, worked out from their Windows-1252 form.
    std::vector<std::string> expected = representable;
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        const std::string ka = UpperAnsi(BookTextFromUtf8(a)), kb = UpperAnsi(BookTextFromUtf8(b));
        return ka != kb ? ka < kb : a < b;
    });
    std::vector<std::string> all = Names(Enumerate(tmp.Sub("*")));
    ASSERT_EQ(all.size(), 2 + representable.size() + others.size());
    EXPECT_EQ(all[0], ".");
    EXPECT_EQ(all[1], "..");
    std::vector<std::string> mine;
    for (const std::string& n : all)
        if (std::find(representable.begin(), representable.end(), n) != representable.end())
            mine.push_back(n);
    EXPECT_EQ(mine, expected);
    // A character Windows-1252 lacks sorts after every one it has (after "ÉTÉ", whose É is
    // 0xC9), by code point among themselves: Greek, Cyrillic, CJK.
    const std::vector<std::string> tail(all.end() - 4, all.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"\xC3\x89t\xC3\xA9", "\xCE\x92\xCE\xB9\xCE\xB2",
                                              "\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB8",
                                              "\xE4\xB8\xAD.txt"}));
    // A byte that is not UTF-8 sorts after every character at that place: after "CAFÉ.TXT".
    const auto at = [&](const std::string& n) { return std::find(all.begin(), all.end(), n); };
    EXPECT_EQ(at("caf\xE9-not-utf8"), at("caf\xC3\xA9.txt") + 1);
    // Reproducible: the same listing twice.
    EXPECT_EQ(Names(Enumerate(tmp.Sub("*"))), all);

    // Wildcards fold the Windows-1252 letters in their UTF-8 form; other characters match
    // themselves; a name found opens.
    EXPECT_EQ(Dir(tmp.Sub("CAF\xC3\x89*"), false), "caf\xC3\xA9.txt");
    EXPECT_EQ(Dir(tmp.Sub("*\xD0\xBD*"), false), "\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB8");
    EXPECT_EQ(Dir(tmp.Sub("?.txt"), false), "\xE4\xB8\xAD.txt");  // one character, three bytes
    EXPECT_EQ(Dir(tmp.Sub("*not-utf8"), false), "caf\xE9-not-utf8");
    EXPECT_EQ(Dir(tmp.Sub("CAF\xC3\x89.TXT"), false), "");  // exact names match exactly
    for (const std::string& n : others)
        EXPECT_EQ(FileLen(tmp.Sub(n)), static_cast<int64_t>(n.size()));
}
#endif
