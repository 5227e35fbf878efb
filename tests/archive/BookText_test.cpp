// Where a book's code page meets UTF-8: names added from disk, names extracted to disk, typed
// names and passwords, names shown; and an empty target folder, which is never the root.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/ArchiveTestUtil.h"
#include "archive/BookText.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"

using namespace qvtest;
namespace fs = std::filesystem;

namespace {

const char kSepC = platform::kSep;

std::string P(std::string s) {  // "/" -> the platform separator, for paths in the tables
    for (char& c : s)
        if (c == '/') c = kSepC;
    return s;
}

}  // namespace

TEST(BookText, StoredNamesFromPaths) {
    struct Case {
        std::string path;
        std::string stored;
    } cases[] = {
        {"a.txt", "a.txt"},
        {P("book/ch/one.html"), "book\\ch\\one.html"},
        {P("book/"), "book\\"},
        {P("caf\xC3\xA9/r\xC3\xA9sum\xC3\xA9.txt"), "caf\xE9\\r\xE9sum\xE9.txt"},
        {"\xE2\x82\xAC \xC5\xA0", "\x80 \x8A"},  // euro sign, S caron
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(archive::StoredNameFromPath(c.path), c.stored);
    }
    // Refused, naming the path: characters the code page lacks, text that is not UTF-8.
    for (const std::string& bad :
         {P("book/\xE6\x97\xA5\xE6\x9C\xAC.txt"),  // 日本
          std::string("\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB8"), std::string("caf\xE9")}) {
        SCOPED_TRACE(bad);
        try {
            archive::StoredNameFromPath(bad);
            ADD_FAILURE() << "stored";
        } catch (const platform::RuntimeError& e) {
            EXPECT_EQ(e.Number(), platform::err::kInvalidProcedureCall);
            EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
        }
    }
    // Where "\" is no separator, a file name holding one would silently become two parts.
    if (kSepC != '\\') {
        EXPECT_EQ(ErrorOf([] { archive::StoredNameFromPath("a\\b.txt"); }),
                  platform::err::kInvalidProcedureCall);
    }
}

TEST(BookText, TypedTextsPasswordsAndShownNames) {
    std::string book;
    EXPECT_TRUE(archive::BookFormOfTyped("R\xC3\xA9sum\xC3\xA9", book));
    EXPECT_EQ(book, "R\xE9sum\xE9");
    EXPECT_FALSE(archive::BookFormOfTyped("\xCE\x92\xCE\xB9", book));  // Greek: no such name

    EXPECT_TRUE(archive::PasswordMatches("s\xC3\xA9same", "s\xE9same"));
    EXPECT_FALSE(archive::PasswordMatches("s\xE9same", "s\xE9same"));  // not UTF-8: not typed so
    EXPECT_FALSE(
        archive::PasswordMatches("\xD0\x9F\xD0\xB0", "??"));  // never the "?" of a lossy form
    EXPECT_FALSE(archive::PasswordMatches("", "x"));
    EXPECT_TRUE(archive::PasswordMatches("", ""));

    EXPECT_EQ(archive::ShownStoredText("caf\xE9\\\x80.txt"), "caf\xC3\xA9\\\xE2\x82\xAC.txt");
    // A byte Windows-1252 does not define (0x81 on POSIX) shows as U+FFFD, the rest as it is.
    if (kSepC == '/') {
        EXPECT_EQ(archive::ShownStoredText("a\x81"
                                           "b"),
                  "a\xEF\xBF\xBD"
                  "b");
    }
}

TEST(BookText, PathComponentsAreCheckedAfterConversion) {
    std::string part, why;
    EXPECT_EQ(archive::PathComponentFromStored("r\xE9sum\xE9.txt", part, why),
              archive::ComponentProblem::None);
    EXPECT_EQ(part, "r\xC3\xA9sum\xC3\xA9.txt");
    if (kSepC == '/') {
        EXPECT_EQ(archive::PathComponentFromStored("a\x81", part, why),
                  archive::ComponentProblem::NotText);
        EXPECT_FALSE(why.empty());
    }
}

#ifndef _WIN32
// POSIX: file names are UTF-8 on disk (Windows reaches the same through the wide calls).
class BookTextOnDisk : public ::testing::Test {
  protected:
    void SetUp() override { archive_ = std::make_unique<TestArchive>(tmp.Sub("scratch")); }
    std::string LoadBuilt(const std::vector<TestEntry>& entries) {
        const std::string path = tmp.Sub("book.mar");
        WriteFileBytes(path, BuildArchive(entries));
        archive_->SetEvents(&rec);
        archive_->LoadFile(path, true, 1, "");
        EXPECT_TRUE(rec.Errors.empty());
        rec.Clear();
        return path;
    }
    TempDir tmp;
    Recorder rec;
    std::unique_ptr<TestArchive> archive_;
};

TEST_F(BookTextOnDisk, StoredNamesExtractAsUtf8IntoAnyFolder) {
    LoadBuilt({{"caf\xE9\\", {}, 0}, {"caf\xE9\\r\xE9sum\xE9.txt", TextBytes("one"), 4}});
    // The target itself may hold any characters: CJK, Greek, Cyrillic, a byte that is not UTF-8.
    for (const char* target :
         {"\xE6\x97\xA5\xE6\x9C\xAC", "\xCE\x92\xCE\xB9\xCE\xB2", "\xD0\x9A\xD0\xBD", "bad\xFF"}) {
        SCOPED_TRACE(target);
        const std::string t = target;
        fs::create_directory(tmp.Sub(t));
        rec.Clear();
        archive_->ExtractAll(tmp.Sub(t));
        EXPECT_TRUE(rec.Errors.empty());
        // The events keep the stored form: FindEntry and the viewer rule work on it.
        EXPECT_EQ(rec.Names, (std::vector<std::string>{"caf\xE9\\", "caf\xE9\\r\xE9sum\xE9.txt"}));
        EXPECT_EQ(ReadFileBytes(tmp.Sub(t + "/caf\xC3\xA9/r\xC3\xA9sum\xC3\xA9.txt")),
                  TextBytes("one"));
        EXPECT_TRUE(archive_->IsWrittenFile(tmp.Sub(t), "caf\xE9\\r\xE9sum\xE9.txt"));
    }
}

TEST_F(BookTextOnDisk, ANameWithNoPathFormIsRefusedCleanly) {
    LoadBuilt({{"first.txt", TextBytes("1"), 4},
               {"bad\x81name.txt", TextBytes("2"), 4},
               {"after.txt", TextBytes("3"), 4}});
    fs::create_directory(tmp.Sub("out"));
    archive_->ExtractAll(tmp.Sub("out"));
    ASSERT_EQ(rec.Errors.size(), 1u);
    EXPECT_EQ(rec.Errors[0].Number, archive::code::kNotWritten);
    // Extraction stops there; nothing is written under a mangled name.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp.Fs() / "out"))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"first.txt"});
}

TEST_F(BookTextOnDisk, AnEmptyTargetIsNoFolderAndNothingIsWrittenAnywhere) {
    const std::string unique = "qv-root-probe-" + std::to_string(::getpid());
    LoadBuilt({{unique + "\\", {}, 0}, {unique + "\\x.txt", TextBytes("x"), 4}});
    const fs::path before = fs::current_path();
    fs::create_directory(tmp.Sub("cwd"));
    fs::current_path(tmp.Sub("cwd"));
    archive_->ExtractAll("");
    archive_->ExtractFile(unique + "\\x.txt", "");
    fs::current_path(before);
    ASSERT_EQ(rec.Errors.size(), 2u);
    for (const Recorder::Err& e : rec.Errors) EXPECT_EQ(e.Number, archive::code::kFolderMissing);
    EXPECT_TRUE(rec.Names.empty());
    EXPECT_TRUE(fs::is_empty(tmp.Sub("cwd")));
    EXPECT_FALSE(fs::exists("/" + unique));
    EXPECT_FALSE(fs::exists("/x.txt"));
}

TEST_F(BookTextOnDisk, FileNamesBecomeStoredNamesOrAreRefusedNamingThem) {
    fs::create_directories(tmp.Sub("src/caf\xC3\xA9"));
    WriteFileBytes(tmp.Sub("src/caf\xC3\xA9/\xC3\xA9t\xC3\xA9.txt"), TextBytes("summer"));
    archive_->SetEvents(&rec);
    archive_->NewFile();
    archive_->AddFiles(tmp.Sub("src/caf\xC3\xA9") + "/");
    EXPECT_TRUE(rec.Errors.empty());
    ASSERT_EQ(archive_->FileCount(), 2);
    EXPECT_EQ(archive_->FileNames(0), "caf\xE9\\");
    EXPECT_EQ(archive_->FileNames(1), "caf\xE9\\\xE9t\xE9.txt");
    EXPECT_EQ(archive_->FindEntry("CAF\xC9\\\xC9T\xC9.TXT"), 1);  // case rules on the stored form

    const std::string cyrillic = tmp.Sub("src/\xD0\x9A\xD0\xBD.txt");
    WriteFileBytes(cyrillic, TextBytes("k"));
    try {
        archive_->AddFiles(cyrillic);
        ADD_FAILURE() << "added";
    } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.Number(), platform::err::kInvalidProcedureCall);
        EXPECT_NE(std::string(e.what()).find("\xD0\x9A\xD0\xBD.txt"), std::string::npos);
    }
    EXPECT_EQ(archive_->FileCount(), 2);
}
#endif
