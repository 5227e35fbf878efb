// The launcher's scratch folder beside the book, run through the headless windows: a link
// planted there is never written through, and a book whose files go into its own folder keeps
// its "Temp\" entries (and starts the viewer among them).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/BookFixture.h"
#include "launcher/frmTermsOfUse.h"
#include "platform/FileSystem.h"
#include "ui/Headless.h"
#include "ui/Ui.h"

namespace fs = std::filesystem;
using booktest::Entry;

namespace {

const std::string kViewer = "#!viewer\n" + std::string(1000, 'v');
const std::string kPrecious = "precious, not to be touched";

class LauncherScratch : public ::testing::Test {
  protected:
    void SetUp() override {
        ui::UseHeadless();
        ui::SetAppTitle(launcher::kAppTitle);
        ui::headless::ClearMsgBoxes();
    }
    void TearDown() override { ui::headless::ClearMsgBoxes(); }

    // Runs the book (no password) with its scratch folder Scratch, extracting into Out.
    void Run(const std::vector<Entry>& Entries, const fs::path& Scratch, const fs::path& Out) {
        const fs::path book = dir.Fs() / "book.exe";
        booktest::WriteFile(book, booktest::MakeBook("", Entries));
        launcher::LauncherWindows w;
        w.TermsOfUse.ExecutableOverride = book.string();
        w.TermsOfUse.ScratchFolder = Scratch.string();
        w.Hooks.TargetFolder = [&] { return Out.string(); };
        w.Hooks.StartViewer = [this](const std::string& p) { started.push_back(p); };
        w.Hooks.EndProcess = [this](int code) { endCodes.push_back(code); };
        w.Start();
    }

    qvtest::TempDir dir;
    std::vector<std::string> started;
    std::vector<int> endCodes;
};

}  // namespace

TEST_F(LauncherScratch, PlantedLinkAtTheWorkingFileLeavesItsTargetAlone) {
    const fs::path scratch = dir.Fs() / "Temp", out = dir.Fs() / "out",
                   victim = dir.Fs() / "victim.txt";
    fs::create_directory(scratch);
    fs::create_directory(out);
    booktest::WriteFile(victim, kPrecious);
    std::error_code ec;
    fs::create_symlink(victim, scratch / "TempArchive.mar", ec);
    if (ec) GTEST_SKIP() << "symbolic links cannot be made here: " << ec.message();

    Run({{"Folivue.exe", kViewer}, {"page.html", "<p>"}}, scratch, out);
    EXPECT_EQ(booktest::ReadFile(victim), kPrecious);
    EXPECT_EQ(booktest::ReadFile(out / "page.html"), "<p>");
    EXPECT_EQ(started.size(), 1u);
    EXPECT_EQ(endCodes, std::vector<int>{0});
    EXPECT_TRUE(ui::headless::MsgBoxes().empty());
}

TEST_F(LauncherScratch, BooksOwnTempFolderSurvivesAndItsViewerStarts) {
    // The book's files go into the folder that holds the launcher's scratch folder.
    const fs::path out = dir.Fs(), scratch = out / "Temp";
    Run({{"Temp\\", ""}, {"Temp\\Folivue.exe", kViewer}, {"Temp\\page.html", "<p>"}}, scratch, out);
    EXPECT_EQ(booktest::ReadFile(scratch / "Folivue.exe"), kViewer);
    EXPECT_EQ(booktest::ReadFile(scratch / "page.html"), "<p>");
    EXPECT_FALSE(fs::exists(scratch / "TempArchive.mar"));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0],
              out.string() + platform::kSepStr + "Temp" + platform::kSepStr + "Folivue.exe");
    EXPECT_EQ(endCodes, std::vector<int>{0});
    EXPECT_TRUE(ui::headless::MsgBoxes().empty());
}
