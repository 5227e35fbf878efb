// The one-pass writer: the same bytes as the archive class's working file saved (the route the
// packer took before), for plain archives and books, with and without passwords; and nothing
// left behind, the old output untouched, when writing is cancelled or a source changed.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/ArchiveTestUtil.h"
#include "archive/clsFileArchive.h"
#include "packing/Packing.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Owned.h"

namespace {

namespace fs = std::filesystem;
using qvtest::Bytes;
using qvtest::Pattern;
using qvtest::ReadFileBytes;
using qvtest::Sep;
using qvtest::WriteFileBytes;

// Records each name passed to FileNameChange, in order, and sets the shared cancel flag once the
// count reaches CancelAt. For example, with CancelAt 2 the flag flips while the second entry is
// being reported. With CancelAt 0 it never flips, because the count is at least 1 after each push.
struct Names : ArchiveEvents {
    std::vector<std::string> Seen;
    std::atomic<bool>* Cancel = nullptr;
    size_t CancelAt = 0;
    void FileNameChange(const std::string& name) override {
        Seen.push_back(name);
        if (Cancel && Seen.size() == CancelAt) *Cancel = true;
    }
};

struct Writer : ::testing::Test {
    qvtest::TempDir tmp;
    std::string book, single, launcher;

    void Put(const std::string& rel, const Bytes& data) { qvtest::PutFile(tmp, rel, data); }
    // The tree covers a large file, small files, a nested folder, a zero-length file and a folder
    // with nothing in it, beside one loose file. All of it is rebuilt in a fresh temporary folder
    // for each test.
    void SetUp() override {
        const std::string s = Sep();
        Put("src" + s + "Book" + s + "Folivue.exe",
            Pattern(300000, 1));  // past the small-file path
        Put("src" + s + "Book" + s + "a.txt", Pattern(100, 2));
        Put("src" + s + "Book" + s + "pics" + s + "b.jpg", Pattern(40000, 3));
        Put("src" + s + "Book" + s + "pics" + s + "none", {});
        Put("src" + s + "Book" + s + "pics" + s + "deeper" + s + "c.ZIP", Pattern(7, 4));
        fs::create_directories(tmp.Sub("src" + s + "Book" + s + "empty"));
        Put("src" + s + "one.gif", Pattern(5, 5));
        book = tmp.Sub("src" + s + "Book");
        single = tmp.Sub("src" + s + "one.gif");
        Put("launcher", Pattern(1000, 6));
        launcher = tmp.Sub("launcher");
    }
    // Plans the Book folder and the loose file together. EXPECT_TRUE only records a failure, so
    // the plan is returned even when it is not Ok.
    packing::Plan MakePlan() {
        packing::Options options;
        options.Sources = {book, single};
        packing::Plan plan = packing::PlanSources(options);
        EXPECT_TRUE(plan.Ok());
        return plan;
    }
    // The archive as clsFileArchive saves its working file, at position start of a file that
    // begins with prefix and ends with suffix.
    Bytes Reference(const std::string& headerPassword, const Bytes& prefix, const Bytes& suffix) {
        // Removed first so that each case builds its reference from no file at all.
        const std::string path = tmp.Sub("reference");
        fs::remove(path);
        {
            clsFileArchive archive(tmp.Sub("scratch"));
            archive.Password(headerPassword);
            archive.AddFiles(book + Sep());
            archive.AddFiles(single);
            const platform::OwnedFile out = platform::OwnedFile::Open(
                path, platform::OpenMode::Binary, platform::Access::Write);
            // Positions are 1-based. The archive starts just past the prefix: with a 1000-byte
            // launcher, "pw" and a NUL, the prefix is 1003 bytes and the archive starts at 1004.
            if (!prefix.empty()) platform::PutBytes(out.Num(), 1, prefix.data(), prefix.size());
            archive.SaveToFileNum(out.Num(), static_cast<int32_t>(prefix.size() + 1));
            // The suffix goes at the 1-based position right after the current end, so it follows
            // the archive directly.
            const int64_t end = platform::LengthOf(out.Num());
            if (!suffix.empty())
                platform::PutBytes(out.Num(), end + 1, suffix.data(), suffix.size());
        }
        // The inner scope closes the archive and the file before the bytes are read back.
        return ReadFileBytes(path);
    }
    // Counts every entry directly in the folder, files and folders alike, without going deeper. A
    // stray temporary file beside the output raises the count above one.
    size_t FilesIn(const std::string& folder) {
        size_t n = 0;
        for (auto it = fs::directory_iterator(folder); it != fs::directory_iterator(); ++it) ++n;
        return n;
    }
};

TEST_F(Writer, SameBytesAsTheArchiveClassSaves) {
    const packing::Plan plan = MakePlan();
    struct Case {
        bool Book;
        std::string Password;
    };
    for (const Case& c :
         {Case{false, ""}, Case{false, "Secret"}, Case{true, ""}, Case{true, "pw"}}) {
        SCOPED_TRACE(std::string(c.Book ? "book" : "archive") + " password " + c.Password);
        packing::WriteOptions options;
        options.Output = tmp.Sub("out");
        Names events;
        Bytes want;
        // A book is the launcher's bytes, the stored password and a NUL, then the archive without
        // a header password. It ends with 4 little-endian bytes giving 1001, the 1-based position
        // just past the 1000-byte launcher. That makes the trailer E9 03 00 00.
        if (c.Book) {
            options.Launcher = launcher;
            options.StoredPassword = c.Password;
            Bytes prefix = Pattern(1000, 6);
            prefix.insert(prefix.end(), c.Password.begin(), c.Password.end());
            prefix.push_back(0);
            const uint32_t p = 1001;
            want = Reference("", prefix,
                             Bytes{static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8), 0, 0});
        } else {
            // A plain archive uses the header password both in the writer and in the reference.
            options.HeaderPassword = c.Password;
            want = Reference(c.Password, {}, {});
        }
        const packing::Written written = packing::WriteBook(plan, options, &events, nullptr);
        const Bytes got = ReadFileBytes(options.Output);
        // Comparing sizes apart from the bytes makes a mismatch report lengths rather than whole
        // buffers.
        EXPECT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want);
        EXPECT_EQ(written.Bytes, static_cast<int64_t>(got.size()));
        EXPECT_EQ(written.Entries, plan.Entries.size());
        // BookLength must predict the written size without writing anything.
        EXPECT_EQ(packing::BookLength(plan, options), written.Bytes);
        // Exactly one name is reported per planned entry, in plan order.
        ASSERT_EQ(events.Seen.size(), plan.Entries.size());
        for (size_t i = 0; i < plan.Entries.size(); ++i)
            EXPECT_EQ(events.Seen[i], plan.Entries[i].Name);
    }
}

// Cancelled at several entries, or a source grown or shrunk since planning: the old output
// stays, nothing else is in its folder.
TEST_F(Writer, NothingLeftWhenStopped) {
    // The output sits alone in its own folder, so any leftover file shows in FilesIn.
    fs::create_directories(tmp.Sub("o"));
    const std::string output = tmp.Sub("o" + Sep() + "book.bin");
    WriteFileBytes(output, qvtest::TextBytes("old"));
    packing::WriteOptions options;
    options.Output = output;
    options.Launcher = launcher;

    // A fresh plan and flag are made for each cancel point.
    for (const size_t at : {size_t{1}, size_t{2}, size_t{5}, size_t{9}}) {
        SCOPED_TRACE("cancelled at entry " + std::to_string(at));
        const packing::Plan plan = MakePlan();
        std::atomic<bool> cancel{false};
        Names events;
        events.Cancel = &cancel;
        events.CancelAt = at;
        // The same flag is set by the events and polled by the writer.
        EXPECT_THROW(packing::WriteBook(plan, options, &events, &cancel), packing::Cancelled);
        EXPECT_EQ(ReadFileBytes(output), qvtest::TextBytes("old"));
        EXPECT_EQ(FilesIn(tmp.Sub("o")), 1u);
    }

    // A source grown, shrunk, removed or put in place of by a folder since planning.
    const std::string changed = tmp.Sub("src" + Sep() + "Book" + Sep() + "a.txt");
    struct Change {
        const char* What;
        std::function<void()> Make;
        const char* Reason;
    };
    // a.txt was planned at 100 bytes. A different size must be reported as "changed"; a missing
    // file or a folder must be reported as "cannot be read". Each reason is checked as a substring
    // of the message.
    const Change changes[] = {
        {"grown", [&] { WriteFileBytes(changed, Pattern(101, 2)); }, "changed"},
        {"shrunk", [&] { WriteFileBytes(changed, Pattern(99, 2)); }, "changed"},
        {"removed", [&] { fs::remove(changed); }, "cannot be read"},
        {"a folder", [&] { fs::remove(changed), fs::create_directory(changed); }, "cannot be read"},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(std::string("source now ") + c.What);
        const packing::Plan plan = MakePlan();
        // The change is made after planning and before writing, which is the gap the writer must
        // detect.
        c.Make();
        try {
            packing::WriteBook(plan, options, nullptr, nullptr);
            // Reached only if WriteBook returned instead of throwing.
            ADD_FAILURE() << "a changed source was written";
        } catch (const packing::WriteError& e) {
            EXPECT_EQ(e.Path, changed);
            EXPECT_NE(std::string(e.what()).find(c.Reason), std::string::npos) << e.what();
        }
        // remove_all also clears the folder case. a.txt is then restored to its planned 100 bytes,
        // so later cases and the final write see the tree as planned.
        fs::remove_all(changed);
        WriteFileBytes(changed, Pattern(100, 2));
        EXPECT_EQ(ReadFileBytes(output), qvtest::TextBytes("old"));
        EXPECT_EQ(FilesIn(tmp.Sub("o")), 1u);
    }

    // Left alone, it replaces the old output.
    const packing::Written written = packing::WriteBook(MakePlan(), options, nullptr, nullptr);
    // The reported byte count matches the file that replaced "old", and the folder still holds
    // just that one file.
    EXPECT_EQ(static_cast<int64_t>(ReadFileBytes(output).size()), written.Bytes);
    EXPECT_EQ(FilesIn(tmp.Sub("o")), 1u);
}

}  // namespace
