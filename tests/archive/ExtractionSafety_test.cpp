// Extraction never writes outside its target: not onto the file it reads, not through a hard
// link or a link put in place while it runs, not by replacing what a running program uses; it
// records what it wrote so that a swapped file is not taken for it; folder checks do not list.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "support/ArchiveTestUtil.h"
#include "archive/SafeNames.h"
#include "platform/EndCleanup.h"
#include "platform/Faults.h"
#include "platform/File.h"

using namespace qvtest;
namespace fs = std::filesystem;

namespace {

// The recorder, with the detail of each error and a hook run at each FileNameChange (between
// entries, before the entry is written).
class HookedRecorder : public Recorder {
  public:
    std::vector<std::string> Details;
    std::function<void(const std::string&)> OnName;

    void ErrorDetail(int32_t Number, const std::string& Description,
                     const std::string& Detail) override {
        Details.push_back(Detail);
        Recorder::Error(Number, Description);
    }
    void FileNameChange(const std::string& TheName) override {
        Recorder::FileNameChange(TheName);
        if (OnName) OnName(TheName);
    }
    // Run at each progress event (while an entry is being written).
    std::function<void()> OnProgress;
    void Progress(float Percent) override {
        Recorder::Progress(Percent);
        if (OnProgress) OnProgress();
    }
};

class ExtractionSafety : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directory(Out());
        archive_ = std::make_unique<TestArchive>(tmp.Sub("scratch"));
        archive_->SetEvents(&rec);
    }
    void TearDown() override {
        platform::faults::Reset();
        platform::SetPrivateCreation(false);
    }

    std::string Out() const { return tmp.Sub("out"); }
    std::string OutFile(const std::string& rel) const {
        return Out() + Sep() + archive::ToPlatformPath(rel);
    }
    // Writes the archive to path and loads it in place.
    void LoadAt(const std::string& path, const std::vector<TestEntry>& entries) {
        WriteFileBytes(path, BuildArchive(entries));
        archive_->LoadFile(path, true, 1, "");
        ASSERT_TRUE(rec.Errors.empty());
        ASSERT_TRUE(archive_->FileOpened());
        rec.Clear();
    }
    void Load(const std::vector<TestEntry>& entries) {
        fs::create_directories(tmp.Sub("arc"));
        LoadAt(tmp.Sub("arc") + Sep() + "book" + std::to_string(loads_++) + ".mar", entries);
    }
    static bool MakeFolderLink(const std::string& to, const std::string& at) {
        std::error_code ec;
        fs::create_directory_symlink(to, at, ec);
        return !ec;
    }

    TempDir tmp;
    HookedRecorder rec;
    std::unique_ptr<TestArchive> archive_;
    int loads_ = 0;
};

}  // namespace

TEST_F(ExtractionSafety, TheArchiveBeingReadIsNeverReplaced) {
    // An archive holding an entry of its own name, extracted into its own folder; then the same
    // file under another name (a hard link): the file is recognised by identity, not spelling.
    const std::string arc = OutFile("mybook.arc");
    const std::vector<TestEntry> entries = {{"first.txt", TextBytes("first"), 4},
                                            {"mybook.arc", TextBytes("not the archive"), 2},
                                            {"after.txt", TextBytes("after"), 4}};
    LoadAt(arc, entries);
    const Bytes before = ReadFileBytes(arc);
    archive_->ExtractAll(Out());
    ASSERT_EQ(rec.Errors.size(), 1u);
    EXPECT_EQ(rec.Errors[0].Number, 9);
    EXPECT_EQ(rec.Errors[0].Description, "File could not be written");
    EXPECT_NE(rec.Details[0].find("mybook.arc"), std::string::npos) << rec.Details[0];
    EXPECT_EQ(ReadFileBytes(arc), before);
    EXPECT_FALSE(fs::exists(OutFile("after.txt")));

    std::error_code ec;
    fs::create_hard_link(arc, OutFile("alias.arc"), ec);
    if (ec) GTEST_SKIP() << "hard links cannot be made here: " << ec.message();
    rec.Clear();
    LoadAt(OutFile("alias.arc"), {{"mybook.arc", TextBytes("not the archive either"), 2}});
    const Bytes aliasBefore = ReadFileBytes(OutFile("alias.arc"));
    archive_->ExtractAll(Out());
    ASSERT_EQ(rec.Errors.size(), 1u);
    EXPECT_EQ(rec.Errors[0].Number, 9);
    EXPECT_EQ(ReadFileBytes(OutFile("alias.arc")), aliasBefore);
    EXPECT_EQ(ReadFileBytes(arc), aliasBefore);  // one file, two names
}

TEST_F(ExtractionSafety, TargetsAreReplacedByNewFilesNeverWrittenThrough) {
    // A hard link in the target to a file outside it: the outside file keeps its bytes, and the
    // target becomes a file of its own, private to the user.
    fs::create_directories(OutFile("book"));
    fs::create_directory(tmp.Sub("outside"));
    const std::string important = tmp.Sub("outside") + Sep() + "important.txt";
    WriteFileBytes(important, TextBytes("important and longer than the entry"));
    std::error_code ec;
    fs::create_hard_link(important, OutFile("book\\a.txt"), ec);
    if (ec) GTEST_SKIP() << "hard links cannot be made here: " << ec.message();
    const auto mode = fs::status(important).permissions();

    platform::SetPrivateCreation(true);
    Load({{"book\\", {}, 0}, {"book\\a.txt", TextBytes("the book's text"), 4}, {"new\\", {}, 0}});
    archive_->ExtractAll(Out());
    EXPECT_TRUE(rec.Errors.empty());
    EXPECT_EQ(ReadFileBytes(important), TextBytes("important and longer than the entry"));
    EXPECT_EQ(fs::status(important).permissions(), mode);
    EXPECT_EQ(ReadFileBytes(OutFile("book\\a.txt")), TextBytes("the book's text"));
    EXPECT_EQ(fs::hard_link_count(OutFile("book\\a.txt")), 1u);
    if (platform::kSep == '/') {
        EXPECT_EQ(fs::status(OutFile("book\\a.txt")).permissions() & fs::perms::all,
                  fs::perms(0600));
        EXPECT_EQ(fs::status(OutFile("new")).permissions() & fs::perms::all, fs::perms(0700));
    }
    EXPECT_EQ(rec.Log, (std::vector<std::string>{"Nbook\\", "Nbook\\a.txt", "P", "P", "Nnew\\"}));

    // A replacement that fails part-way leaves the old file as it was and nothing beside it.
    WriteFileBytes(OutFile("c.bin"), TextBytes("old bytes"));
    rec.Clear();
    Load({{"c.bin", Pattern(100000), 2}});
    platform::faults::FailNth(platform::faults::Op::Write, 2);
    archive_->ExtractAll(Out());
    ASSERT_EQ(rec.Errors.size(), 1u);
    EXPECT_EQ(rec.Errors[0].Number, 9);
    EXPECT_EQ(ReadFileBytes(OutFile("c.bin")), TextBytes("old bytes"));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Out()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"book", "c.bin", "new"}));
}

TEST_F(ExtractionSafety, AnIdenticalTargetIsLeftAloneWithTheSameProgress) {
    // A second start of a book: files already holding the entry's bytes are not rewritten (a
    // program may be running from them); the events are those of a write.
    const Bytes big = Pattern(100000, 3);
    const std::vector<TestEntry> entries = {{"big.bin", big, 2},
                                            {"small.txt", TextBytes("small"), 4}};
    Load(entries);
    archive_->ExtractAll(Out());
    ASSERT_TRUE(rec.Errors.empty());
    const std::vector<std::string> firstLog = rec.Log;
    const std::vector<float> firstProgress = rec.Progress_;
    const auto stamp = fs::last_write_time(OutFile("big.bin"));
    WriteFileBytes(tmp.Sub("marker"), {});
    // Identity of the file kept: a hard link beside it sees every rewrite in place, and a
    // replacement shows as a different link count.
    std::error_code ec;
    fs::create_hard_link(OutFile("big.bin"), tmp.Sub("big.same"), ec);

    rec.Clear();
    Load(entries);
    archive_->ExtractAll(Out());
    EXPECT_TRUE(rec.Errors.empty());
    EXPECT_EQ(rec.Log, firstLog);
    EXPECT_EQ(rec.Progress_, firstProgress);
    EXPECT_EQ(fs::last_write_time(OutFile("big.bin")), stamp);
    if (!ec && platform::kSep == '/') {  // Wine reports no link counts
        EXPECT_EQ(fs::hard_link_count(OutFile("big.bin")), 2u);
    }
    EXPECT_TRUE(archive_->IsWrittenFile(Out(), "big.bin"));
}

TEST_F(ExtractionSafety, AnIdenticalTargetOfTheUsersIsMadeAsPrivateAsANewOne) {
    // A file left from an earlier run with wider modes, holding the entry's bytes: kept (same
    // file), but no more readable by others than a file this run would create; an executable
    // one too (the viewer gets its execute bit only when it is started).
    if (platform::kSep != '/') GTEST_SKIP() << "file modes are POSIX only";
    const Bytes text = TextBytes("kept text");
    WriteFileBytes(OutFile("kept.txt"), text);
    WriteFileBytes(OutFile("viewer.bin"), TextBytes("viewer"));
    fs::permissions(OutFile("kept.txt"), fs::perms(0644));
    fs::permissions(OutFile("viewer.bin"), fs::perms(0755));
    std::error_code ec;
    fs::create_hard_link(OutFile("kept.txt"), tmp.Sub("kept.same"), ec);

    platform::SetPrivateCreation(true);
    Load({{"kept.txt", text, 4}, {"viewer.bin", TextBytes("viewer"), 2}});
    archive_->ExtractAll(Out());
    EXPECT_TRUE(rec.Errors.empty());
    EXPECT_EQ(fs::status(OutFile("kept.txt")).permissions() & fs::perms::all, fs::perms(0600));
    EXPECT_EQ(fs::status(OutFile("viewer.bin")).permissions() & fs::perms::all, fs::perms(0600));
    if (!ec) {
        EXPECT_EQ(fs::hard_link_count(OutFile("kept.txt")), 2u);  // the same file, kept
    }
    EXPECT_TRUE(archive_->IsWrittenFile(Out(), "kept.txt"));

    // Without private creation (the packer's extract), modes stay the user's own choice.
    platform::SetPrivateCreation(false);
    fs::permissions(OutFile("kept.txt"), fs::perms(0644));
    rec.Clear();
    Load({{"kept.txt", text, 4}});
    archive_->ExtractAll(Out());
    EXPECT_TRUE(rec.Errors.empty());
    EXPECT_EQ(fs::status(OutFile("kept.txt")).permissions() & fs::perms::all, fs::perms(0644));
}

TEST_F(ExtractionSafety, AFolderSwappedForALinkBetweenEntriesIsNeverFollowed) {
    const std::string elsewhere = tmp.Sub("elsewhere");
    fs::create_directory(elsewhere);
    if (!MakeFolderLink(elsewhere, tmp.Sub("probe")))
        GTEST_SKIP() << "symbolic links cannot be made here";
    fs::remove(tmp.Sub("probe"));

    // Just before book\a.txt is written, the folder book (made and opened by the run) is moved
    // away and a link to a folder outside takes its name; likewise for a file's own name.
    bool swapped = false;
    rec.OnName = [&](const std::string& name) {
        if (name == "book\\a.txt") {
            std::error_code ec;
            fs::rename(OutFile("book"), OutFile("moved"), ec);
            swapped = !ec;  // Windows keeps a folder in use from being moved: nothing to follow
            if (swapped) {
                ASSERT_TRUE(MakeFolderLink(elsewhere, OutFile("book")));
            }
        }
        if (name == "x.txt") {
            std::error_code ec;
            fs::create_symlink(tmp.Sub("victim.txt"), OutFile("x.txt"), ec);
        }
    };
    WriteFileBytes(tmp.Sub("victim.txt"), TextBytes("precious"));
    Load({{"book\\", {}, 0},
          {"book\\a.txt", TextBytes("a"), 4},
          {"book\\b.txt", TextBytes("b"), 4},
          {"other\\", {}, 0},
          {"book\\c.txt", TextBytes("c"), 4}});
    archive_->ExtractAll(Out());
    EXPECT_TRUE(fs::is_empty(elsewhere));
    if (swapped) {
        // The entries in the open folder went where that folder now is, inside the target; the
        // next one, reaching book by its name again, meets the link: named, then stopped.
        EXPECT_EQ(ReadFileBytes(OutFile("moved\\a.txt")), TextBytes("a"));
        EXPECT_EQ(ReadFileBytes(OutFile("moved\\b.txt")), TextBytes("b"));
        ASSERT_EQ(rec.Errors.size(), 1u);
        EXPECT_EQ(rec.Errors[0].Number, 7);
        EXPECT_EQ(rec.Log.back(), "E7");
        EXPECT_EQ(rec.Names.back(), "book\\c.txt");
    } else {
        EXPECT_TRUE(rec.Errors.empty());
    }

    rec.Clear();
    Load({{"x.txt", TextBytes("evil"), 2}});
    archive_->ExtractAll(Out());
    ASSERT_EQ(rec.Errors.size(), 1u);
    EXPECT_EQ(rec.Errors[0].Number, 7);
    EXPECT_EQ(ReadFileBytes(tmp.Sub("victim.txt")), TextBytes("precious"));
}

// An end from outside (Ctrl+C, SIGTERM) while an entry is being written removes the part-written
// file through the folder the extraction holds: with that folder's path swapped for a link to
// another folder holding a file of the same name, the other file stays (the CLI's extract and
// the launcher both write through here).
TEST_F(ExtractionSafety, AnEndFromOutsideRemovesThePartFileInTheFolderHeld) {
    if (platform::kSep == '\\') GTEST_SKIP() << "a folder held cannot be moved on Windows";
    const std::string elsewhere = tmp.Sub("elsewhere");
    fs::create_directory(elsewhere);
    WriteFileBytes(elsewhere + Sep() + "big.bin", TextBytes("the reader's own"));
    bool ended = false;
    rec.OnProgress = [&] {
        if (ended || rec.Names.empty() || rec.Names.back() != "book\\big.bin") return;
        ended = true;
        ASSERT_TRUE(fs::exists(OutFile("book\\big.bin")));  // being written
        fs::rename(OutFile("book"), OutFile("moved"));
        ASSERT_TRUE(MakeFolderLink(elsewhere, OutFile("book")));
        platform::RunEndCleanup();
    };
    Load({{"book\\", {}, 0},
          {"book\\a.txt", TextBytes("a"), 4},
          {"book\\big.bin", Bytes(256 * 1024, 7), 4}});
    archive_->ExtractAll(Out());
    rec.OnProgress = nullptr;
    ASSERT_TRUE(ended);
    EXPECT_EQ(ReadFileBytes(elsewhere + Sep() + "big.bin"), TextBytes("the reader's own"));
    EXPECT_FALSE(fs::exists(OutFile("moved\\big.bin")));
    EXPECT_EQ(ReadFileBytes(OutFile("moved\\a.txt")), TextBytes("a"));  // whole: it stays
}

TEST_F(ExtractionSafety, OnlyTheFileWrittenIsTakenForTheWrittenEntry) {
    const Bytes viewer = Pattern(40000, 5);
    Load({{"Folivue.exe", viewer, 2},
          {"sub\\", {}, 0},
          {"sub\\v.exe", viewer, 2},
          {"notes.txt", TextBytes("n"), 4}});
    archive_->ExtractAll(Out());
    ASSERT_TRUE(rec.Errors.empty());
    EXPECT_TRUE(archive_->IsWrittenFile(Out(), "Folivue.exe"));
    EXPECT_TRUE(archive_->IsWrittenFile(Out() + Sep(), "sub\\v.exe"));
    EXPECT_FALSE(archive_->IsWrittenFile(Out(), "FOLIVUE.EXE"));       // the stored name exactly
    EXPECT_FALSE(archive_->IsWrittenFile(tmp.Path(), "Folivue.exe"));  // another folder
    EXPECT_FALSE(archive_->IsWrittenFile(Out(), "missing.exe"));

    // Started through its folder held open, made executable through its descriptor.
    std::string started;
    EXPECT_TRUE(archive_->StartWrittenFile(Out(), "sub\\v.exe", true, [&](const std::string& p) {
        started = p;
        EXPECT_EQ(ReadFileBytes(p), viewer);  // the path reaches the file while it is held
    }));
    EXPECT_FALSE(started.empty());
    if (platform::kSep == '/') {
        EXPECT_EQ(fs::status(OutFile("sub\\v.exe")).permissions() & fs::perms::owner_exec,
                  fs::perms::owner_exec);
    }

    // Replaced after the run by a file with the very same bytes: not the file written.
    fs::rename(OutFile("Folivue.exe"), tmp.Sub("kept.exe"));
    WriteFileBytes(OutFile("Folivue.exe"), viewer);
    EXPECT_FALSE(archive_->IsWrittenFile(Out(), "Folivue.exe"));
    bool called = false;
    EXPECT_FALSE(archive_->StartWrittenFile(Out(), "Folivue.exe", true,
                                            [&](const std::string&) { called = true; }));
    EXPECT_FALSE(called);

    // The viewer's folder swapped for a link to a folder holding the written file itself.
    std::error_code ec;
    fs::rename(OutFile("sub"), tmp.Sub("sub.real"), ec);
    if (!ec && MakeFolderLink(tmp.Sub("sub.real"), OutFile("sub"))) {
        EXPECT_FALSE(archive_->IsWrittenFile(Out(), "sub\\v.exe"));
        EXPECT_FALSE(archive_->StartWrittenFile(Out(), "sub\\v.exe", true,
                                                [&](const std::string&) { called = true; }));
        EXPECT_FALSE(called);
    }

    // A stopped extraction records nothing for the entries it did not write.
    rec.Clear();
    Load({{"first.txt", TextBytes("1"), 4},
          {"..\\bad", TextBytes("x"), 2},
          {"last.exe", viewer, 2}});
    archive_->ExtractAll(Out());
    ASSERT_EQ(rec.Errors.size(), 1u);
    EXPECT_TRUE(archive_->IsWrittenFile(Out(), "first.txt"));
    EXPECT_FALSE(archive_->IsWrittenFile(Out(), "last.exe"));
}

TEST_F(ExtractionSafety, FolderChecksDoNotListFolders) {
    // Thousands of files in one folder, its folder record repeated every hundred files: each
    // folder record costs one folder open, never a listing of the folder (once quadratic).
    std::vector<TestEntry> entries;
    entries.push_back({"book\\", {}, 0});
    for (int i = 0; i < 3000; ++i) {
        if (i % 100 == 99) entries.push_back({"book\\", {}, 0});
        entries.push_back(
            {"book\\f" + std::to_string(i) + ".txt", TextBytes(std::to_string(i)), 4});
    }
    Load(entries);
    platform::faults::Reset();
    archive_->ExtractAll(Out());
    EXPECT_TRUE(rec.Errors.empty());
    EXPECT_EQ(platform::faults::Count(platform::faults::Op::List), 0);
    EXPECT_EQ(ReadFileBytes(OutFile("book\\f2999.txt")), TextBytes("2999"));
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(OutFile("book")))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 3000u);
}
