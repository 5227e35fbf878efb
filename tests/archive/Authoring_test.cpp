// Authoring: adding files and trees, duplicates, saving alone and at any position, removal,
// renaming, the password, the list boxes, and the 32-bit position limit.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "archive/ArchiveFormat.h"
#include "archive/clsFileArchive.h"
#include "support/ArchiveTestUtil.h"
#include "platform/Error.h"
#include "platform/Faults.h"
#include "platform/File.h"
#include "ui/ListBox.h"

namespace {

using qvtest::Bytes;
using qvtest::Pattern;
using qvtest::ReadFileBytes;
using qvtest::Sep;
using qvtest::TempDir;
using qvtest::WriteFileBytes;

// Exposes the protected AddEntry, which adds one relative name under a base folder. It keeps
// TestArchive's constructors.
class AuthoringArchive : public qvtest::TestArchive {
  public:
    using clsFileArchive::AddEntry;
    using qvtest::TestArchive::TestArchive;
};

// A list box that only keeps its items in memory. List uses at(), so an index out of range throws
// instead of reading past the end.
class FakeListBox : public ui::ListBox {
  public:
    std::vector<std::string> Items;
    void AddItem(const std::string& text) override { Items.push_back(text); }
    void Clear() override { Items.clear(); }
    int ListCount() const override { return static_cast<int>(Items.size()); }
    std::string List(int index) const override { return Items.at(static_cast<size_t>(index)); }
    int HorizontalExtent() const override { return 0; }
    ui::Handle hWnd() const override { return 0; }
};

// Every archive made by the fixture sends its events to the one shared recorder, events.
struct Authoring : ::testing::Test {
    TempDir tmp;
    qvtest::Recorder events;

    // Each object gets a scratch folder of its own: a second object must not empty the first
    // one's working file.
    std::unique_ptr<AuthoringArchive> MakeArchive() {
        // The counter is static: it keeps counting across objects and tests, so each folder name
        // is new.
        static int serial = 0;
        auto a = std::make_unique<AuthoringArchive>(tmp.Sub("scratch" + std::to_string(++serial)));
        a->SetEvents(&events);
        return a;
    }
    std::string Put(const std::string& rel, const Bytes& data) {
        const std::string path = tmp.Sub(rel);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteFileBytes(path, data);
        return path;
    }
    // Positions are 1-based, as in the format, so the vector offset is pos - 1.
    static int64_t Num(const Bytes& b, int64_t pos, size_t width) {  // 1-based
        return static_cast<int64_t>(qvtest::GetLE(b, static_cast<size_t>(pos - 1), width));
    }
    // The name field is 256 bytes at pos, with the spaces that pad it trimmed from the right.
    static std::string NameAt(const Bytes& b, int64_t pos) {
        return archive::TrimRightSpaces(
            std::string(b.begin() + (pos - 1), b.begin() + (pos - 1 + 256)));
    }
    // Both ends are included: from 1617 to 1736 gives 120 bytes.
    static Bytes Slice(const Bytes& b, int64_t from, int64_t to) {  // 1-based, inclusive
        return Bytes(b.begin() + (from - 1), b.begin() + to);
    }
    // Writes `lead` bytes of 'L' then saves the archive at lead + 1 with SaveToFileNum.
    Bytes SaveAt(clsFileArchive& a, const std::string& path, int32_t lead) {
        // The file starts as lead bytes of 'L'. The archive is then written from position lead +
        // 1, so the bytes before it must survive.
        WriteFileBytes(path, Bytes(static_cast<size_t>(lead), 'L'));
        const int16_t num = platform::FreeFile();
        platform::OpenFile(num, path, platform::OpenMode::Binary, platform::Access::Write);
        a.SaveToFileNum(num, lead + 1);
        platform::Close(num);
        return ReadFileBytes(path);
    }
};

// The worked example: four entries, one removed, saved at 1001.
TEST_F(Authoring, SaveToFileNumWritesTheWorkedPositions) {
    const Bytes a = Pattern(120, 1), old = Pattern(50, 2), b = Pattern(3000, 3);
    Put("src" + Sep() + "Novel" + Sep() + "a.txt", a);
    Put("src" + Sep() + "old.txt", old);
    Put("src" + Sep() + "Novel" + Sep() + "b.jpg", b);
    const std::string src = tmp.Sub("src") + Sep();

    auto arc = MakeArchive();
    // A name that ends in the separator adds a folder entry.
    ASSERT_TRUE(arc->AddEntry(src, "Novel" + Sep()));
    ASSERT_TRUE(arc->AddEntry(src, "Novel" + Sep() + "a.txt"));
    ASSERT_TRUE(arc->AddEntry(src, "old.txt"));
    ASSERT_TRUE(arc->AddEntry(src, "Novel" + Sep() + "b.jpg"));
    // Matched without regard to case. The entry is only marked as removed.
    arc->RemoveFile("OLD.TXT");
    // Records at 75, 346, 737 and 1058, 271 bytes each. a.txt's 120 bytes are at 617..736,
    // old.txt's 50 at 1008..1057 and b.jpg's 3000 at 1329..4328. The next free position is 4329.
    EXPECT_EQ(arc->NextPos, 4329);
    EXPECT_EQ(arc->FileCount(), 4);  // removal changes memory only

    // The working file: records at 75, 346, 737, 1058.
    const Bytes work = ReadFileBytes(arc->TempArchivePath);
    // The working file still holds all four records, the removed one included.
    ASSERT_GE(work.size(), 4328u);
    EXPECT_EQ(Num(work, 71, 4), 4);
    const int64_t records[] = {75, 346, 737, 1058};
    const char* names[] = {"Novel\\", "Novel\\a.txt", "old.txt", "Novel\\b.jpg"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(NameAt(work, records[i]), names[i]);
    // a.txt's record is at 346, so its DataPos field is at 346 + 267. The value 617 is the first
    // byte after its own record.
    EXPECT_EQ(Num(work, 346 + 267, 4), 617);
    EXPECT_EQ(Slice(work, 1329, 4328), b);

    const Bytes out = SaveAt(*arc, tmp.Sub("book.bin"), 1000);
    // 1000 lead bytes + a 74-byte header + 3 records of 271 + 120 + 3000 data bytes = 5007. The
    // removed old.txt is left out.
    ASSERT_EQ(out.size(), 5007u);
    EXPECT_EQ(Slice(out, 1, 1000), Bytes(1000, 'L'));
    EXPECT_EQ(std::string(out.begin() + 1000, out.begin() + 1064),
              archive::FixedText("Quorvelin", 64));
    EXPECT_EQ(Num(out, 1001 + 70, 4), 3);

    struct Row {
        int64_t Record;
        std::string Name;
        int64_t Active, Kind, Length, DataPos;
    };
    // Positions are rebased for the start at 1001: records at 1075, 1346 and 1737. The folder's
    // DataPos, 1346, is where the next record starts. The data sits right after each record:
    // 1617..1736 and 2008..5007.
    const Row rows[] = {
        {1075, "Novel\\", 0xFFFF, 0, 0, 1346},
        {1346, "Novel\\a.txt", 0xFFFF, 4, 120, 1617},
        {1737, "Novel\\b.jpg", 0xFFFF, 0, 3000, 2008},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        EXPECT_EQ(NameAt(out, r.Record), r.Name);
        EXPECT_EQ(Num(out, r.Record + 256, 2), r.Active);
        EXPECT_EQ(Num(out, r.Record + 258, 1), r.Kind);
        // Lengths are stored as the byte count times 10000.
        EXPECT_EQ(Num(out, r.Record + 259, 8), r.Length * 10000);
        EXPECT_EQ(Num(out, r.Record + 267, 4), r.DataPos);
    }
    EXPECT_EQ(Slice(out, 1617, 1736), a);
    EXPECT_EQ(Slice(out, 2008, 5007), b);
    // The in-memory records keep their working-file positions.
    EXPECT_EQ(arc->Entries[1].DataPos, 617);

    // Read back in place at 1001, then saved again from there (records at 1075 of that file).
    auto reader = MakeArchive();
    reader->LoadFile(tmp.Sub("book.bin"), true, 1001, "");
    ASSERT_EQ(reader->FileCount(), 3);
    EXPECT_EQ(reader->GetFileData("novel\\B.JPG"), b);
    // Saving at position 1 gives the same bytes as SaveFile, for an archive that was read back
    // from 1001 as much as for the original.
    const Bytes again = SaveAt(*reader, tmp.Sub("again.bin"), 0);
    arc->SaveFile(tmp.Sub("alone.bin"));
    EXPECT_EQ(again, ReadFileBytes(tmp.Sub("alone.bin")));
    EXPECT_TRUE(events.Errors.empty());
}

TEST_F(Authoring, AddFilesAddsTheFolderThenItsTreeInListingOrder) {
    const std::string novel = "Books" + Sep() + "Novel" + Sep();
    Put(novel + "cover.jpg", Pattern(10));
    Put(novel + "readme.txt", Pattern(20));
    Put(novel + "Chapters" + Sep() + "one.txt", Pattern(30));
    Put(novel + "Chapters" + Sep() + "two.txt", Pattern(40));

    auto arc = MakeArchive();
    arc->AddFiles(tmp.Sub(novel));
    struct Want {
        std::string Name;
        uint8_t Kind;
        int64_t Size;
    };
    const std::vector<Want> want = {
        {"Novel\\", 0, 0},
        {"Novel\\Chapters\\", 0, 0},
        {"Novel\\cover.jpg", 0, 10},
        {"Novel\\readme.txt", 4, 20},
        {"Novel\\Chapters\\one.txt", 4, 30},
        {"Novel\\Chapters\\two.txt", 4, 40},
    };
    ASSERT_EQ(arc->FileCount(), 6);
    std::vector<std::string> got;
    for (int32_t i = 0; i < 6; ++i) got.push_back(arc->FileNames(i));
    // On '/' systems the folder listing is sorted, so the order can be checked exactly. Elsewhere
    // only the set of names, and the folder coming first, are fixed.
    if (platform::kSep == '/') {
        // The POSIX enumeration is sorted, so the order is fixed.
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(want[i].Name);
            EXPECT_EQ(got[i], want[i].Name);
            EXPECT_EQ(arc->EntryRecord(static_cast<int32_t>(i)).Kind, want[i].Kind);
            EXPECT_EQ(arc->EntryRecord(static_cast<int32_t>(i)).Length.Raw(), want[i].Size * 10000);
        }
    } else {
        std::set<std::string> names(got.begin(), got.end());
        for (const Want& w : want) EXPECT_EQ(names.count(w.Name), 1u) << w.Name;
        EXPECT_EQ(got[0], "Novel\\");
    }
    // The name events follow the order in which entries are added.
    EXPECT_EQ(events.Names, got);  // one FileNameChange per entry, in order
    EXPECT_TRUE(arc->SkippedNames.empty());

    // Each file entry's data is what its source holds, at its DataPos in the working file.
    const Bytes work = ReadFileBytes(arc->TempArchivePath);
    for (int32_t i = 0; i < 6; ++i) {
        const archive::ArchiveEntry& e = arc->EntryRecord(i);
        const int64_t n = e.Length.Raw() / 10000;
        if (n == 0) continue;
        std::string rel = arc->FileNames(i);
        for (char& c : rel) {
            if (c == '\\') c = platform::kSep;
        }
        // DataPos through DataPos + n - 1 must match the source file, with backslashes in the
        // stored name turned into the local separator.
        EXPECT_EQ(Slice(work, e.DataPos, e.DataPos + n - 1),
                  ReadFileBytes(tmp.Sub("Books" + Sep() + rel)))
            << arc->FileNames(i);
    }
}

TEST_F(Authoring, EdgeCasesOfAdding) {
    std::filesystem::create_directories(tmp.Sub("empty"));
    Put("zero.bin", {});
    Put("after.txt", Pattern(5));
    auto arc = MakeArchive();

    // The trailing separator makes it a folder. Folders added this way have DataPos 0.
    arc->AddFiles(tmp.Sub("empty") + Sep());  // an empty folder: its own entry only
    ASSERT_EQ(arc->FileCount(), 1);
    EXPECT_EQ(arc->FileNames(0), "empty\\");
    EXPECT_EQ(arc->EntryRecord(0).DataPos, 0);

    // Without the trailing separator the path is taken as a file. No such file exists, so nothing
    // is added and no error is reported.
    arc->AddFiles(tmp.Sub("empty"));  // a folder without its separator is no file
    EXPECT_EQ(arc->FileCount(), 1);
    arc->AddFiles(tmp.Sub("missing.txt"));
    EXPECT_EQ(arc->FileCount(), 1);

    arc->AddFiles(tmp.Sub("zero.bin"));
    arc->AddFiles(tmp.Sub("after.txt"));
    ASSERT_EQ(arc->FileCount(), 3);
    EXPECT_EQ(arc->EntryRecord(1).Length.Raw(), 0);
    // An empty file's DataPos is where the next record starts.
    EXPECT_EQ(arc->EntryRecord(1).DataPos, 75 + 271 + 271);
    EXPECT_EQ(arc->EntryRecord(2).DataPos, 75 + 271 + 271 + 271);
    EXPECT_TRUE(events.Errors.empty());
}

TEST_F(Authoring, NamesAlreadyPresentAddNothingAndAreReported) {
    Put("a" + Sep() + "readme.txt", Pattern(7));
    Put("b" + Sep() + "README.TXT", Pattern(9));
    Put("c" + Sep() + "gone.txt", Pattern(3));
    auto arc = MakeArchive();
    arc->AddFiles(tmp.Sub("a" + Sep() + "readme.txt"));
    arc->AddFiles(tmp.Sub("c" + Sep() + "gone.txt"));
    arc->RemoveFile("gone.txt");
    const int32_t next = arc->NextPos;
    // The working file's length, to show that a skipped name writes nothing.
    const auto length = static_cast<int64_t>(std::filesystem::file_size(arc->TempArchivePath));

    struct Case {
        std::string Source, Reported;
    };
    const Case cases[] = {
        {tmp.Sub("b" + Sep() + "README.TXT"), "README.TXT"},  // present, other case
        {tmp.Sub("c" + Sep() + "gone.txt"), "gone.txt"},      // removed, still counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Source);
        events.Clear();
        arc->AddFiles(c.Source);
        EXPECT_EQ(arc->SkippedNames, std::vector<std::string>{c.Reported});
        EXPECT_EQ(arc->FileCount(), 2);
        EXPECT_EQ(arc->NextPos, next);
        EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(arc->TempArchivePath)), length);
        EXPECT_TRUE(events.Names.empty());
    }
    // The changed path exists nowhere, so nothing is added. The list is still emptied at the start
    // of the call.
    arc->AddFiles(tmp.Sub("a" + Sep() + "readme.txt") + "x");  // a new call starts a new list
    EXPECT_TRUE(arc->SkippedNames.empty());
}

TEST_F(Authoring, EverythingRemovedSavesTheHeaderOnly) {
    Put("x.txt", Pattern(11));
    Put("y.txt", Pattern(12));
    auto arc = MakeArchive();
    arc->AddFiles(tmp.Sub("x.txt"));
    arc->AddFiles(tmp.Sub("y.txt"));
    arc->RemoveFile("x.txt");
    arc->RemoveFile("Y.TXT");
    const Bytes out = SaveAt(*arc, tmp.Sub("out.bin"), 500);
    // No entry is in use, so only the header is written, at 501..574.
    ASSERT_EQ(out.size(), 500u + 74u);  // next free position: StartPos + 74
    EXPECT_EQ(Num(out, 501 + 70, 4), 0);
    EXPECT_EQ(arc->FileCount(), 2);

    FakeListBox all, last;
    arc->AddFileNamesToListBox(all);
    arc->AddLastFileNameToListBox(last);
    EXPECT_TRUE(all.Items.empty());
    // AddLastFileNameToListBox adds the last entry's name even when that entry is removed.
    // AddFileNamesToListBox leaves removed entries out.
    EXPECT_EQ(last.Items, std::vector<std::string>{"y.txt"});  // removed or not
}

TEST_F(Authoring, ListBoxesGetTheNamesInUse) {
    Put("one.txt", Pattern(1));
    Put("two.txt", Pattern(2));
    Put("three.txt", Pattern(3));
    auto arc = MakeArchive();
    FakeListBox none;
    arc->AddLastFileNameToListBox(none);
    EXPECT_TRUE(none.Items.empty());
    for (const char* n : {"one.txt", "two.txt", "three.txt"}) arc->AddFiles(tmp.Sub(n));
    arc->RemoveFile("two.txt");
    FakeListBox box;
    arc->AddFileNamesToListBox(box);
    EXPECT_EQ(box.Items, (std::vector<std::string>{"one.txt", "three.txt"}));
}

TEST_F(Authoring, RenameReachesTheSavedArchiveAndKeepsNamesUnique) {
    Put("a.txt", Pattern(4));
    Put("b.txt", Pattern(5));
    auto arc = MakeArchive();
    arc->AddFiles(tmp.Sub("a.txt"));
    arc->AddFiles(tmp.Sub("b.txt"));
    arc->RenameFile("A.TXT", "docs\\first.txt");
    // Names are compared without case, so "DOCS\FIRST.TXT" collides with entry 0. A rename to a
    // name already taken, or of a name not present, changes nothing.
    arc->RenameFile("b.txt", "DOCS\\FIRST.TXT");  // taken by the other entry: nothing changes
    arc->RenameFile("nothing.txt", "z.txt");
    EXPECT_EQ(arc->FileNames(0), "docs\\first.txt");
    EXPECT_EQ(arc->FileNames(1), "b.txt");
    // The working file keeps the old record until a save.
    EXPECT_EQ(NameAt(ReadFileBytes(arc->TempArchivePath), 75), "a.txt");
    arc->SaveFile(tmp.Sub("saved.qva"));
    const Bytes saved = ReadFileBytes(tmp.Sub("saved.qva"));
    EXPECT_EQ(NameAt(saved, 75), "docs\\first.txt");
    // The data follows its record: 346..349.
    EXPECT_EQ(Slice(saved, 75 + 271, 75 + 271 + 3), Pattern(4));
}

TEST_F(Authoring, PasswordGoesIntoTheSavedHeader) {
    Put("a.txt", Pattern(4));
    auto arc = MakeArchive();
    arc->AddFiles(tmp.Sub("a.txt"));
    arc->Password("open sesame");
    arc->SaveFile(tmp.Sub("p.qva"));
    Bytes saved = ReadFileBytes(tmp.Sub("p.qva"));
    // Bytes 65..66 (1-based) are the password flag, 0xFFFF when set. Bytes 67..70 are the hash.
    EXPECT_EQ(Num(saved, 65, 2), 0xFFFF);
    EXPECT_EQ(Num(saved, 67, 4), static_cast<uint32_t>(archive::HashPassword("open sesame")));

    auto reader = MakeArchive();
    reader->LoadFile(tmp.Sub("p.qva"), true, 1, "wrong");
    ASSERT_EQ(events.Errors.size(), 1u);
    EXPECT_EQ(events.Errors[0].Number, archive::code::kInvalidPassword);
    reader->LoadFile(tmp.Sub("p.qva"), true, 1, "open sesame");
    EXPECT_EQ(reader->FileCount(), 1);

    // Too long for the hash: error 6, the header as it was.
    EXPECT_THROW(
        try { arc->Password(std::string(40, '\xFF')); } catch (const platform::RuntimeError& e) {
            EXPECT_EQ(e.Number(), platform::err::kOverflow);
            throw;
        },
        platform::RuntimeError);
    EXPECT_TRUE(arc->Header.Passworded);
    EXPECT_EQ(arc->Header.PasswordHash, archive::HashPassword("open sesame"));

    // An empty password clears both the flag and the hash.
    arc->Password("");
    arc->SaveFile(tmp.Sub("open.qva"));
    saved = ReadFileBytes(tmp.Sub("open.qva"));
    EXPECT_EQ(Num(saved, 65, 2), 0);
    EXPECT_EQ(Num(saved, 67, 4), 0);
}

TEST_F(Authoring, NoArchiveOrReadOnlyIsReported) {
    Put("a.txt", Pattern(4));
    WriteFileBytes(tmp.Sub("keep.qva"), qvtest::TextBytes("keep me"));
    auto arc = MakeArchive();
    arc->AddFiles(tmp.Sub("a.txt"));
    arc->SaveFile(tmp.Sub("ro.qva"));
    arc->CloseFile();

    // After CloseFile nothing is open. AddFiles and SaveFile each report code kNoFileOpened, and
    // keep.qva is not touched.
    arc->AddFiles(tmp.Sub("a.txt"));
    arc->SaveFile(tmp.Sub("keep.qva"));
    ASSERT_EQ(events.Errors.size(), 2u);
    EXPECT_EQ(events.Errors[0].Number, archive::code::kNoFileOpened);
    EXPECT_EQ(events.Errors[1].Number, archive::code::kNoFileOpened);
    EXPECT_EQ(ReadFileBytes(tmp.Sub("keep.qva")), qvtest::TextBytes("keep me"));

    // After CloseFile, SaveToFileNum writes a header with FileCount 0 and nothing else.
    const Bytes closed = SaveAt(*arc, tmp.Sub("closed.bin"), 0);
    // A closed archive still gives SaveToFileNum a 74-byte header with count 0.
    EXPECT_EQ(closed.size(), 74u);

    events.Clear();
    // Opened read-only in place, so AddFiles reports kReadOnly instead of writing.
    arc->LoadFile(tmp.Sub("ro.qva"), true, 1, "");
    arc->AddFiles(tmp.Sub("a.txt"));
    ASSERT_EQ(events.Errors.size(), 1u);
    EXPECT_EQ(events.Errors[0].Number, archive::code::kReadOnly);
    EXPECT_EQ(events.Errors[0].Description, "File is read only");
}

TEST_F(Authoring, PositionsPast2GiBAreRefusedBeforeWriting) {
    Put("a.txt", Pattern(100));
    auto arc = MakeArchive();
    arc->AddFiles(tmp.Sub("a.txt"));
    const auto length = static_cast<int64_t>(std::filesystem::file_size(arc->TempArchivePath));

    // An addition that would end past the limit.
    arc->NextPos = INT32_MAX - 300;
    Put("c.txt", Pattern(100));
    try {
        arc->AddFiles(tmp.Sub("c.txt"));
        FAIL() << "no overflow";
    } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.Number(), platform::err::kOverflow);
    }
    EXPECT_EQ(arc->FileCount(), 1);
    EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(arc->TempArchivePath)), length);
    // Puts back the true NextPos: 75 + 271 + 100 = 446.
    arc->NextPos = 75 + 271 + 100;

    // A save whose end would lie past the limit writes nothing.
    WriteFileBytes(tmp.Sub("dest.bin"), {});
    const int16_t num = platform::FreeFile();
    platform::OpenFile(num, tmp.Sub("dest.bin"), platform::OpenMode::Binary,
                       platform::Access::Write);
    try {
        // The archive is 74 + 271 + 100 = 445 bytes, more than the 400 positions left before
        // INT32_MAX, so nothing is written.
        arc->SaveToFileNum(num, INT32_MAX - 400);
        FAIL() << "no overflow";
    } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.Number(), platform::err::kOverflow);
    }
    EXPECT_EQ(platform::LengthOf(num), 0);
    platform::Close(num);
}

TEST_F(Authoring, FailedWritesAreNeitherCountedNorSilent) {
    Put("a.txt", Pattern(100));
    Put("b.txt", Pattern(200));
    auto arc = MakeArchive();
    arc->AddFiles(tmp.Sub("a.txt"));
    const int32_t next = arc->NextPos;

    // The working file's disk fills while b.txt is copied: b.txt is not counted.
    platform::faults::FailNth(platform::faults::Op::Write, 2, true);
    // The second write fails. b.txt gets no entry and NextPos does not move, so the next try
    // writes its record where this one would have gone.
    arc->AddFiles(tmp.Sub("b.txt"));
    platform::faults::Reset();
    EXPECT_EQ(arc->FileCount(), 1);
    EXPECT_EQ(arc->NextPos, next);
    arc->AddFiles(tmp.Sub("b.txt"));  // and can be added once there is room
    ASSERT_EQ(arc->FileCount(), 2);
    // Its record is at the unchanged NextPos, and its data right after the 271-byte record.
    EXPECT_EQ(arc->EntryRecord(1).DataPos, next + 271);

    // A save whose destination fills reports code 9 once.
    events.Clear();
    WriteFileBytes(tmp.Sub("full.bin"), {});
    const int16_t num = platform::FreeFile();
    platform::OpenFile(num, tmp.Sub("full.bin"), platform::OpenMode::Binary,
                       platform::Access::Write);
    // The third write of the save fails. The save reports code 9 once and writes nothing further.
    platform::faults::FailNth(platform::faults::Op::Write, 3, true);
    arc->SaveToFileNum(num, 1);
    platform::faults::Reset();
    platform::Close(num);
    ASSERT_EQ(events.Errors.size(), 1u);
    EXPECT_EQ(events.Errors[0].Number, archive::code::kNotWritten);
}

}  // namespace

// A name starting with "." is hidden to the folder search, never missing: saving over an old
// file of that name leaves the archive alone in it, and loading it reads its entries.
TEST_F(Authoring, DotNamedFilesAreSavedOverAndLoadedLikeAnyOther) {
    Put("a.txt", Pattern(4));
    std::filesystem::create_directories(tmp.Sub(".hid"));
    for (const std::string& name :
         {std::string("plain.qva"), std::string(".x"), ".hid" + Sep() + ".x"}) {
        SCOPED_TRACE(name);
        const std::string path = tmp.Sub(name);
        // The old 5000 bytes are longer than the new archive. The exact size checked below shows
        // the save replaced the whole file.
        WriteFileBytes(path, Pattern(5000, 9));  // longer than the archive: old bytes would show
        auto arc = MakeArchive();
        arc->AddFiles(tmp.Sub("a.txt"));
        arc->SaveFile(path);
        EXPECT_TRUE(events.Errors.empty());
        const Bytes saved = ReadFileBytes(path);
        // 74 + 271 + 4 = 349 bytes.
        ASSERT_EQ(saved.size(), archive::kHeaderSize + archive::kEntrySize + 4);
        EXPECT_EQ(NameAt(saved, 75), "a.txt");

        auto back = MakeArchive();
        back->LoadFile(path, true, 1, "");
        ASSERT_EQ(back->FileCount(), 1);
        EXPECT_EQ(back->FileNames(0), "a.txt");
    }
}
