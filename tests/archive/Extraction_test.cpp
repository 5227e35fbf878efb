// Extraction: files on disk and event order, dropping folders, hostile names refused before any
// write, entries that cannot be written reported once, in-memory reads and pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "support/ArchiveTestUtil.h"
#include "archive/SafeNames.h"
#include "platform/Error.h"
#include "platform/Faults.h"

using namespace qvtest;
namespace fs = std::filesystem;

namespace {

class Extraction : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directory(Out());
        archive_ = std::make_unique<TestArchive>(tmp.Sub("scratch"));
        archive_->SetEvents(&rec);
    }
    void TearDown() override { platform::faults::Reset(); }

    std::string Out() const { return tmp.Sub("out"); }
    std::string OutFile(const std::string& rel) const {
        return Out() + Sep() + archive::ToPlatformPath(rel);
    }
    // Writes the archive (a new file each time: the loaded one stays open) and loads it in place.
    void Load(const std::vector<TestEntry>& entries) { LoadBytes(BuildArchive(entries)); }
    void LoadBytes(const Bytes& bytes) {
        fs::create_directories(tmp.Sub("arc"));
        const std::string path =
            tmp.Sub("arc") + Sep() + "book" + std::to_string(loads_++) + ".mar";
        WriteFileBytes(path, bytes);
        archive_->LoadFile(path, true, 1, "");
        ASSERT_TRUE(rec.Errors.empty());
        ASSERT_TRUE(archive_->FileOpened());
        rec.Clear();
    }
    // Every file and folder below the test folder except the extraction target and the scratch
    // folder, with file contents: what must not change.
    std::map<std::string, std::string> Outside() const {
        std::map<std::string, std::string> seen;
        for (auto it = fs::recursive_directory_iterator(tmp.Fs());
             it != fs::recursive_directory_iterator(); ++it) {
            const fs::path& p = it->path();
            const std::string rel = fs::relative(p, tmp.Fs()).generic_string();
            if (rel == "out" || rel == "scratch" || rel == "arc") {
                it.disable_recursion_pending();
                continue;
            }
            if (it->is_symlink()) {
                seen[rel] = "link";
                it.disable_recursion_pending();
            } else if (it->is_regular_file()) {
                const Bytes b = ReadFileBytes(p.string());
                seen[rel] = std::string(b.begin(), b.end());
            } else {
                seen[rel] = "dir";
            }
        }
        return seen;
    }
    std::vector<std::string> OutListing() const {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(Out())) {
            names.push_back(fs::relative(e.path(), Out()).generic_string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir tmp;
    Recorder rec;
    std::unique_ptr<TestArchive> archive_;
    int loads_ = 0;
};

const std::vector<TestEntry> kBook = {
    {"book\\", {}, 0},
    {"book\\a.txt", TextBytes("chapter one"), 4},
    {"notes.txt", TextBytes("some notes"), 4},
};

}  // namespace

TEST_F(Extraction, ExtractAllWritesEveryEntryInOrder) {
    Load(kBook);
    for (const std::string& folder : {Out(), Out() + Sep()}) {
        rec.Clear();
        archive_->ExtractAll(folder);
        EXPECT_TRUE(rec.Errors.empty());
        EXPECT_EQ(rec.Names, (std::vector<std::string>{"book\\", "book\\a.txt", "notes.txt"}));
        EXPECT_TRUE(fs::is_directory(OutFile("book")));
        EXPECT_EQ(ReadFileBytes(OutFile("book\\a.txt")), TextBytes("chapter one"));
        EXPECT_EQ(ReadFileBytes(OutFile("notes.txt")), TextBytes("some notes"));
        EXPECT_EQ(OutListing(), (std::vector<std::string>{"book", "book/a.txt", "notes.txt"}));
    }
    // Each name comes before its progress; the folder entry has none.
    EXPECT_EQ(rec.Log, (std::vector<std::string>{"Nbook\\", "Nbook\\a.txt", "P", "P", "Nnotes.txt",
                                                 "P", "P"}));
}

// Many small files cost one open and one write each; the archive is read in blocks shared by
// many of them, both when its table is checked and when their bytes are written. Every file is
// whole, and the events are those of a copy, one entry after the other.
TEST_F(Extraction, SmallFilesTakeOneOpenAndOneWriteEach) {
    namespace faults = platform::faults;
    constexpr int kFiles = 300;
    std::vector<TestEntry> entries = {{"pages\\", {}, 0}};
    for (int i = 0; i < kFiles; ++i)
        entries.push_back({"pages\\p" + std::to_string(i) + ".html", Pattern(4096, i + 1), 4});
    faults::Reset();
    Load(entries);
    const long loadReads = faults::Count(faults::Op::Read);
    archive_->KeepWrittenIdentities([](const std::string&) { return false; });
    faults::Reset();
    archive_->ExtractAll(Out());
    EXPECT_TRUE(rec.Errors.empty());
    EXPECT_EQ(faults::Count(faults::Op::Open), kFiles);
    EXPECT_EQ(faults::Count(faults::Op::Write), kFiles);
    // 300 x (271 + 4096) bytes: a handful of blocks, not a read per file.
    EXPECT_LE(faults::Count(faults::Op::Read), 8);
    EXPECT_LE(loadReads, 40);
    for (int i = 0; i < kFiles; i += 37)
        EXPECT_EQ(ReadFileBytes(OutFile("pages\\p" + std::to_string(i) + ".html")),
                  Pattern(4096, i + 1));
    EXPECT_EQ(std::count(rec.Log.begin(), rec.Log.end(), "P"), 2 * kFiles);
    // Without identities kept, no written file is vouched for.
    EXPECT_FALSE(archive_->IsWrittenFile(Out(), "pages\\p0.html"));
}

TEST_F(Extraction, ExtractAllIntoMissingFolderReportsCode2) {
    Load(kBook);
    archive_->ExtractAll(tmp.Sub("nowhere"));
    ASSERT_EQ(rec.Errors.size(), 1u);
    EXPECT_EQ(rec.Errors[0].Number, 2);
    EXPECT_EQ(rec.Errors[0].Description, "Folder doesn't exist");
    EXPECT_TRUE(rec.Names.empty());
    EXPECT_FALSE(fs::exists(tmp.Sub("nowhere")));
}

TEST_F(Extraction, TargetsAreReplacedWholeAndEmptyEntriesWritten) {
    Load({{"a.txt", TextBytes("short"), 4}, {"zero.bin", {}, 2}});
    WriteFileBytes(OutFile("a.txt"), TextBytes("a much longer old file"));
    archive_->ExtractAll(Out());
    EXPECT_TRUE(rec.Errors.empty());
    EXPECT_EQ(ReadFileBytes(OutFile("a.txt")), TextBytes("short"));
    EXPECT_TRUE(fs::exists(OutFile("zero.bin")));
    EXPECT_EQ(fs::file_size(OutFile("zero.bin")), 0u);
    EXPECT_EQ(rec.Log, (std::vector<std::string>{"Na.txt", "P", "P", "Nzero.bin", "P", "P"}));
    EXPECT_EQ(rec.Progress_, (std::vector<float>{0, 1, 0, 1}));
}

TEST_F(Extraction, LargeEntryStreamsWithProgress) {
    const Bytes big = Pattern(100000, 7);
    Load({{"big.bin", big, 2}});
    archive_->ExtractAll(Out());
    EXPECT_TRUE(rec.Errors.empty());
    EXPECT_EQ(ReadFileBytes(OutFile("big.bin")), big);
    EXPECT_EQ(rec.Progress_, (std::vector<float>{0, 0.32768f, 0.65536f, 0.98304f, 1}));
}

TEST_F(Extraction, RemovedEntryIsStillWrittenAndFound) {
    Bytes bytes = BuildArchive(kBook);
    PutLE(bytes, 74 + 271 + 256, 0, 2);  // book\a.txt: Active 0
    LoadBytes(bytes);
    EXPECT_EQ(archive_->GetFileData("BOOK\\A.TXT"), TextBytes("chapter one"));
    archive_->ExtractAll(Out());
    EXPECT_TRUE(rec.Errors.empty());
    EXPECT_EQ(ReadFileBytes(OutFile("book\\a.txt")), TextBytes("chapter one"));
}

TEST_F(Extraction, UnusualButHarmlessNamesExtract) {
    const std::string longFolder = std::string(120, 'd');
    const std::string longName = longFolder + "\\" + std::string(135, 'f');
    ASSERT_EQ(longName.size(), 256u);
    Load({{"my book\\", {}, 0},
          {"my book\\with  spaces.txt", TextBytes("1"), 4},
          {"a.b.c.txt", TextBytes("2"), 4},
          {"..hidden", TextBytes("3"), 2},
          {"CONSOLE.txt", TextBytes("4"), 4},
          {"COM10", TextBytes("5"), 2},
          {longFolder + "\\", {}, 0},
          {longName, TextBytes("6"), 2}});
    archive_->ExtractAll(Out());
    EXPECT_EQ(ReadFileBytes(OutFile("my book\\with  spaces.txt")), TextBytes("1"));
    EXPECT_EQ(ReadFileBytes(OutFile("a.b.c.txt")), TextBytes("2"));
    EXPECT_EQ(ReadFileBytes(OutFile("..hidden")), TextBytes("3"));
    EXPECT_EQ(ReadFileBytes(OutFile("CONSOLE.txt")), TextBytes("4"));
    EXPECT_EQ(ReadFileBytes(OutFile("COM10")), TextBytes("5"));
    // A 256-character name extracts wherever the platform takes the whole path; Windows without
    // long paths enabled stops at 259 characters (Wine does not), and then the entry is
    // reported, never silently lost.
    const bool fits = platform::kSep == '/' || OutFile(longName).size() <= 259 ||
                      (rec.Errors.empty() && fs::exists(OutFile(longName)));
    if (fits) {
        EXPECT_TRUE(rec.Errors.empty());
        EXPECT_EQ(ReadFileBytes(OutFile(longName)), TextBytes("6"));
    } else {
        ASSERT_EQ(rec.Errors.size(), 1u);
        EXPECT_EQ(rec.Errors[0].Number, 9);
        EXPECT_EQ(rec.Names.back(), longName);
    }
}

TEST_F(Extraction, ExtractFileDropsTheStoredFolders) {
    Load(
        {{"book\\", {}, 0}, {"book\\pics\\", {}, 0}, {"book\\a.txt", TextBytes("chapter one"), 4}});
    archive_->ExtractFile("BOOK\\a.TXT", Out());
    EXPECT_TRUE(rec.Errors.empty());
    EXPECT_EQ(rec.Names, std::vector<std::string>{"book\\a.txt"});
    EXPECT_EQ(ReadFileBytes(OutFile("a.txt")), TextBytes("chapter one"));
    EXPECT_FALSE(fs::exists(OutFile("book")));

    rec.Clear();
    archive_->ExtractFile("book\\pics\\", Out() + Sep());
    EXPECT_TRUE(rec.Errors.empty());
    EXPECT_TRUE(fs::is_directory(OutFile("pics")));
    EXPECT_EQ(OutListing(), (std::vector<std::string>{"a.txt", "pics"}));
}

TEST_F(Extraction, NamesNotInTheArchive) {
    Load(kBook);
    archive_->ExtractFile("missing.txt", Out());
    EXPECT_EQ(archive_->ExtractString("missing.txt", -1), "");
    EXPECT_TRUE(archive_->GetFileData("missing.txt").empty());
    EXPECT_EQ(archive_->ExtractImage("missing.txt"), nullptr);
    ASSERT_EQ(rec.Errors.size(), 4u);
    for (const auto& e : rec.Errors) {
        EXPECT_EQ(e.Number, 1);
        EXPECT_EQ(e.Description, "File is not in the archive");
    }
    archive_->ExtractFile("book\\a.txt", tmp.Sub("nowhere"));
    EXPECT_EQ(rec.Errors.back().Number, 2);
    EXPECT_TRUE(OutListing().empty());
}

TEST_F(Extraction, ExtractStringAndGetFileData) {
    const Bytes withNul = {'a', 0, 'b', 0};
    Load({{"n.bin", withNul, 2}, {"zero.txt", {}, 4}});
    EXPECT_EQ(archive_->GetFileData("n.bin"), withNul);
    EXPECT_EQ(archive_->ExtractString("n.bin", 32), "a b ");
    EXPECT_EQ(archive_->ExtractString("n.bin", -1), std::string("a\0b\0", 4));
    EXPECT_EQ(archive_->ExtractString("n.bin", 0), std::string("a\0b\0", 4));
    try {
        archive_->ExtractString("n.bin", 256);
        FAIL() << "expected overflow";
    } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.Number(), platform::err::kOverflow);
    }
    EXPECT_TRUE(archive_->GetFileData("zero.txt").empty());
    EXPECT_EQ(archive_->ExtractString("zero.txt", 32), "");
    EXPECT_TRUE(rec.Errors.empty());
}

TEST_F(Extraction, ExtractStringGivesUtf8OfTheBooksCodePage) {
    // The stored bytes are the book's code page (Windows-1252 here and under the tests' Wine
    // locale); the text comes back as UTF-8. Zero bytes are replaced in the stored form first:
    // 0xE9 as a replacement is the code page's character, not a raw byte in the UTF-8 text.
    Load({{"t.txt", {'h', 'e', 'l', 'l', 'o', 0xE9, 0, 0x80}, 4}});
    EXPECT_EQ(archive_->ExtractString("t.txt", -1), std::string("hello\xC3\xA9\0\xE2\x82\xAC", 11));
    EXPECT_EQ(archive_->ExtractString("t.txt", 32), "hello\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(archive_->ExtractString("t.txt", 0xE9), "hello\xC3\xA9\xC3\xA9\xE2\x82\xAC");
    // A byte the code page does not define (0x81 in Windows-1252 on POSIX) is U+FFFD.
    if (platform::kSep == '/') {
        Load({{"u.txt", {'a', 0x81, 'z'}, 4}});
        EXPECT_EQ(archive_->ExtractString("u.txt", -1), "a\xEF\xBF\xBDz");
    }
    EXPECT_TRUE(rec.Errors.empty());
}

// ---- Hostile names ----

TEST_F(Extraction, HostileNamesAreRefusedAndNothingOutsideIsTouched) {
    fs::create_directory(tmp.Sub("server"));  // bait for names that climb out
    const std::vector<std::string> hostile = {
        "..\\x",
        "a\\..\\..\\x",
        "\\x",
        "C:\\x",
        "C:x",
        "\\\\server\\share\\x",
        "a/b",
        "../x",
        "a:b",
        "CON",
        "con.txt",
        "LPT1",
        "COM9.log",
        "aux\\x",
        "a\\nul.txt\\b",
        "Prn ",
        "a\\\\b",
        "...",
        "a\\.\\b",
        std::string("x\0y", 3),
        "a\\..",
        "..\\",
        "\\",
        "book\\..\\..\\",
    };
    for (const std::string& name : hostile) {
        SCOPED_TRACE("entry name: " + name);
        const auto before = Outside();
        rec.Clear();
        Load({{"first.txt", TextBytes("ok"), 4},
              {name, TextBytes("evil"), 2},
              {"last.txt", TextBytes("no"), 4}});
        archive_->ExtractAll(Out());
        ASSERT_EQ(rec.Errors.size(), 1u);
        EXPECT_EQ(rec.Errors[0].Number, 7);
        EXPECT_EQ(rec.Errors[0].Description, "Archive is corrupt");
        // Stopped at the hostile entry, which was never announced.
        EXPECT_EQ(rec.Names, std::vector<std::string>{"first.txt"});
        EXPECT_EQ(OutListing(), std::vector<std::string>{"first.txt"});
        EXPECT_EQ(Outside(), before);

        rec.Clear();
        archive_->ExtractFile(archive_->FileNames(1), Out());
        ASSERT_EQ(rec.Errors.size(), 1u);
        EXPECT_EQ(rec.Errors[0].Number, 7);
        EXPECT_EQ(OutListing(), std::vector<std::string>{"first.txt"});
        fs::remove(OutFile("first.txt"));
    }
}

TEST_F(Extraction, LinksBelowTheTargetAreNeverFollowed) {
    const std::string elsewhere = tmp.Sub("elsewhere");
    fs::create_directory(elsewhere);
    WriteFileBytes(tmp.Sub("victim.txt"), TextBytes("precious"));
    std::error_code ec1, ec2;
    fs::create_directory_symlink(elsewhere, OutFile("link"), ec1);
    fs::create_symlink(tmp.Sub("victim.txt"), OutFile("f.txt"), ec2);
    if (ec1 || ec2) GTEST_SKIP() << "symbolic links cannot be made here: " << ec1.message();

    const std::vector<std::vector<TestEntry>> cases = {
        {{"link\\", {}, 0}, {"link\\x.txt", TextBytes("evil"), 2}},
        {{"link\\x.txt", TextBytes("evil"), 2}},
        {{"link\\sub\\", {}, 0}},
        {{"f.txt", TextBytes("evil"), 2}},
    };
    for (const auto& entries : cases) {
        SCOPED_TRACE(entries.front().Name);
        rec.Clear();
        Load(entries);
        archive_->ExtractAll(Out());
        ASSERT_EQ(rec.Errors.size(), 1u);
        EXPECT_EQ(rec.Errors[0].Number, 7);
        EXPECT_TRUE(fs::is_empty(elsewhere));
        EXPECT_EQ(ReadFileBytes(tmp.Sub("victim.txt")), TextBytes("precious"));
    }
    // The same through ExtractFile, where only the last component is kept.
    rec.Clear();
    Load({{"deep\\f.txt", TextBytes("evil"), 2}});
    archive_->ExtractFile("deep\\f.txt", Out());
    ASSERT_EQ(rec.Errors.size(), 1u);
    EXPECT_EQ(rec.Errors[0].Number, 7);
    EXPECT_EQ(ReadFileBytes(tmp.Sub("victim.txt")), TextBytes("precious"));
}

// ---- Entries that cannot be written ----

TEST_F(Extraction, WriteFailureMidEntryIsReportedOnceAndStops) {
    Load({{"a.txt", TextBytes("0123456789"), 4},
          {"big.bin", Pattern(100000), 2},
          {"c.txt", TextBytes("c"), 4}});
    // Write 1 is a.txt, 2 the first chunk of big.bin, 3 its second chunk.
    platform::faults::FailNth(platform::faults::Op::Write, 3);
    archive_->ExtractAll(Out());
    ASSERT_EQ(rec.Errors.size(), 1u);
    EXPECT_EQ(rec.Errors[0].Number, 9);
    EXPECT_EQ(rec.Errors[0].Description, "File could not be written");
    EXPECT_EQ(rec.Names, (std::vector<std::string>{"a.txt", "big.bin"}));
    EXPECT_EQ(rec.Log.back(), "E9");
    EXPECT_EQ(ReadFileBytes(OutFile("a.txt")), TextBytes("0123456789"));
    EXPECT_FALSE(fs::exists(OutFile("c.txt")));
}

TEST_F(Extraction, TargetsThatCannotBeMadeAreReported) {
    // A plain file where a folder must go, a folder where a file must go, a target whose
    // opening fails.
    WriteFileBytes(OutFile("book"), TextBytes("in the way"));
    Load(kBook);
    archive_->ExtractAll(Out());
    ASSERT_EQ(rec.Errors.size(), 1u);
    EXPECT_EQ(rec.Errors[0].Number, 9);
    EXPECT_EQ(rec.Names, std::vector<std::string>{"book\\"});

    fs::create_directory(OutFile("x.txt"));
    rec.Clear();
    Load({{"x.txt", TextBytes("x"), 4}});
    archive_->ExtractAll(Out());
    ASSERT_EQ(rec.Errors.size(), 1u);
    EXPECT_EQ(rec.Errors[0].Number, 9);

    rec.Clear();
    Load({{"y.txt", TextBytes("y"), 4}});
    platform::faults::FailNth(platform::faults::Op::Open, 1);
    archive_->ExtractFile("y.txt", Out());
    ASSERT_EQ(rec.Errors.size(), 1u);
    EXPECT_EQ(rec.Errors[0].Number, 9);

    // A file entry whose folder is missing (no folder entry before it).
    rec.Clear();
    Load({{"nofolder\\z.txt", TextBytes("z"), 4}});
    archive_->ExtractAll(Out());
    ASSERT_EQ(rec.Errors.size(), 1u);
    EXPECT_EQ(rec.Errors[0].Number, 9);
}

TEST_F(Extraction, AnEntryPastTheNameChecksIsNamedBeforeItsError) {
    // Whatever stops an entry once its name is sound, FileNameChange comes first, then the error:
    // a folder in a file's place, a link above it, a name with no path form. A name that fails
    // the checks is refused unnamed.
    fs::create_directory(OutFile("x.txt"));
    std::error_code ec;
    fs::create_directory(tmp.Sub("elsewhere"));
    fs::create_directory_symlink(tmp.Sub("elsewhere"), OutFile("link"), ec);
    struct Case {
        std::string name;
        std::vector<std::string> log;
        bool posixOnly;  // links made by a test, and 0x81 undefined in Windows-1252
    } cases[] = {
        {"x.txt", {"Nx.txt", "E9"}, false},
        {"link\\y.txt", {"Nlink\\y.txt", "E7"}, true},
        {"bad\x81name.txt", {"Nbad\x81name.txt", "E9"}, true},
        {"..\\climb.txt", {"E7"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.posixOnly && (platform::kSep != '/' || ec)) continue;
        rec.Clear();
        Load({{c.name, TextBytes("data"), 4}, {"after.txt", TextBytes("after"), 4}});
        archive_->ExtractAll(Out());
        EXPECT_EQ(rec.Log, c.log);
        EXPECT_FALSE(fs::exists(OutFile("after.txt")));
        EXPECT_TRUE(fs::is_empty(tmp.Sub("elsewhere")));
    }
}

TEST_F(Extraction, ReadOnlyTargetFolderIsReported) {
    const std::string ro = tmp.Sub("ro");
    fs::create_directory(ro);
    fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
    {
        std::ofstream probe(ro + Sep() + "probe");
        if (probe.good()) {
            GTEST_SKIP() << "folder permissions are not enforced for this user";
        }
    }
    Load(kBook);
    archive_->ExtractAll(ro);
    ASSERT_EQ(rec.Errors.size(), 1u);
    EXPECT_EQ(rec.Errors[0].Number, 9);
    fs::permissions(ro, fs::perms::owner_all);
}

TEST_F(Extraction, LockedTargetWithTheSameBytesCountsAsWritten) {
    const Bytes viewer = Pattern(50000, 11);
    Load({{"Folivue.exe", viewer, 2}, {"after.txt", TextBytes("after"), 4}});
    WriteFileBytes(OutFile("Folivue.exe"), viewer);
    platform::faults::FailNth(platform::faults::Op::Open, 1);  // the viewer's file is locked
    archive_->ExtractAll(Out());
    EXPECT_TRUE(rec.Errors.empty());
    EXPECT_EQ(ReadFileBytes(OutFile("after.txt")), TextBytes("after"));

    // Different bytes in the locked file: not written.
    Bytes other = viewer;
    other[49999] ^= 1;
    WriteFileBytes(OutFile("Folivue.exe"), other);
    fs::remove(OutFile("after.txt"));
    rec.Clear();
    platform::faults::FailNth(platform::faults::Op::Open, 1);
    archive_->ExtractAll(Out());
    ASSERT_EQ(rec.Errors.size(), 1u);
    EXPECT_EQ(rec.Errors[0].Number, 9);
    EXPECT_FALSE(fs::exists(OutFile("after.txt")));
}

// A replacement that cannot be renamed over the old file: the new file goes, the old one stays as
// it was and the entry is reported with the system's reason; an old file that turns out to hold
// the entry's bytes counts as written.
TEST_F(Extraction, ReplacementThatCannotBeRenamedIsRemovedAndReported) {
    const Bytes fresh = Pattern(3000, 5);
    Load({{"a.bin", fresh, 2}, {"after.txt", TextBytes("after"), 4}});
    const Bytes old = Pattern(2000, 6);
    WriteFileBytes(OutFile("a.bin"), old);
    platform::faults::FailNth(platform::faults::Op::Rename, 1);
    archive_->ExtractAll(Out());
    ASSERT_EQ(rec.Errors.size(), 1u);
    EXPECT_EQ(rec.Errors[0].Number, 9);
    EXPECT_EQ(ReadFileBytes(OutFile("a.bin")), old);
    EXPECT_EQ(OutListing(), std::vector<std::string>{"a.bin"});  // no new file left beside it
    const clsFileArchive::WriteFailure& failure = archive_->LastWriteFailure();
    EXPECT_EQ(failure.Path, OutFile("a.bin"));
    EXPECT_NE(failure.System.Code, 0);
    EXPECT_FALSE(failure.System.Reason.empty());
    EXPECT_EQ(failure.Reason, failure.System.Shown());

    // The same bytes already there, though the first look at them failed (read 1 is that look):
    // after the failed rename they are found whole.
    WriteFileBytes(OutFile("a.bin"), fresh);
    rec.Clear();
    platform::faults::Reset();
    platform::faults::FailNth(platform::faults::Op::Read, 1);
    platform::faults::FailNth(platform::faults::Op::Rename, 1);
    archive_->ExtractAll(Out());
    EXPECT_TRUE(rec.Errors.empty()) << rec.Errors[0].Number;
    EXPECT_EQ(platform::faults::Count(platform::faults::Op::Rename), 1);
    EXPECT_EQ(ReadFileBytes(OutFile("a.bin")), fresh);
    EXPECT_EQ(OutListing(), (std::vector<std::string>{"a.bin", "after.txt"}));
}

// ---- Pictures ----

namespace {

const Bytes kPng = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d,
                    0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02,
                    0x01, 0x03, 0x00, 0x00, 0x00, 0xa7, 0xba, 0xf4, 0x59, 0x00, 0x00, 0x00,
                    0x03, 0x50, 0x4c, 0x54, 0x45, 0xff, 0x00, 0x00, 0x19, 0xe2, 0x09, 0x37,
                    0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x08, 0xd7, 0x63, 0x60,
                    0x60, 0x60, 0x00, 0x00, 0x00, 0x04, 0x00, 0x01, 0x27, 0x34, 0x27, 0x0a,
                    0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

const Bytes kJpeg = {
    0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
    0x00, 0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x10, 0x0b, 0x0c, 0x0e, 0x0c, 0x0a, 0x10,
    0x0e, 0x0d, 0x0e, 0x12, 0x11, 0x10, 0x13, 0x18, 0x28, 0x1a, 0x18, 0x16, 0x16, 0x18, 0x31, 0x23,
    0x25, 0x1d, 0x28, 0x3a, 0x33, 0x3d, 0x3c, 0x39, 0x33, 0x38, 0x37, 0x40, 0x48, 0x5c, 0x4e, 0x40,
    0x44, 0x57, 0x45, 0x37, 0x38, 0x50, 0x6d, 0x51, 0x57, 0x5f, 0x62, 0x67, 0x68, 0x67, 0x3e, 0x4d,
    0x71, 0x79, 0x70, 0x64, 0x78, 0x5c, 0x65, 0x67, 0x63, 0xff, 0xdb, 0x00, 0x43, 0x01, 0x11, 0x12,
    0x12, 0x18, 0x15, 0x18, 0x2f, 0x1a, 0x1a, 0x2f, 0x63, 0x42, 0x38, 0x42, 0x63, 0x63, 0x63, 0x63,
    0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63,
    0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63,
    0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63,
    0x63, 0x63, 0x63, 0xff, 0xc0, 0x00, 0x11, 0x08, 0x00, 0x02, 0x00, 0x03, 0x03, 0x01, 0x22, 0x00,
    0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xff, 0xc4, 0x00, 0x15, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0xff, 0xc4, 0x00,
    0x14, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0xff, 0xc4, 0x00, 0x15, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x06, 0xff, 0xc4, 0x00, 0x14, 0x11, 0x01,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0xff, 0xda, 0x00, 0x0c, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3f, 0x00, 0x8d, 0x01,
    0x78, 0x2b, 0xff, 0xd9};

const Bytes kBmp = {0x42, 0x4d, 0x4e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00,
                    0x00, 0x28, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
                    0x01, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                    0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x80, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00,
                    0x00, 0x00, 0x80, 0x00, 0x00, 0x80, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00};

}  // namespace

TEST_F(Extraction, ExtractImageDecodesPictures) {
    Load({{"p.png", kPng, 0},
          {"p.jpg", kJpeg, 0},
          {"p.bmp", kBmp, 2},
          {"t.txt", TextBytes("this is text, not a picture"), 4},
          {"empty.jpg", {}, 0}});
    for (const char* name : {"p.png", "p.jpg", "p.bmp"}) {
        SCOPED_TRACE(name);
        const auto picture = archive_->ExtractImage(name);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->Width, 3);
        EXPECT_EQ(picture->Height, 2);
    }
    EXPECT_TRUE(rec.Errors.empty());

    EXPECT_EQ(archive_->ExtractImage("t.txt"), nullptr);
    EXPECT_TRUE(rec.Log.empty());

    EXPECT_EQ(archive_->ExtractImage("empty.jpg"), nullptr);
    ASSERT_EQ(rec.Errors.size(), 1u);
    EXPECT_EQ(rec.Errors[0].Number, 8);
    EXPECT_EQ(rec.Errors[0].Description, "Invalid picture file");
}
