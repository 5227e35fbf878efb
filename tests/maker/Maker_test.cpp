// The book maker's window on the headless backend, over real folders: what choosing a folder
// lists, what blocks Build, the viewer choice, the password, building (and cancelling) real books.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "archive/clsFileArchive.h"
#include "maker/frmMaker.h"
#include "platform/Environment.h"
#include "platform/Error.h"
#include "platform/Faults.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "support/TempDir.h"
#include "book/Locate.h"
#include "book/OpenedPage.h"
#include "ui/Headless.h"
#include "ui/Ui.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>  // mkfifo
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
namespace hl = ui::headless;
using maker::frmMaker;

// A minimal ELF header of an x86-64 program, and the same with a filler body.
std::string ElfImage() {
    std::string b(256, '\0');
    b.replace(0, 4,
              "\x7f"
              "ELF");
    b[4] = 2;      // 64-bit
    b[5] = 1;      // little-endian
    b[6] = 1;      // version
    b[16] = 2;     // executable
    b[18] = 0x3E;  // x86-64
    b[20] = 1;
    return b;
}
// A minimal PE32 image (i386).
std::string PeImage() {
    std::string b(0x400, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    b[0x3C] = static_cast<char>(0x80);
    b.replace(0x80, 4, std::string("PE\0\0", 4));
    b[0x84] = 0x4C;  // Machine 0x14C
    b[0x85] = 0x01;
    b[0x94] = static_cast<char>(224);  // SizeOfOptionalHeader
    b[0x96] = 0x02;                    // Characteristics: executable
    b[0x98] = 0x0B;                    // Magic 0x10B
    b[0x99] = 0x01;
    return b;
}

class Maker : public ::testing::Test {
  protected:
    void SetUp() override {
        ui::UseHeadless();
        hl::ClearMsgBoxes();
        book = dir.Sub("Book");
        stub = dir.Sub("stub");
        qvtest::WriteFileText(stub, std::string(300, 'S'));
    }
    void TearDown() override {
        if (form) form->Progress.Unload();
        form.reset();
    }

    void Write(const std::string& rel, const std::string& bytes) {
        fs::path p = fs::path(book) / fs::path(rel);
        fs::create_directories(p.parent_path());
        qvtest::WriteFileText(p.string(), bytes);
    }
    // The window, shown, with launchers from `launchers` (the stub for both when empty).
    frmMaker& Open() {
        maker::MakerHooks hooks;
        hooks.FindLauncher = [this](maker::Target t) {
            if (t == maker::Target::Linux) return linuxLauncher.empty() ? stub : linuxLauncher;
            if (hooksFindNothingForWindows) return std::string();
            return windowsLauncher.empty() ? stub : windowsLauncher;
        };
        hooks.FindOpener = [this](maker::Target) { return opener; };
        hooks.TryBook = [this](const std::string& b) { tried.push_back(b); };
        hooks.EndTries = [this] { ++triesEnded; };
        form = std::make_unique<frmMaker>(hooks);
        form->Show();
        return *form;
    }
    // Types the folder's path and leaves the box with Tab, as a user does.
    void ChooseByTyping(const std::string& folder) {
        EXPECT_TRUE(hl::Type(form->txtFolder, folder));
        EXPECT_TRUE(hl::PressKey(*form, ui::Window::Key::Tab));
    }
    std::vector<std::string> Items() const {
        std::vector<std::string> v;
        for (int i = 0; i < form->lstEntries.ListCount(); ++i)
            v.push_back(form->lstEntries.List(i));
        return v;
    }
    // The first row starting with prefix, written with either separator (rows show the
    // platform's).
    int RowOf(const std::string& prefix) const {
        for (int i = 0; i < form->lstEntries.ListCount(); ++i)
            if (form->lstEntries.List(i).rfind(Shown(prefix), 0) == 0) return i;
        return -1;
    }
    // A path with the platform's separator between names, as the window shows them.
    static std::string Shown(std::string path) {
        std::replace(path.begin(), path.end(), '\\', platform::kSep);
        std::replace(path.begin(), path.end(), '/', platform::kSep);
        return path;
    }
    std::set<std::string> FilesInDir() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.Fs()))
            names.insert(e.path().filename().string());
        return names;
    }
    void SetPlatforms(bool linuxBook, bool windowsBook) {
        form->chkLinux.SetValue(linuxBook);
        form->chkWindows.SetValue(windowsBook);
    }

    qvtest::TempDir dir;
    std::string book, stub, linuxLauncher, windowsLauncher;
    std::vector<std::string> tried;
    std::string opener;  // the opener FindOpener gives, "" for none
    int triesEnded = 0;
    bool hooksFindNothingForWindows = false;  // no Windows launcher beside the program
    std::unique_ptr<frmMaker> form;
};

TEST(MakerTryBook, WithoutTheTempVariableNothingIsMadeOrStarted) {
    // On Windows the temp folder is `temp` alone: unset, trying a book fails, naming it, instead
    // of making its folder at the drive's root. (POSIX always has /tmp at least.)
    if (platform::kSep == '/') GTEST_SKIP() << "POSIX falls back to /tmp";
    const std::string saved = platform::Environ("temp");
    platform::SetEnviron("temp", "");
    int number = 0;
    std::string text;
    try {
        maker::DefaultHooks().TryBook("C:\\no\\such\\book.exe");
    } catch (const platform::RuntimeError& e) {
        number = e.Number();
        text = e.what();
    }
    platform::SetEnviron("temp", saved);
    EXPECT_EQ(number, 76);
    EXPECT_NE(text.find("the temp variable is not set"), std::string::npos) << text;
}

TEST_F(Maker, ChoosingAFolderListsWhatAddFilesStoresWithSizesAndTotals) {
    Write("index.html", "<p>hello</p>");
    Write("Folivue.exe", "viewer");
    Write("pics/cover.png", std::string(1000, 'p'));
    Write("pics/deep/x.txt", "xyz");
    Write("About.txt", "a");

    // The order and names the archive object itself gives the folder.
    std::vector<std::string> stored;
    {
        clsFileArchive archive(dir.Sub("scratch"));
        archive.NewFile();
        archive.NewHeader("");
        archive.AddFiles(book + platform::kSepStr);
        for (int32_t i = 0; i < archive.FileCount(); ++i) stored.push_back(archive.FileNames(i));
        archive.Terminate();
    }
    ASSERT_EQ(stored.size(), 8u);

    Open();
    ChooseByTyping(book);
    const std::vector<std::string> items = Items();
    ASSERT_EQ(items.size(), stored.size());
    for (size_t i = 0; i < stored.size(); ++i)
        EXPECT_EQ(items[i].rfind(Shown(stored[i]) + "    ", 0), 0u) << items[i];
    EXPECT_EQ(items[RowOf("Book\\pics\\cover.png")], Shown("Book/pics/cover.png    1,000 bytes"));
    EXPECT_EQ(items[RowOf("Book\\About.txt")], Shown("Book/About.txt    1 byte"));
    EXPECT_EQ(items[RowOf("Book\\pics\\    ")], Shown("Book/pics/    (folder)"));
    EXPECT_EQ(form->lblTotals.Caption(), "8 entries (3 folders), 1,022 bytes");
    EXPECT_EQ(form->txtOutput.Text(), book + "-book");
    EXPECT_TRUE(form->cmdBuild.Enabled()) << form->lblStatus.Caption();

    // Browse gives the same list (the picker's answer), and a folder that is not there says so.
    hl::QueuePickAnswer(book);
    hl::Click(form->cmdBrowse);
    EXPECT_EQ(Items(), items);
    form->txtFolder.SetText(dir.Sub("missing"));
    form->ScanFolder();
    EXPECT_EQ(form->lstEntries.ListCount(), 0);
    EXPECT_NE(form->lblTotals.Caption().find("There is no folder"), std::string::npos);
    EXPECT_FALSE(form->cmdBuild.Enabled());
    // A folder that is there but cannot be looked at says why, not that it is missing.
    form->txtFolder.SetText(book);
    platform::faults::FailNth(platform::faults::Op::Look, 1);
    form->ScanFolder();
    platform::faults::Reset();
    EXPECT_EQ(form->lstEntries.ListCount(), 0);
    EXPECT_EQ(form->lblTotals.Caption().find(book + " cannot be looked at: "), 0u)
        << form->lblTotals.Caption();
    EXPECT_FALSE(form->cmdBuild.Enabled());
}

#ifndef _WIN32
// Names Windows cannot hold, links to folders and FIFOs are made on POSIX only.
TEST_F(Maker, ProblemsAreListedWithReasonsAndBlockBuildUntilLeftOut) {
    Write("Folivue.exe", "viewer");
    Write("index.html", "fine");
    Write("bad:name.html", "colon");
    Write("trail.", "trailing dot");
    Write("pics/a.png", "png");
    fs::create_directory_symlink(fs::path(book) / "pics", fs::path(book) / "folder-link");
    ASSERT_EQ(::mkfifo((book + "/pipe").c_str(), 0600), 0);

    Open();
    ChooseByTyping(book);
    const std::vector<std::string> problemPaths = {"bad:name.html", "trail.", "folder-link",
                                                   "pipe"};
    for (const std::string& p : problemPaths) {
        const int row = RowOf("PROBLEM  " + p + ": ");
        EXPECT_GE(row, 0) << p;
        if (row >= 0) {
            const std::string text = Items()[static_cast<size_t>(row)];
            EXPECT_GT(text.size(), 11 + p.size() + 2);              // a reason follows
            EXPECT_EQ(text.find("--"), std::string::npos) << text;  // no CLI options
        }
    }
    EXPECT_FALSE(form->cmdBuild.Enabled());
    EXPECT_NE(form->lblStatus.Caption().find("4 problems"), std::string::npos)
        << form->lblStatus.Caption();
    form->txtPassword.SetFocus();
    EXPECT_FALSE(hl::PressKey(*form, ui::Window::Key::Enter));  // Enter builds nothing

    // Leave each out: the row becomes a "left out" row, and with the last one Build is enabled.
    for (const std::string& p : problemPaths) {
        ASSERT_TRUE(hl::Select(form->lstEntries, RowOf("PROBLEM  " + p + ": ")));
        EXPECT_EQ(form->cmdLeaveOut.Caption(), "Lea&ve out");
        ASSERT_TRUE(hl::Click(form->cmdLeaveOut));
        EXPECT_GE(RowOf("left out  " + p), 0) << p;
    }
    EXPECT_EQ(RowOf("PROBLEM"), -1);
    EXPECT_TRUE(form->cmdBuild.Enabled()) << form->lblStatus.Caption();
    EXPECT_EQ(form->lblTotals.Caption(), "5 entries (2 folders), 13 bytes");

    // Putting one back blocks the build again.
    ASSERT_TRUE(hl::Select(form->lstEntries, RowOf("left out  pipe")));
    EXPECT_EQ(form->cmdLeaveOut.Caption(), "Put &back");
    hl::Click(form->cmdLeaveOut);
    EXPECT_GE(RowOf("PROBLEM  pipe: "), 0);
    EXPECT_FALSE(form->cmdBuild.Enabled());
}
#endif

#ifndef _WIN32
// Sparse files: sizes past 2 GiB in all without the bytes (made on POSIX file systems only).
TEST_F(Maker, ABookPast2GiBIsAProblemUntilSomethingIsLeftOut) {
    Write("Folivue.exe", "viewer");
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
        Write(name, "");
        fs::resize_file(fs::path(book) / name, 800u * 1024 * 1024);
    }
    Open();
    ChooseByTyping(book);
    ASSERT_EQ(RowOf("PROBLEM  the archive would be larger than 2 GiB"), 0) << Items()[0];
    EXPECT_FALSE(form->cmdBuild.Enabled());
    EXPECT_NE(form->lblTotals.Caption().find("; 1 problem"), std::string::npos);
    ASSERT_TRUE(hl::Select(form->lstEntries, 0));
    EXPECT_FALSE(form->cmdLeaveOut.Enabled());  // the whole book: leave out an entry instead
    ASSERT_TRUE(hl::Select(form->lstEntries, RowOf("Book\\c.bin")));
    hl::Click(form->cmdLeaveOut);
    EXPECT_EQ(RowOf("PROBLEM"), -1);
    EXPECT_TRUE(form->cmdBuild.Enabled()) << form->lblStatus.Caption();
}
#endif

TEST_F(Maker, AnyEntryCanBeLeftOutOfTheBook) {
    Write("Folivue.exe", "viewer");
    Write("drafts/a.txt", "draft");
    Write("index.html", "fine");
    Open();
    ChooseByTyping(book);
    ASSERT_TRUE(hl::Select(form->lstEntries, RowOf("Book\\drafts\\    ")));
    hl::Click(form->cmdLeaveOut);
    EXPECT_EQ(RowOf("Book\\drafts"), -1);  // the folder and what is in it
    EXPECT_GE(RowOf("left out  drafts"), 0);
    EXPECT_EQ(form->lblTotals.Caption(), "3 entries (1 folder), 10 bytes");
}

TEST_F(Maker, ViewerNoneSeveralAndOneThatDoesNotFitThePlatform) {
    Write("readme.txt", "no page to open either");
    Open();
    ChooseByTyping(book);
    EXPECT_EQ(form->lstViewers.ListCount(), 0);
    EXPECT_NE(form->lblViewerNote.Caption().find("None found"), std::string::npos);
    EXPECT_NE(form->lblStatus.Caption().find("No viewer"), std::string::npos);
    EXPECT_FALSE(form->cmdBuild.Enabled());

    // Several: the last one (the one the launcher starts) is chosen; choosing an earlier one
    // leaves the later ones out.
    Write("Folivue.exe", "first");
    Write("old/Folivue.exe", "second");
    form->ScanFolder();
    ASSERT_EQ(form->lstViewers.ListCount(), 2);
    EXPECT_EQ(form->lstViewers.ListIndex(), 1);
    EXPECT_EQ(form->Scan()->Viewer()->Name, "Book\\old\\Folivue.exe");
    EXPECT_TRUE(form->cmdBuild.Enabled()) << form->lblStatus.Caption();
    ASSERT_TRUE(hl::Select(form->lstViewers, 0));
    EXPECT_EQ(form->Scan()->Viewer()->Name, "Book\\Folivue.exe");
    EXPECT_GE(RowOf("left out  old/Folivue.exe  (another viewer"), 0);
    EXPECT_EQ(RowOf("Book\\old\\Folivue.exe"), -1);

    // A Linux program as the viewer: fine in a Linux book, flagged for a Windows one.
    Write("Folivue.exe", ElfImage());
    linuxLauncher = dir.Sub("linux-stub");
    windowsLauncher = dir.Sub("windows-stub");
    qvtest::WriteFileText(linuxLauncher, ElfImage());
    qvtest::WriteFileText(windowsLauncher, PeImage());
    form->ScanFolder();
    SetPlatforms(true, false);
    EXPECT_TRUE(form->cmdBuild.Enabled()) << form->lblStatus.Caption();
    SetPlatforms(false, true);
    EXPECT_FALSE(form->cmdBuild.Enabled());
    EXPECT_NE(form->lblStatus.Caption().find("does not fit a Windows book"), std::string::npos)
        << form->lblStatus.Caption();
}

TEST_F(Maker, PasswordsMustMatchAndTheBookStoresTheOneTyped) {
    Write("Folivue.exe", "viewer");
    Open();
    ChooseByTyping(book);
    SetPlatforms(true, false);
    struct Case {
        std::string first, second;
        const char* status;  // why Build is off; nullptr when it is on
    };
    // Longer than a launcher looks for the end of a stored password.
    const std::string longest(65537, 'p');
    const Case cases[] = {{"", "", nullptr},
                          {"s3cret", "", "passwords differ"},
                          {"", "s3cret", "passwords differ"},
                          {"s3cret", "s3creT", "passwords differ"},
                          {longest, longest, "longer than 65536 bytes"},
                          {"s3cret", "s3cret", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first.substr(0, 10) + " / " + c.second.substr(0, 10));
        form->txtPassword.SetText(c.first);
        form->txtConfirm.SetText(c.second);
        EXPECT_EQ(form->cmdBuild.Enabled(), c.status == nullptr);
        if (c.status) {
            EXPECT_NE(form->lblStatus.Caption().find(c.status), std::string::npos)
                << form->lblStatus.Caption();
        }
    }
    EXPECT_EQ(form->txtPassword.PasswordChar(), '*');
    EXPECT_EQ(form->txtConfirm.PasswordChar(), '*');
    hl::QueueMsgBoxAnswer(ui::vbNo);
    ASSERT_TRUE(hl::Click(form->cmdBuild));
    const std::string made = qvtest::ReadFileText(book + "-book");
    ASSERT_GT(made.size(), 307u);
    EXPECT_EQ(made.substr(300, 7), std::string("s3cret\0", 7));
}

TEST_F(Maker, BuildWritesBothBooksReportsThemAndTriesTheOneForThisPlatform) {
    Write("Folivue.exe", "viewer");
    Write("index.html", "<p>hello</p>");
    Write("pics/a.png", std::string(5000, 'p'));
    Open();
    ChooseByTyping(book);
    SetPlatforms(true, true);
    EXPECT_EQ(form->lblMakes.Caption(), "Makes " + book + "-book and " + book + "-book.exe");
    hl::QueueMsgBoxAnswer(ui::vbYes);  // Try it
    ASSERT_TRUE(hl::Click(form->cmdBuild));

    ASSERT_EQ(form->LastMade().size(), 2u);
    for (const auto& m : form->LastMade()) {
        SCOPED_TRACE(m.Path);
        ASSERT_TRUE(fs::exists(m.Path));
        EXPECT_EQ(static_cast<int64_t>(fs::file_size(m.Path)), m.Bytes);
        EXPECT_EQ(qvtest::ReadFileText(m.Path).substr(0, 300), std::string(300, 'S'));
        // The book holds what the list showed, in that order.
        const book::Located located = book::Locate(m.Path);
        ASSERT_EQ(located.Entries.size(), form->Scan()->Plan().Entries.size());
        for (size_t i = 0; i < located.Entries.size(); ++i)
            EXPECT_EQ(located.Entries[i].Name, form->Scan()->Plan().Entries[i].Name);
    }
    ASSERT_FALSE(hl::MsgBoxes().empty());
    const std::string& report = hl::MsgBoxes().back().Text;
    for (const auto& m : form->LastMade()) {
        EXPECT_NE(report.find(m.Path + "  (" + maker::GroupedNumber(m.Bytes) + " bytes)"),
                  std::string::npos)
            << report;
    }
    const std::string mine = maker::OutputFor(book + "-book", maker::HostTarget());
    EXPECT_EQ(tried, std::vector<std::string>{mine});
    EXPECT_FALSE(form->Progress.Visible());
    EXPECT_TRUE(form->cmdBuild.Enabled());
    // The question said where the try runs from and when that goes; closing the window ends
    // the tries.
    const std::string& question = hl::MsgBoxes().back().Text;
    EXPECT_NE(question.find("private temporary folder"), std::string::npos) << question;
    EXPECT_NE(question.find("removed when you try again or close this window"), std::string::npos)
        << question;
    EXPECT_EQ(triesEnded, 0);
    EXPECT_TRUE(hl::CloseBox(*form));
    EXPECT_EQ(triesEnded, 1);
}

// A folder without a viewer program: its pages at the top levels are offered under Viewer, the
// first index.html chosen, and the book carries the opener that opens the chosen one.
TEST_F(Maker, WithoutAViewerTheBookOpensAPageWithTheReadersProgram) {
    Write("index.htm", "old start");
    Write("index.html", "<p>start</p>");
    Write("story.epub", "epub");
    Write("notes/manual.pdf", "pdf");
    Write("a/b/deep.pdf", "too deep to offer");
    Write("pics/x.png", "png");
    Open();
    SetPlatforms(true, false);
    ChooseByTyping(book);
    const std::vector<std::string> offered = {"Open index.htm with the reader's default program",
                                              "Open index.html with the reader's default program",
                                              "Open story.epub with the reader's default program",
                                              "Open notes" + std::string(platform::kSepStr) +
                                                  "manual.pdf with the reader's default program"};
    ASSERT_EQ(form->lstViewers.ListCount(), static_cast<int>(offered.size()));
    for (size_t i = 0; i < offered.size(); ++i)
        EXPECT_EQ(form->lstViewers.List(static_cast<int>(i)), offered[i]);
    EXPECT_EQ(form->lstViewers.ListIndex(), 1);
    EXPECT_EQ(form->Scan()->Page(), "Book\\index.html");
    EXPECT_NE(form->lblViewerNote.Caption().find("opens the chosen page"), std::string::npos);
    // No opener installed for the platform ticked: Build waits for it.
    EXPECT_FALSE(form->cmdBuild.Enabled());
    EXPECT_NE(form->lblStatus.Caption().find("The opener for Linux books"), std::string::npos)
        << form->lblStatus.Caption();

    opener = dir.Sub("opener");
    qvtest::WriteFileText(opener, ElfImage());
    linuxLauncher = dir.Sub("linux-stub");
    qvtest::WriteFileText(linuxLauncher, ElfImage());
    form->ScanFolder();
    ASSERT_TRUE(form->cmdBuild.Enabled()) << form->lblStatus.Caption();
    struct Case {
        int row;
        const char* page;
    } cases[] = {{1, "Book\\index.html"}, {3, "Book\\notes\\manual.pdf"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        ASSERT_TRUE(hl::Select(form->lstViewers, c.row));
        if (fs::exists(book + "-book")) hl::QueueMsgBoxAnswer(ui::vbYes);  // replace it
        hl::QueueMsgBoxAnswer(ui::vbNo);                                   // no try
        ASSERT_TRUE(hl::Click(form->cmdBuild));
        const book::Located made = book::Locate(book + "-book");
        ASSERT_EQ(made.Entries.size(), form->Scan()->Plan().Entries.size() + 1);
        EXPECT_EQ(made.Entries.front().Name, "Folivue.exe");
        EXPECT_EQ(book::OpenedPage(book + "-book", made, "Folivue.exe"), c.page);
    }
}

// "Try it" runs each book from a folder of its own that is the user's alone; the folder goes,
// with what the book put in it, when the next try starts or the tries end; a folder that is no
// longer the one made is left alone.
TEST(TryFolders, EachIsPrivateAndGoesWithTheNextTryOrTheEnd) {
    qvtest::TempDir dir;
    const std::string before = platform::Environ("temp");
    platform::SetEnviron("temp", dir.Path());
    const std::string sep = platform::kSepStr;
    auto fill = [&](const std::string& folder) {
        fs::create_directories(folder + sep + "My Book");
        qvtest::WriteFileText(folder + sep + "My Book" + sep + "Folivue.exe", "viewer");
        qvtest::WriteFileText(folder + sep + "read-only.txt", "r");
        fs::permissions(folder + sep + "read-only.txt", fs::perms::owner_read);
    };
    std::string last;
    {
        maker::TryFolders tries;
        const std::string first = tries.Fresh();
        EXPECT_EQ(fs::path(first).parent_path(), dir.Fs());
        if (platform::kSep == '/') {
            EXPECT_EQ(fs::status(first).permissions() & fs::perms::all, fs::perms::owner_all);
        }
        fill(first);
        const std::string second = tries.Fresh();
        EXPECT_FALSE(fs::exists(first));
        EXPECT_TRUE(fs::is_directory(second));
        fill(second);

        // What is at a folder's path when the tries end.
        struct Case {
            std::string What;
            std::function<void(const std::string& made)> Change;
            bool Removed;
        };
        std::vector<Case> cases = {{"the folder made", [](const std::string&) {}, true}};
        if (platform::kSep == '\\') {
            // Held from its making to its removal: nothing can move it meanwhile.
            cases.push_back({"the folder made, which cannot be moved while held",
                             [&](const std::string& made) {
                                 std::error_code ec;
                                 fs::rename(made, made + ".moved", ec);
                                 EXPECT_TRUE(ec) << "a held folder was moved";
                             },
                             true});
        } else {
            cases.push_back({"another folder, the one made moved away",
                             [&](const std::string& made) {
                                 fs::rename(made, made + ".moved");
                                 fs::create_directory(made);
                                 qvtest::WriteFileText(made + sep + "keep.txt", "someone's");
                             },
                             false});
            cases.push_back({"a link to another folder",
                             [&](const std::string& made) {
                                 fs::rename(made, made + ".moved");
                                 fs::create_directories(dir.Sub("elsewhere"));
                                 qvtest::WriteFileText(dir.Sub("elsewhere") + sep + "keep.txt",
                                                       "someone's");
                                 fs::create_directory_symlink(dir.Sub("elsewhere"), made);
                             },
                             false});
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(c.What);
            const std::string made = tries.Fresh();
            fill(made);
            c.Change(made);
            tries.RemoveAll();
            EXPECT_EQ(fs::exists(fs::symlink_status(made)), !c.Removed);
            if (!c.Removed) {
                EXPECT_EQ(qvtest::ReadFileText(made + sep + "keep.txt"), "someone's");
                EXPECT_TRUE(fs::exists(made + ".moved" + sep + "My Book" + sep + "Folivue.exe"));
            }
        }
        last = tries.Fresh();
        fill(last);
    }
    // The end of the tries removes the last one.
    EXPECT_FALSE(fs::exists(last));
    platform::SetEnviron("temp", before);
}

#ifndef _WIN32
// Ended from outside (SIGTERM, Ctrl+C) the maker takes its try folder with it, and ends by the
// signal as it would have.
TEST(TryFolders, GoWhenTheMakerIsEndedFromOutside) {
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        qvtest::TempDir dir;
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            platform::SetEnviron("temp", dir.Path());
            maker::TryFolders tries;
            const std::string folder = tries.Fresh();
            fs::create_directories(folder + "/My Book/pics");
            std::ofstream(folder + "/My Book/Folivue.exe") << "viewer";
            std::ofstream(folder + "/My Book/pics/cover.jpg") << "picture";
            const std::string line = folder + "\n";
            if (::write(ready[1], line.data(), line.size()) < 0) ::_exit(3);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        std::string folder;
        char c = 0;
        while (::read(ready[0], &c, 1) == 1 && c != '\n') folder += c;
        ::close(ready[0]);
        ASSERT_FALSE(folder.empty());
        EXPECT_TRUE(fs::exists(folder + "/My Book/Folivue.exe"));
        ::kill(child, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_FALSE(fs::exists(folder));
        EXPECT_TRUE(fs::is_empty(dir.Path()));
    }
}
#endif

TEST_F(Maker, CancelLeavesNothingBehindAtAnyPoint) {
    Write("Folivue.exe", "viewer");
    for (int i = 0; i < 6; ++i)
        Write("page" + std::to_string(i) + ".html", std::string(100000, 'h'));
    // Cancel pressed at the n-th step shown (counted over both books: the first book's are
    // 1 to 9, its start and its eight entries; the second's 10 to 18).
    for (int at : {1, 5, 10, 17}) {
        SCOPED_TRACE(at);
        Open();
        ChooseByTyping(book);
        SetPlatforms(true, true);
        int events = 0;
        hl::ClearMsgBoxes();
        form->Progress.Yield = [&] {
            ++events;
            // Neither window closes while a book is written.
            EXPECT_FALSE(hl::CloseBox(*form));
            EXPECT_FALSE(hl::CloseBox(form->Progress));
            if (events == at) {
                EXPECT_TRUE(hl::Click(form->Progress.cmdCancel));
            }
        };
        ASSERT_TRUE(hl::Click(form->cmdBuild));
        ASSERT_GE(events, at);
        EXPECT_EQ(FilesInDir(), (std::set<std::string>{"Book", "stub"}));
        ASSERT_FALSE(hl::MsgBoxes().empty());
        EXPECT_NE(hl::MsgBoxes().back().Text.find("cancelled"), std::string::npos);
        EXPECT_TRUE(form->LastMade().empty());
        EXPECT_TRUE(tried.empty());
        form->Progress.Unload();
    }
}

// A book made before the cancel that cannot be removed is named with the reason; the message
// does not say that nothing was written.
TEST_F(Maker, ACancelThatCannotRemoveABookMadeSaysSo) {
    Write("Folivue.exe", "viewer");
    Write("page.html", std::string(100000, 'h'));
    // The first removal after the cancel at step 5 (the second book under way) is the first
    // book's; a run without the fault counts the removals before it.
    auto buildAndCancel = [&](int failRemoval) {
        Open();
        ChooseByTyping(book);
        SetPlatforms(true, true);
        hl::ClearMsgBoxes();
        int events = 0;
        form->Progress.Yield = [&] {
            if (++events == 5) hl::Click(form->Progress.cmdCancel);
        };
        platform::faults::Reset();
        if (failRemoval > 0) platform::faults::FailNth(platform::faults::Op::Remove, failRemoval);
        hl::Click(form->cmdBuild);
        const long removals = platform::faults::Count(platform::faults::Op::Remove);
        platform::faults::Reset();
        form->Progress.Unload();
        return removals;
    };
    const long removals = buildAndCancel(0);
    ASSERT_GE(removals, 1);
    EXPECT_EQ(FilesInDir(), (std::set<std::string>{"Book", "stub"}));
    buildAndCancel(static_cast<int>(removals));
    const std::set<std::string> left = FilesInDir();
    ASSERT_EQ(left.size(), 3u);
    const std::string made = *std::find_if(
        left.begin(), left.end(), [](const std::string& f) { return f != "Book" && f != "stub"; });
    ASSERT_FALSE(hl::MsgBoxes().empty());
    const std::string text = hl::MsgBoxes().back().Text;
    EXPECT_NE(text.find("could not be removed:\n"), std::string::npos) << text;
    EXPECT_NE(text.find(platform::kSepStr + made + ": "), std::string::npos) << text;
    EXPECT_EQ(text.find("Nothing was written"), std::string::npos) << text;
}

TEST_F(Maker, AnExistingOutputIsReplacedOnlyWhenTheAuthorSaysSo) {
    Write("Folivue.exe", "viewer");
    qvtest::WriteFileText(book + "-book", "an older book");
    Open();
    ChooseByTyping(book);
    SetPlatforms(true, false);
    hl::QueueMsgBoxAnswer(ui::vbNo);
    hl::Click(form->cmdBuild);
    EXPECT_EQ(qvtest::ReadFileText(book + "-book"), "an older book");
    EXPECT_NE(hl::MsgBoxes().back().Text.find("already exists"), std::string::npos);
    hl::QueueMsgBoxAnswer(ui::vbYes);
    hl::QueueMsgBoxAnswer(ui::vbNo);  // no Try it
    hl::Click(form->cmdBuild);
    EXPECT_NE(qvtest::ReadFileText(book + "-book"), "an older book");
    EXPECT_EQ(form->LastMade().size(), 1u);

    // An output inside the book folder would be packed into itself: refused before building.
    form->txtOutput.SetText(book + platform::kSepStr + "again");
    EXPECT_FALSE(form->cmdBuild.Enabled());
    EXPECT_EQ(form->lblStatus.Caption().rfind("Output ", 0), 0u) << form->lblStatus.Caption();
}

TEST_F(Maker, KeyboardTabOrderEnterBuildsEscapeNeverCloses) {
    Write("Folivue.exe", "viewer");
    Open();
    EXPECT_TRUE(form->txtFolder.HasFocus());
    std::vector<std::string> order;
    for (ui::Control* c : form->TabOrder()) order.push_back(c->Name());
    // Leave out is disabled until an entry is selected; Build until a folder is chosen.
    EXPECT_EQ(order,
              (std::vector<std::string>{"txtFolder", "cmdBrowse", "txtStoredAs", "lstEntries",
                                        "lstViewers", "txtPassword", "txtConfirm", "chkLinux",
                                        "chkWindows", "txtOutput", "cmdSaveAs", "cmdHelp"}));
    EXPECT_FALSE(hl::PressKey(*form, ui::Window::Key::Escape));
    EXPECT_TRUE(form->Visible());
    EXPECT_TRUE(form->Loaded());

    // A typed folder and Enter, the focus still in the box: looked at, then built (Enter
    // presses Build).
    hl::Type(form->txtFolder, book);
    EXPECT_TRUE(form->cmdBuild.Enabled());
    SetPlatforms(true, false);
    hl::QueueMsgBoxAnswer(ui::vbNo);
    ASSERT_TRUE(hl::PressKey(*form, ui::Window::Key::Enter));
    EXPECT_TRUE(fs::exists(book + "-book"));
    EXPECT_FALSE(hl::PressKey(*form, ui::Window::Key::Escape));
    EXPECT_TRUE(form->Visible());

    // The help names the security document; the close box ends the window when idle.
    hl::Click(form->cmdHelp);
    EXPECT_NE(hl::MsgBoxes().back().Text.find("docs/security.md"), std::string::npos);
    EXPECT_TRUE(form->Progress.Loaded());  // hidden since the build, still loaded
    EXPECT_TRUE(hl::CloseBox(*form));
    EXPECT_TRUE(ui::LoadedWindows().empty());  // so the message loop ends
}

// At a larger display setting the maker's windows grow with the system's fonts, so no caption is
// cut; at 96 pixels per inch they are as drawn. The progress text spans the bar at any setting.
TEST_F(Maker, WindowsGrowWithTheDisplaySetting) {
    struct Restore {
        ~Restore() { hl::SetDisplayPixelsPerInch(96); }
    } restore;
    struct Case {
        int ppi, clientW, clientH, folderLabelW, barInsideW, barInsideH;
    } cases[] = {{96, 640, 644, 96, 452, 20}, {144, 960, 966, 144, 680, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ppi);
        hl::SetDisplayPixelsPerInch(c.ppi);
        frmMaker& f = Open();
        EXPECT_EQ(f.ScaleWidthPixels(), c.clientW);
        EXPECT_EQ(f.ScaleHeightPixels(), c.clientH);
        EXPECT_EQ(f.lblFolder.PixelWidth(), c.folderLabelW);
        EXPECT_EQ(f.cmdBuild.PixelLeft() + f.cmdBuild.PixelWidth(),
                  f.lstEntries.PixelLeft() + f.lstEntries.PixelWidth());  // right edges line up

        f.Progress.Begin("Making the Linux book", "b.qv", packing::Plan{});
        EXPECT_EQ(f.Progress.picBar.ScaleWidth(), c.barInsideW);
        EXPECT_EQ(f.Progress.lblPercent.Width(), c.barInsideW);
        EXPECT_EQ(f.Progress.lblPercent.Top() + f.Progress.lblPercent.Height(), c.barInsideH);
        f.Progress.Finish();
        f.Progress.Unload();
        form.reset();
    }
}

#ifndef _WIN32
// Two names that differ only in case are made on POSIX only. Leave out on the problem row of
// one of them leaves out exactly that file: the other stays in the book, with its bytes.
TEST_F(Maker, LeaveOutOnAProblemRowLeavesOutExactlyThatPath) {
    Write("Folivue.exe", "viewer");
    Write("pages/FAQ.html", std::string(2845, 'F'));
    Write("pages/faq.html", std::string(10, 'f'));
    Open();
    ChooseByTyping(book);
    const int problem = RowOf("PROBLEM  pages/faq.html: name collides with Book/pages/FAQ.html");
    ASSERT_GE(problem, 0) << ::testing::PrintToString(Items());
    // One problem, in the singular.
    EXPECT_NE(form->lblStatus.Caption().find("1 problem in the list: fix it and choose the folder "
                                             "again, or select it and Leave out."),
              std::string::npos)
        << form->lblStatus.Caption();
    ASSERT_TRUE(hl::Select(form->lstEntries, problem));
    ASSERT_TRUE(hl::Click(form->cmdLeaveOut));
    EXPECT_EQ(RowOf("PROBLEM"), -1);
    EXPECT_GE(RowOf("Book/pages/FAQ.html    2,845 bytes"), 0) << ::testing::PrintToString(Items());
    EXPECT_EQ(RowOf("Book/pages/faq.html"), -1);
    EXPECT_GE(RowOf("left out  pages/faq.html"), 0);
    EXPECT_EQ(form->lblTotals.Caption(), "4 entries (2 folders), 2,851 bytes");
}

// A book folder named in characters a book cannot hold: Stored as starts empty and is asked
// for, the problem names the character and the code page, and with a name typed the book is
// made under it. A folder whose name a book holds has it in Stored as from the start.
TEST_F(Maker, StoredAsNamesTheBookFolderInsideTheBook) {
    const std::string kniga = dir.Sub("\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0");  // Книга
    fs::create_directories(fs::path(kniga) / "pics");
    qvtest::WriteFileText(kniga + "/Folivue.exe", "viewer");
    qvtest::WriteFileText(kniga + "/pics/a.png", "png");
    Open();
    ChooseByTyping(kniga);
    EXPECT_EQ(form->txtStoredAs.Text(), "");
    EXPECT_FALSE(form->cmdBuild.Enabled());
    EXPECT_NE(form->lblStatus.Caption().find("Type a name in Stored as"), std::string::npos)
        << form->lblStatus.Caption();
    EXPECT_NE(form->lblStoredAsNote.Caption().find("type the name it is stored under"),
              std::string::npos);
    // Nothing below the folder is listed yet: the viewer is not called missing.
    EXPECT_EQ(form->lblStatus.Caption().find("No viewer"), std::string::npos)
        << form->lblStatus.Caption();
    EXPECT_NE(form->lblViewerNote.Caption().find("once the book folder has a name"),
              std::string::npos);
    EXPECT_GE(RowOf("PROBLEM  " + kniga +
                    "/: name has a character that a book's names cannot "
                    "hold: U+041A \"\xD0\x9A\", which the book's code page, Windows-1252, lacks"),
              0)
        << ::testing::PrintToString(Items());

    EXPECT_TRUE(hl::Type(form->txtStoredAs, "Kniga"));
    EXPECT_TRUE(hl::PressKey(*form, ui::Window::Key::Tab));
    EXPECT_EQ(RowOf("PROBLEM"), -1) << ::testing::PrintToString(Items());
    EXPECT_GE(RowOf("Kniga/pics/a.png    3 bytes"), 0) << ::testing::PrintToString(Items());
    EXPECT_TRUE(form->cmdBuild.Enabled()) << form->lblStatus.Caption();
    SetPlatforms(true, false);
    hl::QueueMsgBoxAnswer(ui::vbNo);
    ASSERT_TRUE(hl::Click(form->cmdBuild));
    ASSERT_EQ(form->LastMade().size(), 1u);
    const book::Located located = book::Locate(form->LastMade()[0].Path);
    ASSERT_FALSE(located.Entries.empty());
    EXPECT_EQ(located.Entries[0].Name, "Kniga\\");

    // Another folder, whose own name a book holds.
    Write("Folivue.exe", "viewer");
    ChooseByTyping(book);
    EXPECT_EQ(form->txtStoredAs.Text(), "Book");
}
#endif

// Every hint and message shows whole at 96 and 144 pixels per inch: each label is as high as
// its text wrapped to its width needs, no two controls overlap, all lie inside the window;
// every reason Build is off shows at once; the selected row shows whole under the list; one
// separator throughout.
TEST_F(Maker, EveryHintAndMessageShowsWhole) {
    struct Restore {
        ~Restore() { hl::SetDisplayPixelsPerInch(96); }
    } restore;
    Write("chapter.txt", "page");  // no viewer yet, and no page to open instead
    Write(std::string(60, 'd') + "/" + std::string(70, 'e') + ".txt", "deep");
    const char other = platform::kSep == '/' ? '\\' : '/';
    auto checkLayout = [&](const frmMaker& f, int ppi) {
        std::vector<const ui::Control*> shown;
        for (const auto& c : f.Controls())
            if (c->Visible()) shown.push_back(c.get());
        for (const ui::Control* c : shown) {
            SCOPED_TRACE(c->Name());
            EXPECT_GE(c->PixelLeft(), 0);
            EXPECT_GE(c->PixelTop(), 0);
            EXPECT_LE(c->PixelLeft() + c->PixelWidth(), f.ScaleWidthPixels());
            EXPECT_LE(c->PixelTop() + c->PixelHeight(), f.ScaleHeightPixels());
            if (c->Kind() == ui::ControlKind::Label) {
                const auto* l = static_cast<const ui::Label*>(c);
                const int lines = maker::WrappedLines(l->Caption(), c->PixelWidth() * 96 / ppi);
                EXPECT_GE(c->PixelHeight(), lines * 16 * ppi / 96) << l->Caption();
            }
            for (const ui::Control* d : shown) {
                if (d == c) continue;
                const bool apart = c->PixelLeft() + c->PixelWidth() <= d->PixelLeft() ||
                                   d->PixelLeft() + d->PixelWidth() <= c->PixelLeft() ||
                                   c->PixelTop() + c->PixelHeight() <= d->PixelTop() ||
                                   d->PixelTop() + d->PixelHeight() <= c->PixelTop();
                EXPECT_TRUE(apart) << c->Name() << " overlaps " << d->Name();
            }
        }
        for (const std::string& row : Items()) EXPECT_EQ(row.find(other), std::string::npos) << row;
    };
    for (const int ppi : {96, 144}) {
        SCOPED_TRACE(ppi);
        hl::SetDisplayPixelsPerInch(ppi);
        Open();
        ChooseByTyping(book);
        // The hint for a folder without a viewer (two lines at this width).
        EXPECT_NE(form->lblViewerNote.Caption().find("None found"), std::string::npos);
        checkLayout(*form, ppi);

        // Several reasons at once: no viewer, a password typed differently, no Windows
        // launcher, the output inside the book folder (a long message).
        windowsLauncher = dir.Sub("no-such-launcher");
        hooksFindNothingForWindows = true;
        SetPlatforms(true, true);
        form->txtPassword.SetText("one");
        form->txtConfirm.SetText("two");
        form->txtOutput.SetText(book + platform::kSepStr + "the book made from this folder");
        const std::string status = form->lblStatus.Caption();
        for (const char* reason : {"No viewer", "The two passwords differ",
                                   "The launcher for Windows books was not found", "Output "})
            EXPECT_NE(status.find(reason), std::string::npos) << reason << "\n" << status;
        checkLayout(*form, ppi);

        // A long row, selected, shows whole under the list.
        const int deep = RowOf("Book/" + std::string(60, 'd') + "/" + std::string(70, 'e'));
        ASSERT_GE(deep, 0);
        ASSERT_TRUE(hl::Select(form->lstEntries, deep));
        EXPECT_EQ(form->lblDetails.Caption(), Items()[static_cast<size_t>(deep)]);
        checkLayout(*form, ppi);
        hooksFindNothingForWindows = false;
        form.reset();
    }
}

TEST(MakerRules, OutputNamesPerPlatform) {
    struct Case {
        const char* output;
        const char* linuxBook;
        const char* windowsBook;
    };
    const Case cases[] = {{"/b/Book-book", "/b/Book-book", "/b/Book-book.exe"},
                          {"/b/story.exe", "/b/story", "/b/story.exe"},
                          {"/b/story.EXE", "/b/story", "/b/story.EXE"},
                          {"/b/x.exe.exe", "/b/x.exe", "/b/x.exe.exe"}};
    for (const Case& c : cases) {
        EXPECT_EQ(maker::OutputFor(c.output, maker::Target::Linux), c.linuxBook);
        EXPECT_EQ(maker::OutputFor(c.output, maker::Target::Windows), c.windowsBook);
    }
    EXPECT_EQ(maker::GroupedNumber(0), "0");
    EXPECT_EQ(maker::GroupedNumber(999), "999");
    EXPECT_EQ(maker::GroupedNumber(1000), "1,000");
    EXPECT_EQ(maker::GroupedNumber(2147483647), "2,147,483,647");
}

}  // namespace
