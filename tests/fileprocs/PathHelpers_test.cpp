// Path and file helpers of modFileSystem, on real files in a fresh temporary folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fileprocs/modFileSystem.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace modFileSystem;

namespace {

const char S = platform::kSep;

// A path written with "\" as separator, in the platform's separator.
std::string P(std::string text) {
    for (char& c : text) {
        if (c == '\\') c = S;
    }
    return text;
}

class PathHelpersTest : public ::testing::Test {
  protected:
    void SetUp() override { root_ = tmp_.Path() + S; }
    void Write(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    qvtest::TempDir tmp_;
    std::string root_;  // ends in the separator
};

TEST(PathHelpersText, EndsWithBackslash) {
    EXPECT_FALSE(EndsWithBackslash(""));
    EXPECT_FALSE(EndsWithBackslash("a"));
    EXPECT_TRUE(EndsWithBackslash(P("\\")));
    EXPECT_TRUE(EndsWithBackslash(P("C:\\a\\")));
    EXPECT_FALSE(EndsWithBackslash(P("C:\\a\\f.txt")));
}

TEST(PathHelpersText, GetFileName) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"C:\\Books\\Novel\\", "Novel\\"}, {"C:\\Books\\cover.jpg", "cover.jpg"},
        {"cover.jpg", "cover.jpg"},        {"C:\\", "C:\\"},
        {"Chapters\\", "Chapters\\"},      {"\\\\", "\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(GetFileName(P(c.in)), P(c.out)) << c.in;
    // The backward search would have to start at position 0: an invalid argument.
    for (const char* bad : {"", "\\"}) {
        try {
            GetFileName(P(bad));
            ADD_FAILURE() << "no error for \"" << bad << "\"";
        } catch (const platform::RuntimeError& e) {
            EXPECT_EQ(e.Number(), platform::err::kInvalidProcedureCall);
        }
    }
}

TEST(PathHelpersText, ParentFolderAndFolderOfPath) {
    const struct {
        const char* in;
        const char* parent;
        const char* folder;
    } cases[] = {
        {"C:\\a\\b\\", "C:\\a\\", "C:\\a\\b\\"},
        {"C:\\a\\f.txt", "C:\\a\\", "C:\\a\\"},
        {"C:\\a\\", "C:\\", "C:\\a\\"},
        {"f.txt", "f.txt", "f.txt"},
        {"C:\\", "C:\\", "C:\\"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParentFolder(P(c.in)), P(c.parent)) << c.in;
        EXPECT_EQ(FolderOfPath(P(c.in)), P(c.folder)) << c.in;
    }
    EXPECT_THROW(ParentFolder(P("\\")), platform::RuntimeError);
}

TEST(PathHelpersText, GetExtension) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"C:\\a\\readme.TXT", "TXT"},
        {"archive.tar.gz", "gz"},
        {"C:\\a.b\\readme", "b\\readme"},    // the search for "." covers the folder part
        {"C:\\a\\readme", "C:\\a\\readme"},  // no "." at all: the whole path
        {"C:\\a.b\\", "\\"},
        {"name.", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(GetExtension(P(c.in)), P(c.out)) << c.in;
}

TEST(PathHelpersText, TrimAtNul) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"abc", "abc"},
        {std::string("\0abc", 4), ""},
        {std::string("ab\0cd\0", 6), "ab"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(TrimAtNul(c.in), c.out);
}

TEST_F(PathHelpersTest, FolderExistsAddsTheSeparatorToTheCallersText) {
    fs::create_directory(root_ + "Data");
    std::string path = root_ + "Data";
    EXPECT_TRUE(FolderExists(path));
    EXPECT_EQ(path, root_ + "Data" + S);
    EXPECT_TRUE(FolderExists(path));  // already ending in the separator: unchanged
    EXPECT_EQ(path, root_ + "Data" + S);

    std::string missing = root_ + "Missing";
    EXPECT_FALSE(FolderExists(missing));
    EXPECT_EQ(missing, root_ + "Missing" + S);

    Write(root_ + "plain.txt", "x");
    std::string file = root_ + "plain.txt";
    EXPECT_FALSE(FolderExists(file));
}

TEST_F(PathHelpersTest, DirExistsAndFileExists) {
    fs::create_directories(root_ + "Folder" + S + "Sub");
    fs::create_directory(root_ + "OnlySub");
    fs::create_directory(root_ + "OnlySub" + S + "Inner");
    Write(root_ + "Folder" + S + "a.txt", "a");
    Write(root_ + "b.dat", "b");
    // Hidden: a dot-name on POSIX, the hidden attribute on Windows.
    fs::create_directory(root_ + ".hidden");
    platform::SetAttributes(root_ + ".hidden", platform::attr::kHidden);

    const struct {
        std::string path;
        bool dir;
        bool file;
    } cases[] = {
        {root_ + "Folder", true, false},
        {root_ + "Folder" + S, true, true},    // holds a plain file
        {root_ + "OnlySub" + S, true, false},  // holds only a folder
        {root_ + "b.dat", true, true},         // a plain file counts for DirExists too
        {root_ + "*.dat", true, true},         // wildcard matching an entry
        {root_ + "*.none", false, false},
        {root_ + ".hidden", false, false},  // hidden folder counts as missing
        {root_ + "Missing", false, false},
        {root_ + "Missing" + S + "x", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DirExists(c.path), c.dir) << c.path;
        EXPECT_EQ(FileExists(c.path), c.file) << c.path;
    }
}

TEST_F(PathHelpersTest, MakeFolderTree) {
    fs::create_directory(root_ + "a");
    // Existing folder: true, nothing made.
    EXPECT_TRUE(MakeFolderTree(root_ + "a" + S));
    EXPECT_TRUE(fs::is_empty(root_ + "a"));
    // One missing level, with and without the trailing separator.
    EXPECT_TRUE(MakeFolderTree(root_ + "a" + S + "b" + S));
    EXPECT_TRUE(fs::is_directory(root_ + "a" + S + "b"));
    EXPECT_TRUE(MakeFolderTree(root_ + "a" + S + "c"));
    EXPECT_TRUE(fs::is_directory(root_ + "a" + S + "c"));
    // Parent missing: the folder cannot be made; the procedure ends and answers false.
    EXPECT_FALSE(MakeFolderTree(root_ + "x" + S + "y" + S));
    EXPECT_FALSE(fs::exists(root_ + "x"));
    // A plain file stands where the folder should be: DirExists sees it, nothing to make.
    Write(root_ + "f", "1");
    EXPECT_TRUE(MakeFolderTree(root_ + "f"));
    // A file in the way of a folder path with the separator: cannot be made, ends with false.
    EXPECT_FALSE(MakeFolderTree(root_ + "f" + S));
}

TEST_F(PathHelpersTest, OpenBinaryForWriteCreatesButNeverShortens) {
    const std::string missing = root_ + "new.bin";
    int16_t num = OpenBinary(missing, true);
    EXPECT_TRUE(platform::IsOpen(num));
    CloseFileNumber(num);
    EXPECT_FALSE(platform::IsOpen(num));
    ASSERT_TRUE(fs::exists(missing));
    EXPECT_EQ(fs::file_size(missing), 0u);

    const std::string existing = root_ + "old.bin";
    Write(existing, "hello world");
    num = OpenBinary(existing, true);
    platform::PutBytes(num, 1, "J", 1);
    CloseFileNumber(num);
    EXPECT_EQ(Read(existing), "Jello world");

    num = OpenBinary(existing, false);
    char c = 0;
    EXPECT_EQ(platform::GetBytes(num, 7, &c, 1), 1u);
    EXPECT_EQ(c, 'w');
    CloseFileNumber(num);

    try {
        OpenBinary(root_ + "absent.bin", false);
        ADD_FAILURE() << "opening a missing file for reading did not fail";
    } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.Number(), platform::err::kFileNotFound);
    }
}

TEST_F(PathHelpersTest, OpenTextForWriteEmptiesAndOpenRandomKeeps) {
    const std::string path = root_ + "t.txt";
    Write(path, "old contents\r\n");
    int16_t num = OpenRandom(path, true);
    CloseFileNumber(num);
    EXPECT_EQ(Read(path), "old contents\r\n");
    num = OpenText(path, false);
    EXPECT_EQ(platform::LineInput(num), "old contents");
    CloseFileNumber(num);
    num = OpenText(path, true);
    CloseFileNumber(num);
    EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(PathHelpersTest, ReadZString) {
    // Positions 1..9 filler, "AB" 0 at 10..12, 0 at 13, 0xE9 'x' 0 at 14..16, 100 'z' 0 at 17..117,
    // then "CD" up to the end of the file (no zero byte).
    std::string bytes(9, '#');
    bytes += std::string("AB\0\0\xE9x\0", 7);
    bytes += std::string(100, 'z') + '\0';
    bytes += "CD";
    const std::string path = root_ + "z.bin";
    Write(path, bytes);
    const int32_t length = static_cast<int32_t>(bytes.size());  // 119

    const struct {
        int32_t pos;
        std::string text;
        int32_t after;
    } cases[] = {
        {10, "AB", 13},
        {11, "B", 13},
        {12, "", 13},  // at a zero byte: empty text, one position on
        {13, "", 14},
        {14, "\xE9x", 17},
        {17, std::string(100, 'z'), 118},  // longer than one block of reading
        {118, "CD", length + 1},           // end of the file without a zero byte
        {length + 1, "", length + 1},      // nothing left to read
        {length + 50, "", length + 50},
    };
    const int16_t num = OpenBinary(path, false);
    for (const auto& c : cases) {
        int32_t pos = c.pos;
        EXPECT_EQ(ReadZString(num, pos), c.text) << "at " << c.pos;
        EXPECT_EQ(pos, c.after) << "at " << c.pos;
    }
    for (int32_t bad : {0, -1}) {
        int32_t pos = bad;
        EXPECT_THROW(ReadZString(num, pos), platform::RuntimeError);
        EXPECT_EQ(pos, bad);
    }
    CloseFileNumber(num);
}

TEST_F(PathHelpersTest, ReadZStringRunningToTheEndOnABlockBoundary) {
    const std::string path = root_ + "edge.bin";
    Write(path, std::string(128, 'q'));
    const int16_t num = OpenBinary(path, false);
    int32_t pos = 1;
    EXPECT_EQ(ReadZString(num, pos), std::string(128, 'q'));
    EXPECT_EQ(pos, 129);
    CloseFileNumber(num);
}

}  // namespace
