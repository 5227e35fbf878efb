// A folder tree removed through the open folder above it: every folder below is reached through
// the one holding it, a link met is removed as the link and never followed (one exchanged in
// after the listing included), and a folder that is no longer the one made is left alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Faults.h"
#include "platform/FileSystem.h"
#include "platform/Folder.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& path, const std::string& text = "x") {
    std::ofstream(path, std::ios::binary) << text;
}

bool CanLink(const qvtest::TempDir& tmp) {
    std::error_code ec;
    fs::create_directory_symlink(tmp.Path(), tmp.Sub("probe"), ec);
    if (ec) return false;
    fs::remove(tmp.Sub("probe"));
    return true;
}

// A tree as a book leaves it: folders in folders, a read-only file, an empty folder.
void Fill(const fs::path& top) {
    fs::create_directories(top / "My Book" / "pics" / "empty");
    Touch(top / "My Book" / "Folivue.exe");
    Touch(top / "My Book" / "pics" / "cover.jpg");
    Touch(top / "read-only.txt");
    fs::permissions(top / "read-only.txt", fs::perms::owner_read);
}

class RemoveTree : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(tmp.Sub("elsewhere"));
        Touch(tmp.Sub("elsewhere") + platform::kSepStr + "keep.txt", "the reader's");
        ASSERT_TRUE(platform::Folder::Open(tmp.Path(), above));
    }
    void TearDown() override { platform::faults::Reset(); }
    bool ElsewhereKept() const {
        std::ifstream in(tmp.Sub("elsewhere") + platform::kSepStr + "keep.txt");
        std::string text;
        std::getline(in, text);
        return text == "the reader's";
    }

    qvtest::TempDir tmp;
    platform::Folder above;
};

TEST_F(RemoveTree, RemovesEverythingBelowAndTheLinksThemselves) {
    const fs::path top = tmp.Sub("scratch");
    fs::create_directory(top);
    Fill(top);
    if (CanLink(tmp)) {
        fs::create_directory_symlink(tmp.Sub("elsewhere"), top / "My Book" / "to-folder");
        fs::create_symlink(tmp.Sub("elsewhere") + platform::kSepStr + "keep.txt", top / "to-file");
    }
    const platform::FolderOutcome got = above.RemoveTree("scratch");
    EXPECT_TRUE(got) << got.Reason;
    EXPECT_FALSE(fs::exists(fs::symlink_status(top)));
    EXPECT_TRUE(ElsewhereKept());
    EXPECT_TRUE(fs::exists(tmp.Sub("elsewhere")));

    // Nothing there: said so, nothing else touched.
    EXPECT_EQ(above.RemoveTree("scratch").Status, platform::FolderStatus::Missing);
    EXPECT_TRUE(ElsewhereKept());
}

// The link where the folder made was: removed as a link, the folder it leads to kept whole.
TEST_F(RemoveTree, ALinkAtTheNameIsRemovedNotFollowed) {
    if (!CanLink(tmp)) GTEST_SKIP() << "symbolic links cannot be made here";
    fs::create_directory_symlink(tmp.Sub("elsewhere"), tmp.Sub("scratch"));
    EXPECT_TRUE(above.RemoveTree("scratch"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmp.Sub("scratch"))));
    EXPECT_TRUE(ElsewhereKept());
}

// Between the listing of a folder and the removal of what it lists, a folder in it is exchanged
// for a link to the reader's other folder: the link goes, what it leads to stays.
TEST_F(RemoveTree, AFolderExchangedForALinkAfterTheListingIsNeverFollowed) {
    if (!CanLink(tmp)) GTEST_SKIP() << "symbolic links cannot be made here";
    const fs::path top = tmp.Sub("scratch");
    fs::create_directory(top);
    Fill(top);
    bool exchanged = false;
    platform::faults::AtMoment(platform::faults::Moment::TreeListed, [&] {
        fs::rename(top / "My Book", tmp.Sub("moved"));
        fs::create_directory_symlink(tmp.Sub("elsewhere"), top / "My Book");
        exchanged = true;
    });
    const platform::FileIdentity id = platform::IdentityOfPath(top.string());
    EXPECT_TRUE(above.RemoveTree("scratch", &id));
    EXPECT_TRUE(exchanged);
    EXPECT_FALSE(fs::exists(fs::symlink_status(top)));
    EXPECT_TRUE(ElsewhereKept());
    EXPECT_TRUE(fs::exists(tmp.Sub("moved") + "/Folivue.exe"));  // moved out of reach: not ours
}

// Only the folder made: another one put at its name (the one made moved away) stays whole.
TEST_F(RemoveTree, AnotherFolderAtTheNameIsLeftAlone) {
    const fs::path top = tmp.Sub("scratch");
    fs::create_directory(top);
    const platform::FileIdentity made = platform::IdentityOfPath(top.string());
    fs::rename(top, tmp.Sub("moved"));
    fs::create_directory(top);
    Touch(top / "keep.txt");
    const platform::FolderOutcome got = above.RemoveTree("scratch", &made);
    EXPECT_EQ(got.Status, platform::FolderStatus::Failed);
    EXPECT_TRUE(fs::exists(top / "keep.txt"));
    EXPECT_TRUE(fs::is_directory(tmp.Sub("moved")));
    // A failure below is told, and what could go went.
    const platform::FileIdentity moved = platform::IdentityOfPath(tmp.Sub("moved"));
    Fill(tmp.Sub("moved"));
    platform::faults::FailNth(platform::faults::Op::Remove, 3);
    EXPECT_EQ(above.RemoveTree("moved", &moved).Status, platform::FolderStatus::Failed);
    EXPECT_TRUE(fs::is_directory(tmp.Sub("moved")));
    platform::faults::Reset();
    const platform::FolderOutcome removed = above.RemoveTree("moved", &moved);
    EXPECT_TRUE(removed) << removed.Reason;
    EXPECT_FALSE(fs::exists(tmp.Sub("moved")));
}

TEST_F(RemoveTree, ANewChildIsMadeOnlyWhereNothingIs) {
    platform::Folder made;
    ASSERT_TRUE(above.MakeNewChild("fresh", made));
    EXPECT_EQ(made.Identity(), platform::IdentityOfPath(tmp.Sub("fresh")));
    if (platform::kSep == '/') {
        EXPECT_EQ(fs::status(tmp.Sub("fresh")).permissions() & fs::perms::all,
                  fs::perms::owner_all);
    }
    platform::Folder again;
    EXPECT_EQ(above.MakeNewChild("fresh", again).Status, platform::FolderStatus::Exists);
    EXPECT_FALSE(again.IsOpen());
    if (CanLink(tmp)) {
        fs::create_directory_symlink(tmp.Sub("elsewhere"), tmp.Sub("link"));
        EXPECT_EQ(above.MakeNewChild("link", again).Status, platform::FolderStatus::Exists);
    }
}

}  // namespace
