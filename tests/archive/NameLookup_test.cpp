// FindEntry looks names up in a table kept beside the entries: it must give the same answers as
// a walk over the names, however the entries change between two lookups.
#include <gtest/gtest.h>

#include <string>

#include "archive/ArchiveFormat.h"
#include "support/ArchiveTestUtil.h"

using namespace qvtest;

namespace {

class NameLookup : public ::testing::Test {
  protected:
    TempDir tmp;
    std::string Source(const std::string& name) {
        const std::string path = tmp.Sub(name);
        WriteFileBytes(path, TextBytes(name));
        return path;
    }
};

TEST_F(NameLookup, FollowsAddingRenamingAndStartingAfresh) {
    TestArchive a(tmp.Sub("scratch"));
    a.AddFiles(Source("a.txt"));
    a.AddFiles(Source("b.txt"));
    EXPECT_EQ(a.FindEntry("A.TXT"), 0);
    EXPECT_EQ(a.FindEntry("b.txt"), 1);
    EXPECT_EQ(a.FindEntry("c.txt"), -1);

    // A renamed entry answers to its new name only; the old name is free for a new entry.
    a.RenameFile("a.txt", "C.txt");
    EXPECT_EQ(a.FindEntry("a.txt"), -1);
    EXPECT_EQ(a.FindEntry("c.TXT"), 0);
    a.AddFiles(Source("a.txt"));
    EXPECT_TRUE(a.SkippedNames.empty());
    EXPECT_EQ(a.FindEntry("a.txt"), 2);
    // A removed entry still holds its name.
    a.RemoveFile("b.txt");
    EXPECT_EQ(a.FindEntry("B.txt"), 1);
    a.AddFiles(Source("b.txt"));
    EXPECT_EQ(a.SkippedNames, (std::vector<std::string>{"b.txt"}));

    // A new archive knows none of the old names, though its first slot held one of them.
    a.NewFile();
    EXPECT_EQ(a.FindEntry("c.txt"), -1);
    a.AddFiles(Source("d.txt"));
    EXPECT_EQ(a.FindEntry("d.txt"), 0);
    EXPECT_EQ(a.FindEntry("c.txt"), -1);
    EXPECT_EQ(a.FindEntry("a.txt"), -1);
}

TEST_F(NameLookup, SlotsReusedAfterAFailedLoadHoldTheirNewNames) {
    TestArchive a(tmp.Sub("scratch"));
    a.AddFiles(Source("x.txt"));
    ASSERT_EQ(a.FindEntry("x.txt"), 0);

    // A damaged archive loaded through the working file leaves the count at 0 and the old table.
    archive::ArchiveHeader h;
    h.Signature = archive::FixedText(archive::kSignature, archive::kSignatureWidth);
    h.FileCount = 5;
    const archive::HeaderBytes bytes = archive::EncodeHeader(h);
    const std::string damaged = tmp.Sub("damaged.mar");
    WriteFileBytes(damaged, Bytes(bytes.begin(), bytes.end()));
    Recorder rec;
    a.SetEvents(&rec);
    a.LoadFile(damaged, false, 1, "");
    ASSERT_EQ(a.FileCount(), 0);
    EXPECT_EQ(a.FindEntry("x.txt"), -1);

    a.AddFiles(Source("y.txt"));
    ASSERT_EQ(a.FileCount(), 1);
    EXPECT_EQ(a.FindEntry("y.txt"), 0);
    EXPECT_EQ(a.FindEntry("x.txt"), -1);
    a.AddFiles(Source("x.txt"));
    EXPECT_TRUE(a.SkippedNames.empty());
    EXPECT_EQ(a.FindEntry("X.txt"), 1);
}

TEST_F(NameLookup, LoadingAnotherArchiveReplacesTheNames) {
    const std::string first = tmp.Sub("first.mar");
    const std::string second = tmp.Sub("second.mar");
    WriteFileBytes(first,
                   BuildArchive({{"one.txt", TextBytes("1"), 4}, {"two.txt", TextBytes("2"), 4}}));
    WriteFileBytes(
        second, BuildArchive({{"two.txt", TextBytes("2"), 4}, {"three.txt", TextBytes("3"), 4}}));
    TestArchive a(tmp.Sub("scratch"));
    a.LoadFile(first, true, 1, "");
    EXPECT_EQ(a.FindEntry("two.txt"), 1);
    a.LoadFile(second, false, 1, "");
    EXPECT_EQ(a.FindEntry("one.txt"), -1);
    EXPECT_EQ(a.FindEntry("TWO.txt"), 0);
    EXPECT_EQ(a.FindEntry("three.txt"), 1);
    a.CloseFile();
    EXPECT_EQ(a.FindEntry("two.txt"), -1);  // nothing is open: no entries
}

}  // namespace
