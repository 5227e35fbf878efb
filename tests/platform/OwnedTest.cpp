// The owners of file numbers and directory searches, and files created only when new.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "support/TempDir.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Owned.h"
#include "platform/Process.h"

using namespace platform;
using qvtest::ErrorOf;
using qvtest::ReadFileText;
using qvtest::TempDir;
using qvtest::WriteFileText;

namespace {

// CloseAll frees numbers a test handed out with Release or left open, so the next test starts from
// an empty table.
class Owners : public ::testing::Test {
  protected:
    void TearDown() override { CloseAll(); }
    TempDir tmp;
};

// A symbolic link at link to target; false where none can be made (Windows without the right).
bool MakeLink(const std::string& target, const std::string& link) {
    // The error_code form reports a failed link as a value, not an exception, so callers can skip
    // instead of fail. IsLink then confirms that a link really exists.
    std::error_code ec;
    std::filesystem::create_symlink(target, link, ec);
    return !ec && IsLink(link);
}

}  // namespace

// OwnedFile holds an open file number and closes it when destroyed, also when an exception leaves
// the scope. A move hands the number over and leaves the source not open. Assigning over an owner
// first closes the number it held. Release returns the number still open and leaves the owner
// empty, so a later Reset closes nothing.
TEST_F(Owners, FileNumberMovesReleasesAndClosesOnEveryWayOut) {
    WriteFileText(tmp.Sub("a.txt"), "abc");
    WriteFileText(tmp.Sub("b.txt"), "xyz");

    int16_t num = 0;
    try {
        const OwnedFile file = OwnedFile::Open(tmp.Sub("a.txt"), OpenMode::Binary, Access::Read);
        num = file.Num();
        ASSERT_TRUE(IsOpen(num));
        throw std::runtime_error("leaving by an error");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(IsOpen(num)) << "closed when an error left the scope";

    OwnedFile first = OwnedFile::Open(tmp.Sub("a.txt"), OpenMode::Binary, Access::Read);
    const int16_t a = first.Num();
    OwnedFile second(std::move(first));
    // The moved-from state is what is tested here.
    EXPECT_FALSE(first.IsOpen());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(second.Num(), a);
    EXPECT_TRUE(IsOpen(a));

    // Assigning over an owner closes what it held.
    OwnedFile other = OwnedFile::Open(tmp.Sub("b.txt"), OpenMode::Binary, Access::Read);
    const int16_t b = other.Num();
    second = std::move(other);
    EXPECT_FALSE(IsOpen(a));
    EXPECT_TRUE(IsOpen(b));
    EXPECT_EQ(second.Num(), b);

    // Release gives the number up still open; the owner then closes nothing.
    EXPECT_EQ(second.Release(), b);
    EXPECT_FALSE(second.IsOpen());
    second.Reset();
    EXPECT_TRUE(IsOpen(b));
    Close(b);

    // A failed open owns nothing and leaves no number taken.
    EXPECT_EQ(ErrorOf([&] { OwnedFile::Open(tmp.Sub("missing"), OpenMode::Binary, Access::Read); }),
              err::kFileNotFound);
    // After a failed Open no number stays taken, and with a and b both closed the lowest free
    // number is 1.
    EXPECT_EQ(FreeFile(), 1);
}

// OwnedFind::First fills data with the first match, and Next fills it with each later one until it
// returns false. A moved search carries on from where it stopped. Names go into a set because the
// test does not fix the order of matches.
TEST_F(Owners, SearchMovesAndGoesOnFromWhereItWas) {
    WriteFileText(tmp.Sub("a.txt"), "");
    WriteFileText(tmp.Sub("b.txt"), "");
    FindData data;
    OwnedFind search = OwnedFind::First(tmp.Sub("*.txt"), data);
    ASSERT_TRUE(search.IsValid());
    std::set<std::string> seen{data.FileName};
    OwnedFind moved(std::move(search));
    // The moved-from state is what is tested here.
    // NOLINTNEXTLINE(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
    EXPECT_FALSE(search.IsValid());
    while (moved.Next(data)) seen.insert(data.FileName);
    EXPECT_EQ(seen, (std::set<std::string>{"a.txt", "b.txt"}));
    moved.Reset();
    EXPECT_FALSE(moved.IsValid());

    // A pattern with no match gives an invalid search, not an error.
    EXPECT_FALSE(OwnedFind::First(tmp.Sub("*.none"), data).IsValid());
}

// CreateNew raises kFileAlreadyExists for any existing name, a link or dangling link included, and
// neither writes nor creates the target through it. A file it makes is open for both writing and
// reading.
TEST_F(Owners, NewFilesAreNeverOpenedThroughAnExistingName) {
    WriteFileText(tmp.Sub("kept.txt"), "keep");
    EXPECT_EQ(ErrorOf([&] { OwnedFile::CreateNew(tmp.Sub("kept.txt")); }), err::kFileAlreadyExists);
    EXPECT_EQ(ReadFileText(tmp.Sub("kept.txt")), "keep");

    if (MakeLink(tmp.Sub("kept.txt"), tmp.Sub("link.txt"))) {
        EXPECT_EQ(ErrorOf([&] { OwnedFile::CreateNew(tmp.Sub("link.txt")); }),
                  err::kFileAlreadyExists);
        EXPECT_EQ(ReadFileText(tmp.Sub("kept.txt")), "keep");
    }
    if (MakeLink(tmp.Sub("gone.txt"), tmp.Sub("dangling.txt"))) {
        EXPECT_EQ(ErrorOf([&] { OwnedFile::CreateNew(tmp.Sub("dangling.txt")); }),
                  err::kFileAlreadyExists);
        EXPECT_FALSE(std::filesystem::exists(tmp.Sub("gone.txt"))) << "created through the link";
    }

    {
        const OwnedFile made = OwnedFile::CreateNew(tmp.Sub("new.bin"));
        PutBytes(made.Num(), 1, "new", 3);
        char back[3];
        EXPECT_EQ(GetBytes(made.Num(), 1, back, 3), 3u);  // open for reading too
    }
    EXPECT_EQ(ReadFileText(tmp.Sub("new.bin")), "new");

    // Unpredictable names: each call makes a different new file with the given start and end.
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        std::string path;
        // CreateUnique returns through path the start, 12 more characters and the end. Twenty
        // calls give twenty different names, each a new empty file.
        const OwnedFile made = OwnedFile::CreateUnique(tmp.Sub("out."), ".tmp", path);
        EXPECT_EQ(path.rfind(tmp.Sub("out."), 0), 0u) << path;
        EXPECT_EQ(path.substr(path.size() - 4), ".tmp");
        EXPECT_EQ(path.size(), (tmp.Sub("out.")).size() + 12 + 4);
        EXPECT_EQ(LengthOf(made.Num()), 0);
        names.insert(path);
    }
    EXPECT_EQ(names.size(), 20u);
}

// FinalPath follows the link to its target. MoveIntoPlace moves new.txt onto the name out.txt and
// replaces the link itself, so the target keeps its text and the source name is gone. FinalPath of
// a missing name is kFileNotFound.
TEST_F(Owners, MovingIntoPlaceReplacesALinkNotItsTarget) {
    WriteFileText(tmp.Sub("victim.txt"), "keep");
    WriteFileText(tmp.Sub("new.txt"), "new");
    if (!MakeLink(tmp.Sub("victim.txt"), tmp.Sub("out.txt")))
        GTEST_SKIP() << "no symbolic links here";
    EXPECT_EQ(FinalPath(tmp.Sub("out.txt")), FinalPath(tmp.Sub("victim.txt")));
    MoveIntoPlace(tmp.Sub("new.txt"), tmp.Sub("out.txt"));
    EXPECT_FALSE(IsLink(tmp.Sub("out.txt")));
    EXPECT_EQ(ReadFileText(tmp.Sub("out.txt")), "new");
    EXPECT_EQ(ReadFileText(tmp.Sub("victim.txt")), "keep");
    EXPECT_FALSE(std::filesystem::exists(tmp.Sub("new.txt")));
    EXPECT_EQ(ErrorOf([&] { FinalPath(tmp.Sub("missing")); }), err::kFileNotFound);
}

#ifndef _WIN32
// SetFileMode and FileMode act on the open number. MakeExecutable sets a mode by path, and the
// change shows through the still-open number.
TEST_F(Owners, ModeIsReadAndSetThroughTheOpenFile) {
    const OwnedFile made = OwnedFile::CreateNew(tmp.Sub("mode.bin"));
    SetFileMode(made.Num(), 0640);
    EXPECT_EQ(FileMode(made.Num()), 0640u);
    MakeExecutable(tmp.Sub("mode.bin"), 0751);
    EXPECT_EQ(FileMode(made.Num()), 0751u);
}
#endif

// WindowStyleFromCode returns whether a code is known and, for a known code, sets style. Codes 5,
// 7, 10 and -1 are unknown, so style is checked only for the known rows.
TEST(WindowStyles, ShowStateCodesMapToStyles) {
    const struct {
        int32_t Code;
        bool Known;
        WindowStyle Style;
    } cases[] = {
        {0, true, WindowStyle::Hidden},        {1, true, WindowStyle::NormalFocus},
        {2, true, WindowStyle::Minimized},     {3, true, WindowStyle::Maximized},
        {4, true, WindowStyle::NormalNoFocus}, {6, true, WindowStyle::MinimizedNoFocus},
        {5, false, WindowStyle::Hidden},       {7, false, WindowStyle::Hidden},
        {10, false, WindowStyle::Hidden},      {-1, false, WindowStyle::Hidden},
    };
    for (const auto& c : cases) {
        WindowStyle style = WindowStyle::Hidden;
        EXPECT_EQ(WindowStyleFromCode(c.Code, style), c.Known) << c.Code;
        if (c.Known) {
            EXPECT_EQ(style, c.Style) << c.Code;
        }
    }
}
