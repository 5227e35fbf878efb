// The one check of an archive's table, over bytes in memory: what it takes (every layout the
// container writes, a working file's folder entries with DataPos 0 among them), what it refuses,
// and that a failing reader is reported, not thrown.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "support/ArchiveTestUtil.h"
#include "archive/TableCheck.h"

namespace {

using qvtest::Bytes;
using qvtest::Pattern;

// Reads from bytes that stand at position 1 of a file.
archive::ReadAt Reader(const Bytes& file) {
    return [&file](int64_t pos, void* buffer, size_t count) -> size_t {
        if (pos < 1 || pos > static_cast<int64_t>(file.size())) return 0;
        const size_t from = static_cast<size_t>(pos - 1);
        const size_t n = std::min(count, file.size() - from);
        std::memcpy(buffer, file.data() + from, n);
        return n;
    };
}

archive::TableResult Check(const Bytes& file, int64_t start = 1, int64_t shift = 0) {
    return archive::CheckTable(Reader(file), start, static_cast<int64_t>(file.size()) + 1, shift);
}

const std::vector<qvtest::TestEntry> kSample = {{"book\\", {}, 0},
                                                {"book\\a.txt", Pattern(10, 1), 4},
                                                {"book\\empty.bin", {}, 2},
                                                {"book\\b.jpg", Pattern(300, 2), 0}};

}  // namespace

TEST(TableCheck, SoundArchivesAndWhatTheyHold) {
    const Bytes file = qvtest::BuildArchive(kSample);
    const archive::TableResult t = Check(file);
    ASSERT_EQ(t.Status, archive::TableStatus::Sound);
    EXPECT_EQ(t.Header.FileCount, 4);
    ASSERT_EQ(t.Entries.size(), 4u);
    EXPECT_EQ(archive::TrimRightSpaces(t.Entries[3].FileName), "book\\b.jpg");
    EXPECT_EQ(t.RecordPos[1], 75 + 271);
    EXPECT_EQ(t.Entries[1].DataPos, 75 + 271 + 271);
    EXPECT_EQ(t.NextPos, static_cast<int64_t>(file.size()) + 1);
    EXPECT_EQ(t.DataBytes, 310);
    EXPECT_EQ(t.FirstRecord, 75);

    // An empty archive, and one further into its file with bytes after it.
    const Bytes empty = qvtest::BuildArchive({});
    EXPECT_EQ(Check(empty).Status, archive::TableStatus::Sound);
    EXPECT_EQ(Check(empty).NextPos, 75);
    Bytes inside(500, 'x');
    const Bytes arc = qvtest::BuildArchive(kSample, 501);
    inside.insert(inside.end(), arc.begin(), arc.end());
    inside.insert(inside.end(), 7, 'y');
    const archive::TableResult in = Check(inside, 501);
    ASSERT_TRUE(in.Sound());
    EXPECT_EQ(in.NextPos, 501 + static_cast<int64_t>(arc.size()));
}

// The container writes folders added to a working file with DataPos 0, and an archive copied
// towards position 1 has its data positions moved back.
TEST(TableCheck, WorkingFileLayoutAndMovedArchives) {
    Bytes file = qvtest::BuildArchive(kSample);
    qvtest::PutLE(file, 74 + 267, 0, 4);  // the folder entry's DataPos
    const archive::TableResult t = Check(file);
    ASSERT_TRUE(t.Sound());
    EXPECT_EQ(t.Entries[0].DataPos, 0);

    const Bytes moved = qvtest::BuildArchive(kSample, 1001);  // positions as if at 1001
    const archive::TableResult m = Check(moved, 1, 1000);
    ASSERT_TRUE(m.Sound());
    EXPECT_EQ(m.Entries[1].DataPos, 75 + 271 + 271);
    EXPECT_TRUE(m.Moved[1]);
    // Without the shift the data positions point past the end.
    EXPECT_EQ(Check(moved).Status, archive::TableStatus::Damaged);
}

TEST(TableCheck, DamagedTablesAreRefused) {
    const Bytes good = qvtest::BuildArchive(kSample);
    const size_t rec1 = 74 + 271;  // the second record (a.txt, 10 bytes)
    const struct {
        const char* what;
        size_t offset;
        uint64_t value;
        size_t width;
    } cases[] = {
        {"negative count", 70, 0xFFFFFFFFu, 4},
        {"count larger than the file holds", 70, 1000, 4},
        {"one record too many", 70, 5, 4},
        {"negative Length", rec1 + 259, 0xFFFFFFFFFFFFFFFFull, 8},
        {"Length past the end", rec1 + 259, 100000ull * 10000, 8},
        {"DataPos past the end", rec1 + 267, 0x7FFFFF00u, 4},
        {"DataPos 0 with data", rec1 + 267, 0, 4},
    };
    for (const auto& c : cases) {
        Bytes bad = good;
        qvtest::PutLE(bad, c.offset, c.value, c.width);
        const archive::TableResult t = Check(bad);
        EXPECT_EQ(t.Status, archive::TableStatus::Damaged) << c.what;
        EXPECT_TRUE(t.HeaderRead) << c.what;
        EXPECT_TRUE(t.Entries.empty()) << c.what;
    }
    // A header that does not fit, and positions below 1.
    const Bytes shortFile(73, 0);
    EXPECT_EQ(Check(shortFile).Status, archive::TableStatus::NoHeader);
    EXPECT_EQ(archive::CheckTable(Reader(good), 0, 1000).Status, archive::TableStatus::NoHeader);
    // The limit is where the archive must end, not the file: a book's trailer.
    EXPECT_EQ(archive::CheckTable(Reader(good), 1, static_cast<int64_t>(good.size())).Status,
              archive::TableStatus::Damaged);
}

TEST(TableCheck, AFailingReaderIsReportedNotThrown) {
    const Bytes file = qvtest::BuildArchive(kSample);
    int calls = 0;
    const archive::ReadAt failSecond = [&](int64_t pos, void* buffer, size_t count) -> size_t {
        if (++calls == 2) throw std::runtime_error("disk gone");
        return Reader(file)(pos, buffer, count);
    };
    const archive::TableResult t =
        archive::CheckTable(failSecond, 1, static_cast<int64_t>(file.size()) + 1);
    EXPECT_EQ(t.Status, archive::TableStatus::ReadFailed);
    EXPECT_TRUE(t.HeaderRead);  // the header came first
    ASSERT_TRUE(t.Failure);
    EXPECT_THROW(std::rethrow_exception(t.Failure), std::runtime_error);
}
