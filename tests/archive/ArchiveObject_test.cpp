// The archive object: creation and release, the scratch folder, loading in place and through
// the working file, the failure states of loading, lookup by name, the chunked copy's progress.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "support/ArchiveTestUtil.h"
#include "platform/Error.h"
#include "platform/Faults.h"
#include "platform/File.h"

using namespace qvtest;
using platform::Currency;
namespace fs = std::filesystem;

namespace {

// Four entries of three sorts: a folder (its name ends in a backslash and it has no data), a file
// inside it, a 40000-byte file larger than one 32768-byte copy chunk, and an empty file.
std::vector<TestEntry> SampleEntries() {
    return {{"book\\", {}, 0},
            {"book\\a.txt", TextBytes("alpha text"), 4},
            {"notes.txt", Pattern(40000, 3), 4},
            {"empty.bin", {}, 2}};
}

// Writes prefix bytes, the archive built for position P = prefix + 1, then a trailer.
std::string WriteEmbedded(const TempDir& t, const std::string& name,
                          const std::vector<TestEntry>& e, size_t prefix, bool passworded = false,
                          int32_t hash = 0) {
    // The prefix fills positions 1..prefix, so the archive has to be built for position prefix +
    // 1. Then every DataPos it records points into this same file.
    Bytes file = Pattern(prefix, 9);
    const Bytes a = BuildArchive(e, static_cast<int32_t>(prefix + 1), passworded, hash);
    file.insert(file.end(), a.begin(), a.end());
    // Bytes after the archive's own end: a load that read to the end of the file, instead of to
    // the archive's end, would show up in the tests that compare sizes and positions.
    const Bytes trailer = {0x01, 0x02, 0x03, 0x04};
    file.insert(file.end(), trailer.begin(), trailer.end());
    const std::string path = t.Sub(name);
    WriteFileBytes(path, file);
    return path;
}

// An archive that starts at position 1 and fills the whole file.
std::string WriteAlone(const TempDir& t, const std::string& name, const std::vector<TestEntry>& e,
                       bool passworded = false, int32_t hash = 0) {
    const std::string path = t.Sub(name);
    WriteFileBytes(path, BuildArchive(e, 1, passworded, hash));
    return path;
}

class ArchiveObject : public ::testing::Test {
  protected:
    // Resets the fault counters and armed failures after every test, so a FailNth set in one test
    // cannot fail a write in the next.
    void TearDown() override { platform::faults::Reset(); }
    TempDir tmp;
    // The folder does not exist before the test: creating the archive makes it, unless a test
    // creates it first.
    std::string Scratch() const { return tmp.Sub("scratch"); }
};

}  // namespace

TEST_F(ArchiveObject, CreationMakesOwnScratchFolderWithEmptyWorkingArchive) {
    {
        TestArchive a(Scratch());
        EXPECT_TRUE(a.OwnsScratchFolder);
        EXPECT_TRUE(a.FileOpened());
        EXPECT_EQ(a.FileCount(), 0);
        // Positions are 1-based. An empty archive is the 74-byte header alone, so the next free
        // position is 74 + 1 = 75.
        EXPECT_EQ(a.NextPos, 75);
        EXPECT_EQ(a.TempArchivePath, Scratch() + Sep() + "TempArchive.mar");
        const Bytes w = ReadFileBytes(a.TempArchivePath);
        ASSERT_EQ(w.size(), 74u);
        EXPECT_EQ(std::string(w.begin(), w.begin() + 64), archive::FixedText("Quorvelin", 64));
        // Bytes 70..73 (0-based) hold the entry count, little-endian, which starts at zero.
        EXPECT_EQ(GetLE(w, 70, 4), 0u);

        a.Terminate();
        EXPECT_FALSE(a.FileOpened());
        EXPECT_FALSE(fs::exists(Scratch()));
        // Terminate has to be safe to repeat, because the destructor at the end of the block calls
        // it again.
        a.Terminate();  // the second call changes nothing
        EXPECT_FALSE(a.FileOpened());
        EXPECT_FALSE(fs::exists(Scratch()));
    }
    EXPECT_FALSE(fs::exists(Scratch()));
}

TEST_F(ArchiveObject, ScratchFolderNotOursKeepsEverythingButTheWorkingFile) {
    fs::create_directory(Scratch());
    // A file the archive did not create. Release must delete only the working file inside the
    // folder it was given.
    WriteFileBytes(Scratch() + Sep() + "keep.me", TextBytes("mine"));
    {
        TestArchive a(Scratch());
        EXPECT_FALSE(a.OwnsScratchFolder);
        EXPECT_TRUE(fs::exists(a.TempArchivePath));
    }  // release = Terminate
    EXPECT_TRUE(fs::exists(Scratch() + Sep() + "keep.me"));
    EXPECT_FALSE(fs::exists(Scratch() + Sep() + "TempArchive.mar"));
}

TEST_F(ArchiveObject, ScratchFolderThatCannotBeMadeStillReadsInPlace) {
    const std::string archivePath = WriteAlone(tmp, "book.mar", SampleEntries());
    Recorder rec;
    // Two missing levels of folders cannot be made, so there is no working file, FileOpened is
    // false and CurFileNum stays 0. An in-place load never needs the scratch folder.
    TestArchive a(tmp.Sub("no") + Sep() + "such" + Sep() + "scratch");
    a.SetEvents(&rec);
    EXPECT_FALSE(a.FileOpened());
    EXPECT_EQ(a.CurFileNum, 0);
    a.LoadFile(archivePath, true, 1, "");
    EXPECT_TRUE(rec.Errors.empty());
    EXPECT_EQ(a.FileCount(), 4);
    EXPECT_EQ(a.ExtractString("book\\a.txt", -1), "alpha text");
}

TEST_F(ArchiveObject, EmptyArchiveLoadsInPlaceAndThroughWorkingFile) {
    const std::string path = WriteEmbedded(tmp, "e.bin", {}, 100);
    TestArchive a(Scratch());
    Recorder rec;
    a.SetEvents(&rec);
    // The archive starts at 101, after the 100 prefix bytes. With no entries NextPos is 101 + 74 =
    // 175, and the trailer is not counted.
    a.LoadFile(path, true, 101, "");
    EXPECT_TRUE(rec.Errors.empty());
    EXPECT_EQ(a.FileCount(), 0);
    EXPECT_EQ(a.NextPos, 101 + 74);
    EXPECT_TRUE(a.OpenedReadOnly);

    const std::string alone = WriteAlone(tmp, "e.mar", {});
    // Loading through the working file starts over at position 1, whatever the source position
    // was. It is the only one of these two loads that raises a name event, "Loading file".
    a.LoadFile(alone, false, 1, "");
    EXPECT_TRUE(rec.Errors.empty());
    EXPECT_EQ(a.FileCount(), 0);
    EXPECT_EQ(a.NextPos, 75);
    EXPECT_FALSE(a.OpenedReadOnly);
    EXPECT_EQ(rec.Names, std::vector<std::string>{"Loading file"});
}

TEST_F(ArchiveObject, InPlaceAtPositionEqualsAloneAtOne) {
    const std::vector<TestEntry> e = SampleEntries();
    const std::string alone = WriteAlone(tmp, "alone.mar", e);
    const std::string embedded = WriteEmbedded(tmp, "book.exe", e, 12345);

    TestArchive a(Scratch()), b(tmp.Sub("scratch2"));
    a.LoadFile(alone, true, 1, "");
    b.LoadFile(embedded, true, 12346, "");
    ASSERT_EQ(a.FileCount(), 4);
    ASSERT_EQ(b.FileCount(), 4);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(a.FileNames(i), b.FileNames(i));
        // The same entries at a start that is 12345 further on have every DataPos 12345 greater.
        // Reading the data through those positions gives the same bytes.
        EXPECT_EQ(a.Entries[i].DataPos + 12345, b.Entries[i].DataPos) << i;
        EXPECT_EQ(a.GetFileData(a.FileNames(i)), e[i].Data);
        EXPECT_EQ(b.GetFileData(b.FileNames(i)), e[i].Data);
    }
    // NextPos is one past the last byte of the archive: its size + 1 when it starts at 1.
    EXPECT_EQ(a.NextPos, static_cast<int32_t>(BuildArchive(e).size()) + 1);
    EXPECT_EQ(b.NextPos, a.NextPos + 12345);
}

TEST_F(ArchiveObject, ThroughWorkingFileTheCopyHoldsExactlyTheArchiveAtOne) {
    const std::vector<TestEntry> e = SampleEntries();
    const std::string embedded = WriteEmbedded(tmp, "book.exe", e, 777);
    TestArchive a(Scratch());
    Recorder rec;
    a.SetEvents(&rec);
    a.LoadFile(embedded, false, 778, "");
    ASSERT_TRUE(rec.Errors.empty());
    ASSERT_EQ(a.FileCount(), 4);
    // The copy is rebased: after a load through the working file, StartPos is 1 even though the
    // source archive started at 778.
    EXPECT_EQ(a.StartPos, 1);
    EXPECT_FALSE(a.OpenedReadOnly);
    // The working file is the archive alone, as if it had been saved at position 1.
    EXPECT_EQ(ReadFileBytes(a.TempArchivePath), BuildArchive(e, 1));
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(a.GetFileData(a.FileNames(i)), e[i].Data);
    ASSERT_FALSE(rec.Names.empty());
    EXPECT_EQ(rec.Names.front(), "Loading file");
    ASSERT_GE(rec.Progress_.size(), 2u);
    // Progress always opens with 0 and closes with 1. The 40000-byte entry is more than one chunk,
    // so there are at least two events.
    EXPECT_EQ(rec.Progress_.front(), 0.0f);
    EXPECT_EQ(rec.Progress_.back(), 1.0f);
}

TEST_F(ArchiveObject, WorkingFileIsCutToTheLoadedArchive) {
    const std::string big = WriteAlone(tmp, "big.mar", {{"big.bin", Pattern(100000), 2}});
    const std::string small = WriteAlone(tmp, "small.mar", {{"s.txt", TextBytes("s"), 4}});
    TestArchive a(Scratch());
    a.LoadFile(big, false, 1, "");
    ASSERT_EQ(a.FileCount(), 1);
    a.LoadFile(small, false, 1, "");
    ASSERT_EQ(a.FileCount(), 1);
    // The small archive is 74 header bytes + one 271-byte record + 1 data byte = 346. The working
    // file must shrink to that size and not keep the tail of the 100000-byte archive loaded before
    // it.
    EXPECT_EQ(fs::file_size(a.TempArchivePath), 74u + 271u + 1u);
    EXPECT_EQ(a.NextPos, 74 + 271 + 1 + 1);
    // NewFile empties it again.
    a.NewFile();
    // NewFile cuts the working file back to the header alone.
    EXPECT_EQ(fs::file_size(a.TempArchivePath), 74u);
}

TEST_F(ArchiveObject, MissingFileChangesNothing) {
    const std::string path = WriteAlone(tmp, "a.mar", SampleEntries());
    TestArchive a(Scratch());
    Recorder rec;
    a.SetEvents(&rec);
    a.LoadFile(path, true, 1, "");
    ASSERT_EQ(a.FileCount(), 4);
    const int16_t num = a.CurFileNum;
    // A missing file is caught before anything is released. There is no event and no error, and
    // the earlier archive, its number, StartPos and read-only flag all stay as they were.
    a.LoadFile(tmp.Sub("missing.mar"), false, 5, "x");
    EXPECT_TRUE(rec.Log.empty());
    EXPECT_EQ(a.FileCount(), 4);
    EXPECT_EQ(a.CurFileNum, num);
    EXPECT_EQ(a.StartPos, 1);
    EXPECT_TRUE(a.OpenedReadOnly);
}

TEST_F(ArchiveObject, ShortFileInPlaceIsCorruptAndStaysOpen) {
    const std::string path = tmp.Sub("short.mar");
    // 73 bytes is one short of a header, which gives code 7. The file stays open, with no entries.
    WriteFileBytes(path, Bytes(73, 0));
    TestArchive a(Scratch());
    Recorder rec;
    a.SetEvents(&rec);
    a.LoadFile(path, true, 1, "");
    ASSERT_EQ(rec.Errors.size(), 1u);
    EXPECT_EQ(rec.Errors[0].Number, 7);
    EXPECT_EQ(rec.Errors[0].Description, "Archive is corrupt");
    EXPECT_TRUE(a.FileOpened());
    EXPECT_EQ(a.FileCount(), 0);
    EXPECT_TRUE(a.OpenedReadOnly);
    // A header that would start inside the file but end beyond it is just as short.
    const std::string path2 = WriteAlone(tmp, "ok.mar", {});
    rec.Clear();
    // Loaded at position 2, the 74-byte header would take positions 2..75, one byte past the end
    // of a 74-byte file.
    a.LoadFile(path2, true, 2, "");
    ASSERT_EQ(rec.Errors.size(), 1u);
    EXPECT_EQ(rec.Errors[0].Number, 7);
}

TEST_F(ArchiveObject, PasswordTable) {
    const int32_t hash = archive::HashPassword("open sesame");
    const std::string path = WriteAlone(tmp, "p.mar", SampleEntries(), true, hash);
    const struct {
        const char* password;
        int code;  // 0: loads
    } cases[] = {{"", 4}, {"Open sesame", 5}, {"open sesame ", 5}, {"open sesame", 0}};
    for (const auto& c : cases) {
        for (bool readOnly : {true, false}) {
            TestArchive a(Scratch());
            Recorder rec;
            a.SetEvents(&rec);
            a.LoadFile(path, readOnly, 1, c.password);
            SCOPED_TRACE(std::string("password '") + c.password + "' readOnly " +
                         std::to_string(readOnly));
            if (c.code == 0) {
                EXPECT_TRUE(rec.Errors.empty());
                EXPECT_TRUE(a.FileOpened());
                EXPECT_EQ(a.FileCount(), 4);
            } else {
                ASSERT_EQ(rec.Errors.size(), 1u);
                EXPECT_EQ(rec.Errors[0].Number, c.code);
                EXPECT_EQ(rec.Errors[0].Description, archive::ErrorMessage(c.code));
                EXPECT_FALSE(a.FileOpened());
                EXPECT_EQ(a.FileCount(), 0);
                // The header is read before the password check fails, so its flag and hash stay
                // readable even though no file is opened.
                EXPECT_TRUE(a.Header.Passworded);
                EXPECT_EQ(a.Header.PasswordHash, hash);
            }
        }
    }
}

TEST_F(ArchiveObject, ArchiveWithoutPasswordLoadsWhateverIsGiven) {
    const std::string path = WriteAlone(tmp, "np.mar", SampleEntries());
    TestArchive a(Scratch());
    Recorder rec;
    a.SetEvents(&rec);
    a.LoadFile(path, true, 1, "anything");
    EXPECT_TRUE(rec.Errors.empty());
    EXPECT_EQ(a.FileCount(), 4);
}

// The 30-character password throws an overflow error after the new header has been read. The
// earlier archive's entries must not stay reachable beside that header.
TEST_F(ArchiveObject, PasswordTooLongForTheHashThrowsAndLeavesNoTableToWalk) {
    const std::string first = WriteAlone(tmp, "first.mar", {{"x.txt", TextBytes("x"), 4}});
    const std::string path = WriteAlone(tmp, "p.mar", SampleEntries(), true, 12345);
    TestArchive a(Scratch());
    a.LoadFile(first, true, 1, "");
    ASSERT_EQ(a.FileCount(), 1);
    try {
        // A platform error raised out of LoadFile, not an archive error reported through events.
        a.LoadFile(path, true, 1, std::string(30, 'z'));
        FAIL() << "expected the overflow error";
    } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.Number(), platform::err::kOverflow);
    }
    EXPECT_TRUE(a.FileOpened());
    EXPECT_EQ(a.Header.PasswordHash, 12345);  // the header as read
    EXPECT_EQ(a.FileCount(), 0);              // but no entry is reachable
    EXPECT_EQ(a.FindEntry("x.txt"), -1);
}

TEST_F(ArchiveObject, CloseFileKeepsThePasswordFields) {
    const int32_t hash = archive::HashPassword("pw");
    const std::string path = WriteAlone(tmp, "p.mar", SampleEntries(), true, hash);
    TestArchive a(Scratch());
    a.LoadFile(path, true, 1, "pw");
    ASSERT_EQ(a.FileCount(), 4);
    a.CloseFile();
    EXPECT_FALSE(a.FileOpened());
    EXPECT_EQ(a.FileCount(), 0);
    EXPECT_TRUE(a.Header.Passworded);
    EXPECT_EQ(a.Header.PasswordHash, hash);
    // With nothing open, CloseFile returns without doing anything, and CurFileNum stays 0.
    a.CloseFile();  // nothing open: nothing happens
    EXPECT_EQ(a.CurFileNum, 0);
}

TEST_F(ArchiveObject, NewFileAfterInPlaceLoadGoesBackToTheWorkingFile) {
    const std::string path = WriteAlone(tmp, "a.mar", SampleEntries());
    TestArchive a(Scratch());
    a.LoadFile(path, true, 1, "");
    ASSERT_TRUE(a.OpenedReadOnly);
    a.NewFile();
    EXPECT_FALSE(a.OpenedReadOnly);
    EXPECT_TRUE(a.FileOpened());
    EXPECT_EQ(a.FileCount(), 0);
    // NewFile stops using the archive read in place and goes back to an empty working archive at
    // 75.
    EXPECT_EQ(a.NextPos, 75);
    const Bytes w = ReadFileBytes(a.TempArchivePath);
    ASSERT_EQ(w.size(), 74u);
    EXPECT_EQ(GetLE(w, 70, 4), 0u);
    // The archive file itself was not touched.
    EXPECT_EQ(ReadFileBytes(path), BuildArchive(SampleEntries()));
}

TEST_F(ArchiveObject, StartPosBelowOneLoadsAsFarAsNothingIsReadBeforeTheFile) {
    // The arguments are kept and the earlier archive is let go; the read before the file's
    // first byte is what fails (error 52), after a file too short for a header got code 7.
    const std::string earlier = WriteAlone(tmp, "earlier.mar", SampleEntries());
    const std::string path = WriteAlone(tmp, "a.mar", {{"x.txt", TextBytes("x"), 4}});
    const std::string tiny = tmp.Sub("tiny.bin");
    WriteFileBytes(tiny, Bytes(10, 0));
    // True only when the load throws error kBadFileNameOrNumber. Any other error is not caught
    // here and fails the test.
    auto refused = [](const std::function<void()>& load) {
        try {
            load();
        } catch (const platform::RuntimeError& e) {
            return e.Number() == platform::err::kBadFileNameOrNumber;
        }
        return false;
    };
    struct Case {
        const char* what;
        bool readOnly;
        int32_t start;
        std::string file;
        bool throws;
        std::vector<std::string> log;
        bool openAfter;
    } cases[] = {
        {"in place", true, 0, path, true, {}, true},
        {"in place, far before", true, -5, path, true, {}, true},
        {"in place, too short for a header", true, 0, tiny, false, {"E7"}, true},
        {"through the working file", false, -5, path, true, {"NLoading file"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestArchive a(Scratch());
        Recorder rec;
        a.SetEvents(&rec);
        // Each case first loads a 4-entry archive, so that FileCount 0 afterwards shows the
        // earlier entries were released.
        a.LoadFile(earlier, true, 1, "");
        ASSERT_EQ(a.FileCount(), 4);
        rec.Clear();
        if (c.throws)
            EXPECT_TRUE(refused([&] { a.LoadFile(c.file, c.readOnly, c.start, ""); }));
        else
            EXPECT_NO_THROW(a.LoadFile(c.file, c.readOnly, c.start, ""));
        EXPECT_EQ(rec.Log, c.log);
        EXPECT_EQ(a.StartPos, c.start);
        EXPECT_EQ(a.OpenedReadOnly, c.readOnly);
        EXPECT_EQ(a.FileCount(), 0);
        EXPECT_EQ(a.FileOpened(), c.openAfter);
        if (c.openAfter) {
            EXPECT_EQ(a.ArchivePath, c.file);
        }
    }
    // A file that does not exist still changes nothing.
    TestArchive a(Scratch());
    a.LoadFile(earlier, true, 1, "");
    // The existence check comes first, so even start 0 changes nothing for a missing file.
    a.LoadFile(tmp.Sub("missing.mar"), true, 0, "");
    EXPECT_EQ(a.StartPos, 1);
    EXPECT_EQ(a.FileCount(), 4);
}

TEST_F(ArchiveObject, FindEntryIgnoresCaseButNotTrailingSpaces) {
    const std::string path = WriteAlone(tmp, "a.mar",
                                        {{"a.txt", TextBytes("1"), 4},
                                         {"Book\\Ch\xE9.txt", TextBytes("2"), 4},
                                         {"A.TXT", TextBytes("3"), 4}});
    TestArchive a(Scratch());
    a.LoadFile(path, true, 1, "");
    // "a.txt" and "A.TXT" are both stored. A lookup in either case returns the first of them,
    // index 0.
    EXPECT_EQ(a.FindEntry("A.TXT"), 0);  // the first of the two equal names
    EXPECT_EQ(a.FindEntry("a.txt"), 0);
    EXPECT_EQ(a.FindEntry("a.txt "), -1);
    // The byte 0xE9 in the stored name and 0xC9 in the query compare equal, along with the ASCII
    // letters.
    EXPECT_EQ(a.FindEntry("book\\CH\xC9.TXT"), 1);
    EXPECT_EQ(a.FindEntry("a"), -1);
    EXPECT_EQ(a.FileNames(0), "a.txt");         // no trailing spaces
    // The record's name field has a fixed 256 bytes, padded with spaces. Entries keep only the
    // trimmed name.
    EXPECT_EQ(a.Entries[0].FileName, "a.txt");  // held at its length, not the record's 256
    try {
        // Index 3 is one past the three entries. It raises a subscript error instead of reading
        // beyond the list.
        a.FileNames(3);
        FAIL() << "expected index out of range";
    } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.Number(), platform::err::kSubscriptOutOfRange);
    }
}

TEST_F(ArchiveObject, RaiseArchiveErrorCarriesTheFixedMessages) {
    TestArchive a(Scratch());
    Recorder rec;
    a.SetEvents(&rec);
    // Codes 1..9 each have a fixed text. Any other code, such as 42, is reported with an empty
    // description.
    for (int32_t code = 1; code <= 9; ++code) a.RaiseArchiveError(code);
    a.RaiseArchiveError(42);
    ASSERT_EQ(rec.Errors.size(), 10u);
    const char* texts[] = {"File is not in the archive", "Folder doesn't exist",
                           "File is read only",          "Passworded",
                           "Invalid password",           "No file opened",
                           "Archive is corrupt",         "Invalid picture file",
                           "File could not be written"};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(rec.Errors[i].Number, i + 1);
        EXPECT_EQ(rec.Errors[i].Description, texts[i]);
    }
    EXPECT_EQ(rec.Errors[9].Number, 42);
    EXPECT_EQ(rec.Errors[9].Description, "");
}

// ---- Damaged archives ----

TEST_F(ArchiveObject, DamagedArchivesAreReportedNotTrusted) {
    const std::vector<TestEntry> e = {{"a.txt", Pattern(500), 4}, {"b.bin", Pattern(70000, 2), 2}};
    const Bytes good = BuildArchive(e);
    // 0-based record offsets. The first record comes right after the 74-byte header. The second
    // follows that 271-byte record and a.txt's 500 data bytes: 74 + 271 + 500 = 845.
    const size_t rec0 = 74, rec1 = 74 + 271 + 500;
    const struct {
        const char* what;
        size_t offset;
        uint64_t value;
        size_t width;
        size_t cut;  // bytes removed from the end
    } cases[] = {
        {"negative FileCount", 70, 0xFFFFFFFFu, 4, 0},
        {"huge FileCount", 70, 0x7FFFFFFFu, 4, 0},
        {"one record more than present", 70, 3, 4, 0},
        {"negative Length", rec0 + 259, static_cast<uint64_t>(-10000), 8, 0},
        {"Length past the end", rec1 + 259, 70001ull * 10000, 8, 0},
        {"enormous Length", rec1 + 259, 0x7FFFFFFFFFFFFFFFull, 8, 0},
        {"DataPos past the end", rec1 + 267, 0x7FFFFF00u, 4, 0},
        {"DataPos before the file", rec0 + 267, 0, 4, 0},
        {"truncated data", 0, 0, 0, 10},
        {"truncated record", 0, 0, 0, 70000 + 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = good;
        // width 0 means a case that only cuts. cut 0 means a case that only patches.
        if (c.width) PutLE(bad, c.offset, c.value, c.width);
        bad.resize(bad.size() - c.cut);
        const std::string path = tmp.Sub("bad.mar");
        WriteFileBytes(path, bad);
        for (bool readOnly : {true, false}) {
            TestArchive a(Scratch());
            Recorder rec;
            a.SetEvents(&rec);
            a.LoadFile(path, readOnly, 1, "");
            ASSERT_EQ(rec.Errors.size(), 1u) << "readOnly " << readOnly;
            EXPECT_EQ(rec.Errors[0].Number, 7);
            EXPECT_EQ(a.FileCount(), 0);
            EXPECT_TRUE(a.FileOpened());
            // A count such as 0x7FFFFFFF must not allocate that many entries before the data is
            // found short.
            EXPECT_LE(a.Entries.size(), 1u);  // nothing made in proportion to the bad count
            // Nothing can be reached or written from it.
            EXPECT_TRUE(a.GetFileData("a.txt").empty());
        }
    }
}

// ---- CopyData ----

namespace {

// Copies a pattern source into an empty destination in 32768-byte chunks, starting at position 1
// in both files. Returns the progress fractions the copy reported. When the copy succeeds, the
// destination must hold exactly the source.
std::vector<float> CopyProgress(const TempDir& t, TestArchive& a, int64_t size, bool* ok,
                                Currency length) {
    const Bytes data = Pattern(static_cast<size_t>(size), 5);
    const std::string src = t.Sub("src.bin"), dst = t.Sub("dst.bin");
    WriteFileBytes(src, data);
    WriteFileBytes(dst, {});
    Recorder rec;
    a.SetEvents(&rec);
    const int16_t s = platform::FreeFile();
    platform::OpenFile(s, src, platform::OpenMode::Binary, platform::Access::Read);
    const int16_t d = platform::FreeFile();
    platform::OpenFile(d, dst, platform::OpenMode::Binary, platform::Access::Write);
    *ok = a.CopyData(d, 1, s, 1, length, 32768);
    platform::Close(s);
    platform::Close(d);
    // Detaches the recorder before it goes out of scope, so the archive keeps no pointer to it.
    a.SetEvents(nullptr);
    if (*ok) {
        EXPECT_EQ(ReadFileBytes(dst), data) << "size " << size;
    }
    return rec.Progress_;
}

}  // namespace

TEST_F(ArchiveObject, CopyDataProgressSequences) {
    TestArchive a(Scratch());
    bool ok = false;
    // A copy of 0 bytes still reports the opening 0 and the closing 1.
    EXPECT_EQ(CopyProgress(tmp, a, 0, &ok, Currency::FromInt(0)), (std::vector<float>{0, 1}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(CopyProgress(tmp, a, 1000, &ok, Currency::FromInt(1000)), (std::vector<float>{0, 1}));
    EXPECT_TRUE(ok);
    // One full chunk ends at fraction 1.0 and reports it, and then the closing 1 comes as well.
    EXPECT_EQ(CopyProgress(tmp, a, 32768, &ok, Currency::FromInt(32768)),
              (std::vector<float>{0, 1, 1}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(CopyProgress(tmp, a, 100000, &ok, Currency::FromInt(100000)),
              (std::vector<float>{0, 0.32768f, 0.65536f, 0.98304f, 1}));
    EXPECT_TRUE(ok);
    // The whole source when the length is -1.
    EXPECT_EQ(CopyProgress(tmp, a, 100000, &ok, archive::kWholeSource),
              (std::vector<float>{0, 0.32768f, 0.65536f, 0.98304f, 1}));
    EXPECT_TRUE(ok);
}

TEST_F(ArchiveObject, CopyDataReportsOnlyChangesOfTheWholePercentage) {
    TestArchive a(Scratch());
    bool ok = false;
    // 6553600 = 200 chunks of 32768, so chunk k is at fraction k/200.
    const std::vector<float> got = CopyProgress(tmp, a, 6553600, &ok, Currency::FromInt(6553600));
    ASSERT_TRUE(ok);
    // Chunk k is k/2 percent, rounded half to even: an event whenever that whole number changes.
    std::vector<float> want = {0};
    int last = 0;
    for (int k = 1; k <= 200; ++k) {
        int p = k / 2;
        // For k = 1 the percentage is 0.5, which rounds to 0, so there is no event. k = 3 gives
        // 1.5, which rounds to 2. k = 5 gives 2.5, which stays 2.
        if (k % 2 == 1 && p % 2 == 1) p += 1;  // k/2 = p + 0.5 goes to the even neighbour
        if (p != last) {
            want.push_back(static_cast<float>(k / 200.0));
            last = p;
        }
    }
    want.push_back(1);
    // The opening 0, 100 changes of the whole percentage and the closing 1.
    EXPECT_EQ(got.size(), 102u);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_FLOAT_EQ(got[i], want[i]) << i;
    EXPECT_FLOAT_EQ(got[1], 0.01f);
    // Chunk 3: 1.5 percent rounds to 2, so its event comes at 3/200 = 0.015. The event at 0.03 is
    // chunk 6, since chunks 4 and 5 both stay at 2.
    EXPECT_FLOAT_EQ(got[2], 0.015f);
    EXPECT_FLOAT_EQ(got[3], 0.03f);
}

TEST_F(ArchiveObject, CopyDataMovesTheChunksBetweenTwoEventsInOneCall) {
    // The events stay those of 32 KiB chunks (the tests above); the copy calls are one per run
    // of chunks that no event falls between: one up to each event, and one for what follows
    // the last event before the final 1.
    struct Case {
        int64_t size;
        long calls;  // -1: as the events say
    } cases[] = {
        {0, 0},          // nothing to copy
        {1000, 1},       // the rest alone
        {100000, 4},     // every chunk changes the percentage: 3 chunks and the rest, apart
        {6553600, 101},  // 200 chunks, 100 changes of the percentage, the last at chunk 199
        {6553610, -1},   // the same and a rest of 10 bytes
        {13123584, -1},  // 400.5 chunks: the last chunk and the rest, after the last event
    };
    TestArchive a(Scratch());
    for (const Case& c : cases) {
        bool ok = false;
        platform::faults::Reset();
        const std::vector<float> events =
            CopyProgress(tmp, a, c.size, &ok, Currency::FromInt(c.size));
        // Counts the write calls the copy made since the Reset above. Each case starts from zero.
        const long calls = platform::faults::Count(platform::faults::Op::Write);
        ASSERT_TRUE(ok) << c.size;
        ASSERT_GE(events.size(), 2u);
        const std::vector<float> between(events.begin() + 1, events.end() - 1);
        // The first and last events are the fixed 0 and 1. A write for the remaining bytes is
        // expected when no event in between reached 1.0. For example, 32768 bytes gives between =
        // {1}, so only one call.
        const bool tail = c.size > 0 && (between.empty() || between.back() < 1.0f);
        EXPECT_EQ(calls, static_cast<long>(between.size()) + (tail ? 1 : 0)) << c.size;
        if (c.calls >= 0) {
            EXPECT_EQ(calls, c.calls) << c.size;
        }
    }
}

TEST_F(ArchiveObject, CopyDataFailsWithoutFinalProgress) {
    TestArchive a(Scratch());
    bool ok = true;
    // More than the source holds: nothing past its end is read.
    std::vector<float> p = CopyProgress(tmp, a, 1000, &ok, Currency::FromInt(1001));
    // Asked for 1001 bytes of a 1000-byte source, the copy fails before any data moves. Only the
    // opening 0 is reported, never the final 1.
    EXPECT_FALSE(ok);
    EXPECT_EQ(p, std::vector<float>{0});
    // A write that fails in the middle ends the copy.
    platform::faults::FailNth(platform::faults::Op::Write, 2);
    p = CopyProgress(tmp, a, 100000, &ok, Currency::FromInt(100000));
    EXPECT_FALSE(ok);
    EXPECT_EQ(p, (std::vector<float>{0, 0.32768f}));
}

TEST_F(ArchiveObject, FailedOpenLeavesNoFileOpen) {
    const std::string path = WriteAlone(tmp, "a.mar", SampleEntries());
    TestArchive a(Scratch());
    ASSERT_TRUE(a.FileOpened());
    // The first open fails. The earlier working file is already closed by then, so nothing at all
    // is open afterwards.
    platform::faults::FailNth(platform::faults::Op::Open, 1);
    EXPECT_THROW(a.LoadFile(path, true, 1, ""), platform::RuntimeError);
    EXPECT_FALSE(a.FileOpened());
    EXPECT_EQ(a.CurFileNum, 0);
    EXPECT_EQ(a.FileCount(), 0);
    // Nothing open: extraction writes nothing and lookups find nothing.
    Recorder rec;
    a.SetEvents(&rec);
    fs::create_directory(tmp.Sub("out"));
    a.ExtractAll(tmp.Sub("out"));
    EXPECT_TRUE(rec.Log.empty());
    EXPECT_TRUE(fs::is_empty(tmp.Sub("out")));
    EXPECT_TRUE(a.GetFileData("book\\a.txt").empty());
    ASSERT_EQ(rec.Errors.size(), 1u);
    // ExtractAll raised nothing, as the empty Log checked above shows. This one error, code 1 (not
    // in the archive), comes from GetFileData.
    EXPECT_EQ(rec.Errors[0].Number, 1);
}

TEST_F(ArchiveObject, FailedCopyIntoTheWorkingFileLeavesAnEmptyWorkingArchive) {
    const std::string path = WriteAlone(tmp, "big.mar", {{"big.bin", Pattern(100000), 2}});
    TestArchive a(Scratch());
    // The load throws, but it first puts back an empty working archive: header only, count 0,
    // NextPos 75.
    platform::faults::FailNth(platform::faults::Op::Write, 2);  // the copy's second chunk
    EXPECT_THROW(a.LoadFile(path, false, 1, ""), platform::RuntimeError);
    EXPECT_TRUE(a.FileOpened());
    EXPECT_FALSE(a.OpenedReadOnly);
    EXPECT_EQ(a.FileCount(), 0);
    EXPECT_EQ(a.NextPos, 75);
    const Bytes w = ReadFileBytes(a.TempArchivePath);
    ASSERT_EQ(w.size(), 74u);
    EXPECT_EQ(GetLE(w, 70, 4), 0u);
}
