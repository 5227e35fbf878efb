#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "TempFolder.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace platform;
using qvtest::ErrorOf;
using qvtest::ReadWholeFile;
using qvtest::ScopedTempFolder;
using qvtest::WriteWholeFile;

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
    ScopedTempFolder tmp;
    WriteWholeFile(tmp / "beta.txt", "12345");
    WriteWholeFile(tmp / "Alpha.txt", "1");
    WriteWholeFile(tmp / "alpha2.txt", "");
    WriteWholeFile(tmp / "_under", "");
    MakeDir(tmp / "Zed");
    MakeDir(tmp / "gamma");
#ifdef _WIN32
    WriteWholeFile(tmp / "hidden.txt", "");
    SetAttributes(tmp / "hidden.txt", attr::kHidden);
    const std::vector<std::string> expected = {".", "..", "_under", "Alpha.txt", "alpha2.txt",
                                               "beta.txt", "gamma", "hidden.txt", "Zed"};
#else
    WriteWholeFile(tmp / ".hidden", "");
    // Sorted by upper case: "_" (0x5F) comes after the letters, as on NTFS.
    const std::vector<std::string> expected = {".", "..", ".hidden", "Alpha.txt", "alpha2.txt",
                                               "beta.txt", "gamma", "Zed", "_under"};
#endif
    const auto all = Enumerate(tmp / "*");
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
    const FindHandle h = FindFirstFile(tmp / "BETA.*", d);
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
    EXPECT_EQ(FindFirstFile(tmp / "nothing*", d), kInvalidFindHandle);
    EXPECT_EQ(FindFirstFile(tmp / "nofolder" + kSepStr + "*", d), kInvalidFindHandle);
}

TEST(DirectorySearch, PatternsAndFilters) {
    ScopedTempFolder tmp;
    WriteWholeFile(tmp / "Book.htm", "x");
    WriteWholeFile(tmp / "index.html", "x");
    MakeDir(tmp / "images");
#ifdef _WIN32
    WriteWholeFile(tmp / "secret.txt", "x");
    SetAttributes(tmp / "secret.txt", attr::kHidden);
#else
    WriteWholeFile(tmp / ".secret.txt", "x");
#endif
    struct Case {
        std::string pattern;
        bool includeFolders;
        std::string expected;
        bool dependsOnOrder = false;  // Windows lists in the file system's order
    } cases[] = {
        {tmp / "*", false, "Book.htm", true},
        {tmp / "*", true, "."},
        {tmp.Path() + kSepStr, true, "."},
        {tmp.Path() + kSepStr, false, "Book.htm", true},
        {tmp / "*.HTML", false, "index.html"},
        {tmp / "b??k.*", false, "Book.htm"},
        {tmp / "i*", false, "index.html"},
        {tmp / "i*", true, "images", true},
        {tmp / "images", false, ""},
        {tmp / "images", true, "images"},
        {tmp / "Book.htm", false, "Book.htm"},
        {tmp / "*.txt", false, ""},  // hidden entries are never yielded
        {tmp / "missing.txt", false, ""},
        {tmp / "nofolder" + kSepStr, true, ""},
        {tmp / "nofolder" + kSepStr + "*", true, ""},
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
    ScopedTempFolder tmp;
    MakeDir(tmp / "d");
    EXPECT_EQ(ErrorOf([&] { MakeDir(tmp / "d"); }), err::kPathFileAccessError);
    EXPECT_EQ(ErrorOf([&] { MakeDir(tmp / "x" + kSepStr + "y"); }), err::kPathNotFound);
    WriteWholeFile(tmp / "d" + kSepStr + "a.log", "a");
    WriteWholeFile(tmp / "d" + kSepStr + "b.LOG", "b");
    WriteWholeFile(tmp / "d" + kSepStr + "c.txt", "c");
    MakeDir(tmp / "d" + kSepStr + "sub.log");
    EXPECT_EQ(ErrorOf([&] { RemoveDir(tmp / "d"); }), err::kPathFileAccessError);

    Kill(tmp / "d" + kSepStr + "*.log");
    EXPECT_EQ(Dir(tmp / "d" + kSepStr + "*.log", true), "sub.log");  // folders are not deleted
    EXPECT_EQ(Dir(tmp / "d" + kSepStr + "*.log", false), "");
    EXPECT_EQ(ErrorOf([&] { Kill(tmp / "d" + kSepStr + "*.log"); }), err::kFileNotFound);
    EXPECT_EQ(ErrorOf([&] { Kill(tmp / "d" + kSepStr + "none.txt"); }), err::kFileNotFound);

    CopyFile(tmp / "d" + kSepStr + "c.txt", tmp / "copy.txt");
    WriteWholeFile(tmp / "big.txt", "a longer old content");
    CopyFile(tmp / "d" + kSepStr + "c.txt", tmp / "big.txt");  // replaces, no old bytes left
    EXPECT_EQ(ReadWholeFile(tmp / "big.txt"), "c");
    EXPECT_EQ(ErrorOf([&] { CopyFile(tmp / "none", tmp / "x"); }), err::kFileNotFound);
    // Onto itself: refused, and the file keeps its bytes.
    EXPECT_NE(ErrorOf([&] { CopyFile(tmp / "big.txt", tmp / "big.txt"); }), 0);
    EXPECT_EQ(ReadWholeFile(tmp / "big.txt"), "c");

    EXPECT_EQ(ErrorOf([&] { RenamePath(tmp / "copy.txt", tmp / "big.txt"); }), err::kFileAlreadyExists);
    RenamePath(tmp / "copy.txt", tmp / "moved.txt");
    EXPECT_EQ(ReadWholeFile(tmp / "moved.txt"), "c");
    EXPECT_EQ(FileLen(tmp / "moved.txt"), 1);
    EXPECT_EQ(ErrorOf([&] { FileLen(tmp / "copy.txt"); }), err::kFileNotFound);

    Kill(tmp / "d" + kSepStr + "c.txt");
    RemoveDir(tmp / "d" + kSepStr + "sub.log");
    RemoveDir(tmp / "d");
    EXPECT_EQ(Dir(tmp / "d", true), "");
}

TEST(FileOperations, AttributesOfFilesFoldersAndReadOnly) {
    ScopedTempFolder tmp;
    WriteWholeFile(tmp / "f.txt", "x");
    MakeDir(tmp / "sub");
    EXPECT_EQ(GetAttributes(tmp / "sub") & ~attr::kNormal, attr::kDirectory);
    EXPECT_EQ(GetAttributes(tmp / "f.txt") & (attr::kArchive | attr::kDirectory | attr::kReadOnly), attr::kArchive);
    SetAttributes(tmp / "f.txt", attr::kReadOnly);
    EXPECT_EQ(GetAttributes(tmp / "f.txt") & attr::kReadOnly, attr::kReadOnly);
    SetAttributes(tmp / "f.txt", 0);
    EXPECT_EQ(GetAttributes(tmp / "f.txt") & attr::kReadOnly, 0u);
    EXPECT_EQ(ErrorOf([&] { GetAttributes(tmp / "none"); }), err::kFileNotFound);
    EXPECT_FALSE(IsLink(tmp / "f.txt"));
    EXPECT_FALSE(IsLink(tmp / "none"));
    EXPECT_FALSE(CurDir().empty());
}

#ifndef _WIN32
TEST(FileOperations, LinksOnPosix) {
    ScopedTempFolder tmp;
    MakeDir(tmp / "real");
    WriteWholeFile(tmp / "real/inside.txt", "keep");
    WriteWholeFile(tmp / "file.txt", "12");
    ASSERT_EQ(::symlink((tmp / "real").c_str(), (tmp / "dirlink").c_str()), 0);
    ASSERT_EQ(::symlink((tmp / "file.txt").c_str(), (tmp / "filelink").c_str()), 0);
    ASSERT_EQ(::symlink((tmp / "gone").c_str(), (tmp / "dangling").c_str()), 0);

    EXPECT_EQ(GetAttributes(tmp / "dirlink"), attr::kDirectory | attr::kReparsePoint);
    EXPECT_EQ(GetAttributes(tmp / "filelink"), attr::kArchive);
    EXPECT_EQ(ErrorOf([&] { GetAttributes(tmp / "dangling"); }), err::kFileNotFound);
    EXPECT_TRUE(IsLink(tmp / "dirlink"));
    EXPECT_TRUE(IsLink(tmp / "dangling"));

    // The dangling link is skipped; links are described by what they point to.
    const auto all = Enumerate(tmp / "*");
    const std::vector<std::pair<std::string, uint32_t>> expected = {
        {".", attr::kDirectory}, {"..", attr::kDirectory},
        {"dirlink", attr::kDirectory | attr::kReparsePoint}, {"file.txt", attr::kArchive},
        {"filelink", attr::kArchive}, {"real", attr::kDirectory}};
    EXPECT_EQ(all, expected);

    // Removing a link to a folder removes the link, never the folder it points to.
    RemoveDir(tmp / "dirlink");
    EXPECT_FALSE(IsLink(tmp / "dirlink"));
    EXPECT_EQ(ReadWholeFile(tmp / "real/inside.txt"), "keep");

    // Owner without write permission: read-only.
    ASSERT_EQ(::chmod((tmp / "file.txt").c_str(), 0444), 0);
    EXPECT_EQ(GetAttributes(tmp / "file.txt"), attr::kArchive | attr::kReadOnly);
    ASSERT_EQ(::chmod((tmp / "file.txt").c_str(), 0644), 0);
}

TEST(FileOperations, NamesAreConvertedOrRefusedOnPosix) {
    ScopedTempFolder tmp;
    WriteWholeFile(tmp / "caf\xC3\xA9.txt", "utf8 name");   // "café.txt" on disk
    WriteWholeFile(tmp / "\xE4\xB8\xAD.txt", "");          // a CJK name: not in Windows-1252
    // The system sees the name in Windows-1252 ...
    EXPECT_EQ(Dir(tmp / "caf*", false), "caf\xE9.txt");
    EXPECT_EQ(Dir(tmp / "CAF\xC9.TXT", false), "");  // exact names match exactly
    EXPECT_EQ(FileLen(tmp / "caf\xE9.txt"), 9);
    // ... and a name it cannot represent is an error, never a mangled name.
    try {
        Enumerate(tmp / "*");
        FAIL() << "no error for an unrepresentable name";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), err::kInvalidProcedureCall);
        EXPECT_NE(std::string(e.what()).find("\xE4\xB8\xAD.txt"), std::string::npos) << e.what();
    }
    // A pattern that cannot match it is not disturbed by it.
    EXPECT_EQ(Names(Enumerate(tmp / "c*")), std::vector<std::string>{"caf\xE9.txt"});
}
#endif
