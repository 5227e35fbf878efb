/*
 * The main window of the book maker. A chosen folder is scanned into a FolderScan, which gives the
 * list rows, problems, viewers and pages. The controls' values become BuildChoices, from which
 * Jobs and BuildBlockers are derived. Build writes each job through packing::WriteBook, with
 * frmBuild as the progress window, and Finished offers to try the host's book. The shared state is
 * scan_ and the text it came from (scannedText_), excludes_ and viewerChoice_ (which are carried
 * into each rescan), and building_, which turns actions and the close box off. Every edit ends in
 * Refresh, which recomputes the status and then calls Arrange to lay the controls out around the
 * labels' wrapped heights.
 */
#include "maker/frmMaker.h"

#include <algorithm>
#include <memory>

#include "archive/BookText.h"
#include "archive/SafeNames.h"
#include "platform/EndCleanup.h"
#include "platform/Environment.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Folder.h"
#include "platform/Process.h"
#include "platform/ReaderFolder.h"
#include "platform/Text.h"
#include "book/LauncherFinder.h"

namespace maker {

namespace {

// A length given in pixels at 96 pixels per inch, as twips.
int Tw(int pixels) {
    return ui::PixelsToTwips(pixels);
}

const ui::Color kProblemColor = 0x000000B0;  // dark red (0x00BBGGRR)

ui::Font ListFont() {
    ui::Font f;
    f.Size = 9;
    return f;
}

// Why folder cannot be scanned, for people; "" when it is a folder.
std::string FolderProblem(const std::string& folder) {
    // Errors from Look come back as a message instead of propagating, so ScanFolder can show them
    // in the totals line.
    try {
        const platform::Looked there = platform::Look(folder);
        // Something at the path that is not a directory counts as no folder at all.
        if (there.Found && (there.Attributes & platform::attr::kDirectory)) return "";
        return "There is no folder at " + folder + ".";
    } catch (const platform::RuntimeError& e) {
        return folder + " cannot be looked at: " + platform::ReasonOf(e) + ".";
    }
}

// Strips spaces and tabs at both ends, then trailing separators while more than one character is
// left. For example, " /home/a/book// " becomes "/home/a/book", and "/" stays "/".
std::string TrimmedFolder(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.erase(0, 1);
    while (text.size() > 1 && text.back() == platform::kSep) text.pop_back();
    return text;
}

}  // namespace

// The path separator decides the host: a backslash means a Windows build, anything else Linux.
Target HostTarget() {
    return platform::kSep == '\\' ? Target::Windows : Target::Linux;
}

MakerHooks DefaultHooks() {
    MakerHooks hooks;
    // Both finders look in the running program's own folder for the file named for the given
    // target.
    hooks.FindLauncher = [](Target t) -> std::string {
        return book::FindLauncher(platform::ExecutableFolder(),
                                  book::LauncherFileName(TargetName(t)))
            .Path;
    };
    hooks.FindOpener = [](Target t) -> std::string {
        return book::FindLauncher(platform::ExecutableFolder(), book::OpenerFileName(TargetName(t)))
            .Path;
    };
    // Shared by the two hooks; goes when the last copy of them does.
    const std::shared_ptr<TryFolders> tries = std::make_shared<TryFolders>();
    hooks.EndTries = [tries] { tries->RemoveAll(); };
    hooks.TryBook = [tries](const std::string& Book) {
        // A fresh folder of its own, so the reader's first run is seen.
        const std::string folder = tries->Fresh();
        // The launcher extracts to `temp`; the book inherits it from here.
        const std::string before = platform::Environ("temp");
        platform::SetEnviron("temp", folder);
        // On failure, temp is restored before the error goes on, so later programs the maker
        // starts do not inherit the try folder.
        try {
            platform::StartProgram(Book, {}, platform::WindowStyle::NormalFocus);
        } catch (...) {
            platform::ResumeNext([&] { platform::SetEnviron("temp", before); });
            throw;
        }
        platform::SetEnviron("temp", before);
    };
    return hooks;
}

std::string TryFolders::Fresh() {
    // Only one try folder exists at a time: the previous try and everything it left are removed
    // first.
    RemoveAll();
    // Empty on Windows when `temp` is not set: never the drive's root in its place.
    const std::string temp = platform::TempFolder();
    if (temp.empty()) platform::Raise(76, "Path not found: the temp variable is not set");
    // In a folder that is the user's alone all the way up, as the book's own run wants it: the
    // book's files land in the try folder, and the viewer is started from there.
    Made made;
    const std::string base = platform::ChooseReaderFolder(temp).Path;
    const platform::FolderOutcome opened = platform::Folder::Open(base, made.Above);
    if (!opened) platform::Raise(76, "Path not found: " + opened.Reason);
    // The process id and the counter next_, which keeps counting across calls, keep names apart
    // between makers and between tries.
    const std::string prefix = "quorvelin-try-" + std::to_string(platform::ProcessId()) + "-";
    // Only a name that already exists is skipped; any other failure, or 1000 names taken, raises
    // at once.
    for (int tries = 1;; ++tries) {
        made.Name = prefix + std::to_string(next_++);
        const platform::FolderOutcome got = made.Above.MakeNewChild(made.Name, made.Held);
        if (got) break;
        // A name taken is passed over; the reason is told when none can be made.
        if (got.Status != platform::FolderStatus::Exists || tries >= 1000) {
            platform::Raise(75, "No new folder could be made in " + base + ": " + got.Reason);
        }
    }
    made.Id = made.Held.Identity();
    const std::string folder = made.Held.Path();
    // Killed (SIGTERM, Ctrl+C), the maker still takes its try with it.
    platform::SetEndCleanupTree(made.Above, made.Name, made.Id);
    made_.push_back(std::move(made));
    return folder;
}

void TryFolders::RemoveAll() noexcept {
    // The end cleanup is cleared first, since the folders it names are about to go.
    if (!made_.empty()) platform::SetEndCleanupTree(platform::Folder(), "", {});
    for (Made& m : made_) {
        // Each removal runs under ResumeNext, so one folder that cannot be removed does not stop
        // the rest, and the function stays noexcept.
        platform::ResumeNext([&] {
            m.Held = platform::Folder();  // let go: Windows removes nothing that is held
            m.Above.RemoveTree(m.Name, &m.Id);
        });
    }
    made_.clear();
}

std::string frmMaker::HelpText() {
    return "Quorvelin Book Maker turns a folder of pages and pictures into one program, the "
           "book, that readers open like any other program.\n\n"
           "1. Book folder: the folder that holds the book's files and the viewer program (a "
           "file whose name ends in \"Folivue.exe\"). Without a viewer program the book can "
           "open a page (index.html, a .pdf or an .epub) with the reader's own program: choose "
           "it under Viewer. Everything in the folder is listed with its size; the row selected "
           "shows whole under the list. Stored as is the name the folder has inside the book: "
           "type one when the folder's own name has characters a book cannot hold. "
           "Problems (a name Windows cannot hold, a link, a special file) are listed first: fix "
           "them and choose the folder again, or select one and press Leave out.\n"
           "2. Password (optional): readers are asked for it before the book opens. It is an "
           "access prompt, not encryption: the files inside the book are not scrambled. Read "
           "docs/security.md for what it does and does not protect.\n"
           "3. Platform: a Linux book, a Windows book (.exe), or both.\n"
           "4. Output: where the book goes; Build writes it there. Cancel leaves nothing behind.";
}

frmMaker::frmMaker(MakerHooks Hooks)
    : ui::Window("frmMaker"),
      // Placed by Arrange(); the sizes here are those of the fixed controls.
      lblFolder(AddLabel("lblFolder", Tw(12), Tw(16), Tw(96), Tw(20))),
      txtFolder(AddTextBox("txtFolder", Tw(112), Tw(12), Tw(404), Tw(24))),
      cmdBrowse(AddButton("cmdBrowse", Tw(524), Tw(11), Tw(104), Tw(26))),
      lblStoredAs(AddLabel("lblStoredAs", Tw(12), Tw(48), Tw(96), Tw(20))),
      txtStoredAs(AddTextBox("txtStoredAs", Tw(112), Tw(44), Tw(180), Tw(24))),
      lblStoredAsNote(AddLabel("lblStoredAsNote", Tw(304), Tw(44), Tw(324), Tw(20))),
      lstEntries(AddListBox("lstEntries", Tw(12), Tw(76), Tw(616), Tw(196))),
      lblDetails(AddLabel("lblDetails", Tw(12), Tw(276), Tw(616), Tw(20))),
      lblTotals(AddLabel("lblTotals", Tw(12), Tw(300), Tw(500), Tw(20))),
      cmdLeaveOut(AddButton("cmdLeaveOut", Tw(524), Tw(296), Tw(104), Tw(26))),
      lblViewer(AddLabel("lblViewer", Tw(12), Tw(334), Tw(96), Tw(20))),
      lstViewers(AddListBox("lstViewers", Tw(112), Tw(330), Tw(516), Tw(52))),
      lblViewerNote(AddLabel("lblViewerNote", Tw(112), Tw(386), Tw(516), Tw(20))),
      lblPassword(AddLabel("lblPassword", Tw(12), Tw(420), Tw(96), Tw(20))),
      txtPassword(AddTextBox("txtPassword", Tw(112), Tw(416), Tw(180), Tw(24))),
      lblConfirm(AddLabel("lblConfirm", Tw(304), Tw(420), Tw(60), Tw(20))),
      txtConfirm(AddTextBox("txtConfirm", Tw(368), Tw(416), Tw(180), Tw(24))),
      lblPasswordNote(AddLabel("lblPasswordNote", Tw(112), Tw(444), Tw(516), Tw(34))),
      lblPlatform(AddLabel("lblPlatform", Tw(12), Tw(488), Tw(96), Tw(20))),
      chkLinux(AddCheckBox("chkLinux", Tw(112), Tw(484), Tw(100), Tw(24))),
      chkWindows(AddCheckBox("chkWindows", Tw(220), Tw(484), Tw(120), Tw(24))),
      lblOutput(AddLabel("lblOutput", Tw(12), Tw(522), Tw(96), Tw(20))),
      txtOutput(AddTextBox("txtOutput", Tw(112), Tw(518), Tw(404), Tw(24))),
      cmdSaveAs(AddButton("cmdSaveAs", Tw(524), Tw(517), Tw(104), Tw(26))),
      lblMakes(AddLabel("lblMakes", Tw(112), Tw(546), Tw(516), Tw(20))),
      lblStatus(AddLabel("lblStatus", Tw(12), Tw(574), Tw(616), Tw(20))),
      cmdHelp(AddButton("cmdHelp", Tw(416), Tw(600), Tw(100), Tw(28))),
      cmdBuild(AddButton("cmdBuild", Tw(524), Tw(600), Tw(104), Tw(28))),
      hooks_(std::move(Hooks)) {
    SetCaption(kAppTitle);
    // Laid out in inches, not pixels: at a larger display setting the system's fonts grow, and
    // the captions and boxes must grow with them.
    SetScalesWithDisplay(true);
    SetClientSize(Tw(kClientWidth), Tw(640));
    SetCentered(true);
    SetMinButton(true);

    lblFolder.SetCaption("Book folder:");
    cmdBrowse.SetCaption("&Browse...");
    lblStoredAs.SetCaption("Stored as:");
    lblTotals.SetCaption("No folder chosen yet.");
    cmdLeaveOut.SetCaption("Lea&ve out");
    cmdLeaveOut.SetEnabled(false);
    lblViewer.SetCaption("Viewer:");
    lblPassword.SetCaption("Password:");
    txtPassword.SetPasswordChar('*');
    lblConfirm.SetCaption("Again:");
    txtConfirm.SetPasswordChar('*');
    lblPasswordNote.SetCaption(
        "Optional. Readers type it before the book opens. It is an access prompt, not "
        "encryption: the files inside are not scrambled (see Help).");
    lblPlatform.SetCaption("Platform:");
    chkLinux.SetCaption("&Linux");
    chkWindows.SetCaption("&Windows");
    (HostTarget() == Target::Linux ? chkLinux : chkWindows).SetValue(true);
    lblOutput.SetCaption("Output:");
    cmdSaveAs.SetCaption("Save &As...");
    cmdHelp.SetCaption("&Help");
    cmdBuild.SetCaption("B&uild");
    cmdBuild.SetDefault(true);
    lstEntries.SetTabStop(true);

    for (ui::Label* l : {&lblFolder, &lblStoredAs, &lblStoredAsNote, &lblDetails, &lblTotals,
                         &lblViewer, &lblViewerNote, &lblPassword, &lblConfirm, &lblPasswordNote,
                         &lblPlatform, &lblOutput, &lblMakes, &lblStatus})
        l->SetFont(ListFont());
    // The tab order is the order of this list, starting at 0.
    int tab = 0;
    for (ui::Control* c : std::initializer_list<ui::Control*>{
             &txtFolder, &cmdBrowse, &txtStoredAs, &lstEntries, &cmdLeaveOut, &lstViewers,
             &txtPassword, &txtConfirm, &chkLinux, &chkWindows, &txtOutput, &cmdSaveAs, &cmdHelp,
             &cmdBuild})
        c->SetTabIndex(tab++);

    cmdBrowse.OnClick([this] { cmdBrowse_Click(); });
    // Typing only refreshes; the folder is scanned when the box loses focus and its trimmed text
    // differs from the last scanned text, not on each key.
    txtFolder.OnChange([this] { Refresh(); });
    txtFolder.OnLostFocus([this] {
        if (TrimmedFolder(txtFolder.Text()) != scannedText_) ScanFolder();
    });
    txtStoredAs.OnChange([this] { Refresh(); });
    txtStoredAs.OnLostFocus([this] {
        // A changed stored name is applied by a rescan of the same folder when the box is left.
        if (scan_ && txtStoredAs.Text() != scan_->StoredAs()) Rescan();
    });
    lstEntries.OnClick([this] { lstEntries_Click(); });
    cmdLeaveOut.OnClick([this] { cmdLeaveOut_Click(); });
    lstViewers.OnClick([this] { lstViewers_Click(); });
    txtPassword.OnChange([this] { Refresh(); });
    txtConfirm.OnChange([this] { Refresh(); });
    chkLinux.OnClick([this] { Refresh(); });
    chkWindows.OnClick([this] { Refresh(); });
    txtOutput.OnChange([this] {
        // settingOutput_ is true only while ScanFolder fills in the default output. Any other
        // change marks the output as the user's, and later scans leave it alone.
        if (!settingOutput_) outputChosen_ = true;
        Refresh();
    });
    cmdSaveAs.OnClick([this] { cmdSaveAs_Click(); });
    cmdHelp.OnClick([this] { ui::MsgBox(HelpText(), ui::vbInformation, "", this); });
    cmdBuild.OnClick([this] { cmdBuild_Click(); });
    // The close box waits for a build to end; then the progress window goes too, so the
    // message loop ends with this window.
    OnUnload([this] {
        // Returning true refuses the unload. That happens during a build, or when the progress
        // window refuses its own unload.
        if (building_ || !Progress.Unload()) return true;
        if (hooks_.EndTries) hooks_.EndTries();  // what the tries left goes with the window
        return false;
    });

    SetConsoleStatus([this] { return lblStatus.Caption(); });
    Refresh();
}

BuildChoices frmMaker::Choices() const {
    BuildChoices c;
    c.Linux = chkLinux.Value();
    c.Windows = chkWindows.Value();
    c.Password = txtPassword.Text();
    c.Confirm = txtConfirm.Text();
    c.Output = TrimmedFolder(txtOutput.Text());
    // Launchers are looked up only for the checked platforms.
    if (hooks_.FindLauncher) {
        if (c.Linux) c.LinuxLauncher = hooks_.FindLauncher(Target::Linux);
        if (c.Windows) c.WindowsLauncher = hooks_.FindLauncher(Target::Windows);
    }
    // Openers are needed only when the scan chose a page instead of a viewer program.
    if (hooks_.FindOpener && scan_ && !scan_->Page().empty()) {
        if (c.Linux) c.LinuxOpener = hooks_.FindOpener(Target::Linux);
        if (c.Windows) c.WindowsOpener = hooks_.FindOpener(Target::Windows);
    }
    return c;
}

void frmMaker::ScanFolder() {
    const std::string folder = TrimmedFolder(txtFolder.Text());
    // excludes_ and viewerChoice_ are reset only for a different folder, so scanning the same
    // folder again keeps what was left out. When the last scan failed, scan_ is null and even the
    // same folder counts as new.
    if (folder != (scan_ ? scan_->Folder() : std::string())) {
        excludes_.clear();
        viewerChoice_ = -1;
        // A new folder: its own name when a book can hold it, else empty, asked for.
        txtStoredAs.SetText(StoredNameOf(folder));
    }
    // Recorded even when the folder has a problem, so leaving the box again with the same text
    // does not scan again.
    scannedText_ = folder;
    scan_.reset();
    lstEntries.Clear();
    lstViewers.Clear();
    if (folder.empty()) {
        lblTotals.SetCaption("No folder chosen yet.");
    } else if (const std::string problem = FolderProblem(folder); !problem.empty()) {
        lblTotals.SetCaption(problem);
    } else {
        scan_ = std::make_unique<FolderScan>(folder, txtStoredAs.Text(), excludes_, viewerChoice_);
        // With viewerChoice_ at -1, the scan chooses a viewer; the choice it made is kept for the
        // next rescan.
        viewerChoice_ = scan_->ViewerChoice();
        if (!outputChosen_) {
            settingOutput_ = true;
            txtOutput.SetText(DefaultOutput(folder));
            settingOutput_ = false;
        }
    }
    FillLists();
    Refresh();
}

void frmMaker::Rescan() {
    if (!scan_) return;
    const std::string folder = scan_->Folder();
    // Same folder, with the current stored name, leave-outs and viewer choice; used after each of
    // those changes.
    scan_ = std::make_unique<FolderScan>(folder, txtStoredAs.Text(), excludes_, viewerChoice_);
    viewerChoice_ = scan_->ViewerChoice();
    FillLists();
    Refresh();
}

void frmMaker::FillLists() {
    lstEntries.Clear();
    lstViewers.Clear();
    lblDetails.SetCaption("");
    cmdLeaveOut.SetEnabled(false);
    if (!scan_) {
        lblViewerNote.SetCaption("");
        return;
    }
    for (const Row& r : scan_->Rows()) lstEntries.AddItem(r.Text);
    lblTotals.SetCaption(scan_->Totals());
    lblTotals.SetForeColor(scan_->Problems() ? kProblemColor
                                             : ui::SysColor(ui::syscolor::kButtonText));
    // Viewers come first and pages after them, so a viewer choice index counts across both, with
    // pages numbered from the viewer count onward.
    for (const std::string& v : scan_->Viewers())
        lstViewers.AddItem(archive::ToPlatformPath(archive::ShownStoredText(v)));
    for (const std::string& p : scan_->Pages()) {
        // The page's path below the book folder, with this platform's separator.
        const std::string shown = archive::ShownStoredText(p);
        // Drops the first part of the path up to the first backslash, so that
        // "Book\docs\index.html" shows as "docs\index.html", with this platform's separators.
        const size_t top = shown.find('\\');
        lstViewers.AddItem(
            "Open " +
            archive::ToPlatformPath(top == std::string::npos ? shown : shown.substr(top + 1)) +
            " with the reader's default program");
    }
    lstViewers.SetListIndex(scan_->ViewerChoice());
    const size_t n = scan_->Viewers().size();
    // The first matching case wins: an unnamed book folder is reported before any count of
    // viewers.
    if (scan_->StoredAs().empty() && StoredNameOf(scan_->Folder()).empty())
        lblViewerNote.SetCaption("Looked for once the book folder has a name under Stored as.");
    else if (n == 0 && !scan_->Pages().empty())
        lblViewerNote.SetCaption(
            "No viewer program: the book opens the chosen page with the reader's own program.");
    else if (n == 0)
        lblViewerNote.SetCaption(std::string("None found: put the viewer program (a file whose "
                                             "name ends in \"") +
                                 archive::kViewerSuffix + "\") in the book folder.");
    else if (n == 1)
        lblViewerNote.SetCaption("The book starts this viewer when a reader opens it.");
    else
        lblViewerNote.SetCaption(
            "Several found: the chosen one is started; those after it "
            "are left out.");
}

void frmMaker::Refresh() {
    const BuildChoices c = Choices();
    std::string makes;
    for (const Job& j : Jobs(c))
        if (!j.Output.empty()) makes += (makes.empty() ? "Makes " : " and ") + j.Output;
    lblMakes.SetCaption(makes);
    blockers_ = BuildBlockers(scan_.get(), c);
    // A folder or name typed but not looked at yet is looked at by Build, so Build stays
    // available.
    const bool stale = TrimmedFolder(txtFolder.Text()) != scannedText_ ||
                       (scan_ && txtStoredAs.Text() != scan_->StoredAs());
    // Enabled when nothing blocks, or when the view is stale, because Build scans first and then
    // checks again.
    cmdBuild.SetEnabled(!building_ && (blockers_.empty() || stale));
    if (stale && !TrimmedFolder(txtFolder.Text()).empty()) {
        lblStatus.SetCaption("Press Tab to look at the folder, or Build.");
    } else if (blockers_.empty()) {
        lblStatus.SetCaption("Ready: press Build (or Enter).");
    } else {
        std::string all;
        for (const std::string& b : blockers_) all += (all.empty() ? "" : "\n") + b;
        lblStatus.SetCaption(all);
    }
    // Blockers computed from a stale scan are shown in the normal color, not as problems.
    lblStatus.SetForeColor(blockers_.empty() || stale ? ui::SysColor(ui::syscolor::kButtonText)
                                                      : kProblemColor);
    // Without a scan, the name is treated as given, so the warning appears only for a scanned
    // folder whose own name cannot be stored and whose box is empty.
    const bool named =
        !scan_ || !txtStoredAs.Text().empty() || !StoredNameOf(scan_->Folder()).empty();
    lblStoredAsNote.SetCaption(named ? "The name the book folder has inside the book."
                                     : "Its own name has characters a book cannot hold: type "
                                       "the name it is stored under.");
    lblStoredAsNote.SetForeColor(named ? ui::SysColor(ui::syscolor::kButtonText) : kProblemColor);
    Arrange();
}

void frmMaker::Arrange() {
    constexpr int kLine = 16;  // pixels a line of the 9-point font takes at 96 per inch
    const auto high = [](const ui::Label& l, int widthPixels) {
        // A label's height is its wrapped lines times 16, plus 4: two lines give 36 pixels.
        return WrappedLines(l.Caption(), widthPixels) * kLine + 4;
    };
    const int full = kClientWidth - 24;  // a row's width between the margins
    const int right = kClientWidth - 12;
    const int wide = right - 112;  // beside the row labels
    int y = 12;
    lblFolder.Move(Tw(12), Tw(y + 4), Tw(96), Tw(20));
    txtFolder.Move(Tw(112), Tw(y), Tw(404), Tw(24));
    cmdBrowse.Move(Tw(524), Tw(y - 1), Tw(104), Tw(26));
    y += 32;
    const int noteHigh = high(lblStoredAsNote, right - 304);
    lblStoredAs.Move(Tw(12), Tw(y + 4), Tw(96), Tw(20));
    txtStoredAs.Move(Tw(112), Tw(y), Tw(180), Tw(24));
    lblStoredAsNote.Move(Tw(304), Tw(y + 4), Tw(right - 304), Tw(noteHigh));
    y += std::max(32, noteHigh + 8);
    // Many reasons under the buttons' row take their room from the list first (down to half of
    // it), so the window stays about as high as it was.
    const int statusHigh = high(lblStatus, full);
    // Status lines beyond two (36 pixels) are taken from the list's 196. For example, five lines
    // give 84, so the list is 196 - 48 = 148, and it never goes below 98.
    const int listHigh = std::max(98, 196 - std::max(0, statusHigh - (2 * kLine + 4)));
    lstEntries.Move(Tw(12), Tw(y), Tw(full), Tw(listHigh));
    y += listHigh + 4;
    const int detailsHigh = lblDetails.Caption().empty() ? kLine : high(lblDetails, full);
    lblDetails.Move(Tw(12), Tw(y), Tw(full), Tw(detailsHigh));
    y += detailsHigh + 4;
    lblTotals.Move(Tw(12), Tw(y + 4), Tw(500), Tw(20));
    cmdLeaveOut.Move(Tw(524), Tw(y), Tw(104), Tw(26));
    y += 34;
    lblViewer.Move(Tw(12), Tw(y + 4), Tw(96), Tw(20));
    lstViewers.Move(Tw(112), Tw(y), Tw(wide), Tw(52));
    y += 56;
    const int viewerHigh = high(lblViewerNote, wide);
    lblViewerNote.Move(Tw(112), Tw(y), Tw(wide), Tw(viewerHigh));
    y += viewerHigh + 10;
    lblPassword.Move(Tw(12), Tw(y + 4), Tw(96), Tw(20));
    txtPassword.Move(Tw(112), Tw(y), Tw(180), Tw(24));
    lblConfirm.Move(Tw(304), Tw(y + 4), Tw(60), Tw(20));
    txtConfirm.Move(Tw(368), Tw(y), Tw(180), Tw(24));
    y += 28;
    const int passwordHigh = high(lblPasswordNote, wide);
    lblPasswordNote.Move(Tw(112), Tw(y), Tw(wide), Tw(passwordHigh));
    y += passwordHigh + 10;
    lblPlatform.Move(Tw(12), Tw(y + 4), Tw(96), Tw(20));
    chkLinux.Move(Tw(112), Tw(y), Tw(100), Tw(24));
    chkWindows.Move(Tw(220), Tw(y), Tw(120), Tw(24));
    y += 34;
    lblOutput.Move(Tw(12), Tw(y + 4), Tw(96), Tw(20));
    txtOutput.Move(Tw(112), Tw(y), Tw(404), Tw(24));
    cmdSaveAs.Move(Tw(524), Tw(y - 1), Tw(104), Tw(26));
    y += 28;
    const int makesHigh = lblMakes.Caption().empty() ? kLine : high(lblMakes, wide);
    lblMakes.Move(Tw(112), Tw(y), Tw(wide), Tw(makesHigh));
    y += makesHigh + 8;
    lblStatus.Move(Tw(12), Tw(y), Tw(full), Tw(statusHigh));
    y += statusHigh + 8;
    cmdHelp.Move(Tw(416), Tw(y), Tw(100), Tw(28));
    cmdBuild.Move(Tw(524), Tw(y), Tw(104), Tw(28));
    y += 28 + 12;
    // The window's height is wherever the last row ends, so it grows and shrinks with the wrapped
    // labels.
    SetClientSize(Tw(kClientWidth), Tw(y));
}

void frmMaker::cmdBrowse_Click() {
    if (building_) return;
    const std::string folder = ui::PickFolder("Choose the book folder", this);
    // An empty path is taken as the dialog being cancelled.
    if (folder.empty()) return;
    txtFolder.SetText(folder);
    ScanFolder();
}

void frmMaker::lstEntries_Click() {
    const int i = lstEntries.ListIndex();
    // A click with no valid row selected clears the details and turns Leave out off.
    if (!scan_ || i < 0 || i >= static_cast<int>(scan_->Rows().size())) {
        cmdLeaveOut.SetEnabled(false);
        lblDetails.SetCaption("");
        Arrange();
        return;
    }
    const Row& r = scan_->Rows()[static_cast<size_t>(i)];
    // The row whole, wrapped, however far it runs past the list's edge.
    lblDetails.SetCaption(r.Text);
    lblDetails.SetForeColor(r.What == Row::Kind::Problem ? kProblemColor
                                                         : ui::SysColor(ui::syscolor::kButtonText));
    cmdLeaveOut.SetCaption(r.What == Row::Kind::LeftOut ? "Put &back" : "Lea&ve out");
    // Only rows with an exclusion key can be left out or put back, and only while no build runs.
    cmdLeaveOut.SetEnabled(!building_ && !r.Exclude.empty());
    Arrange();
}

void frmMaker::cmdLeaveOut_Click() {
    const int i = lstEntries.ListIndex();
    if (building_ || !scan_ || i < 0 || i >= static_cast<int>(scan_->Rows().size())) return;
    const Row r = scan_->Rows()[static_cast<size_t>(i)];
    if (r.Exclude.empty()) return;
    // Put back removes every copy of the key; Leave out adds it only once.
    if (r.What == Row::Kind::LeftOut)
        excludes_.erase(std::remove(excludes_.begin(), excludes_.end(), r.Exclude),
                        excludes_.end());
    else if (std::find(excludes_.begin(), excludes_.end(), r.Exclude) == excludes_.end())
        excludes_.push_back(r.Exclude);
    Rescan();
}

void frmMaker::lstViewers_Click() {
    const int i = lstViewers.ListIndex();
    // Clicking the viewer that is already chosen does nothing.
    if (building_ || !scan_ || i < 0 || i == scan_->ViewerChoice()) return;
    viewerChoice_ = i;
    Rescan();
}

void frmMaker::cmdSaveAs_Click() {
    if (building_) return;
    const std::string initial = TrimmedFolder(txtOutput.Text());
    const std::string path = ui::PickSaveFile("Save the book as", initial, this);
    if (path.empty()) return;
    txtOutput.SetText(path);
}

void frmMaker::cmdBuild_Click() {
    if (building_) return;
    // A stale view is scanned first, so the blockers checked below match what is typed.
    if (TrimmedFolder(txtFolder.Text()) != scannedText_)
        ScanFolder();
    else if (scan_ && txtStoredAs.Text() != scan_->StoredAs())
        Rescan();
    Refresh();
    if (!blockers_.empty()) {
        ui::MsgBox(lblStatus.Caption(), ui::vbExclamation, "", this);
        return;
    }
    const BuildChoices c = Choices();
    const std::vector<Job> jobs = Jobs(c);
    // Each existing output needs a Yes. A No, or an output that cannot be looked at, stops the
    // whole build before anything is written.
    for (const Job& j : jobs) {
        platform::Looked there;
        try {
            there = platform::Look(j.Output);
        } catch (const platform::RuntimeError& e) {
            ui::MsgBox(j.Output + " cannot be looked at: " + platform::ReasonOf(e) + ".",
                       ui::vbExclamation, "", this);
            return;
        }
        if (!there.Found) continue;
        if (ui::MsgBox(j.Output + " already exists.\nReplace it?", ui::vbYesNo | ui::vbQuestion, "",
                       this) != ui::vbYes)
            return;
    }
    // The password is converted once, before any book is written.
    const std::string password = platform::BookTextFromUtf8(c.Password);
    building_ = true;
    Refresh();
    bool ok = false;
    try {
        ok = Build(jobs, password);
    } catch (...) {
        // building_ is cleared and the controls refreshed before the error goes on, so the window
        // does not stay locked.
        building_ = false;
        Refresh();
        throw;
    }
    building_ = false;
    Refresh();
    if (ok) Finished();
}

bool frmMaker::Build(const std::vector<Job>& Jobs, const std::string& Password) {
    // made_ holds the books written by this build, in order; removeMade and Finished read it.
    made_.clear();
    Progress.ResetCancel();
    // Removes the books this build made; the lines of those that stay, with the reason.
    auto removeMade = [this] {
        std::string kept;
        for (const Made& m : made_) {
            try {
                platform::RemoveFile(m.Path);
            } catch (const std::exception& e) {
                kept += "\n" + m.Path + ": " + platform::ReasonOf(e);
            }
        }
        made_.clear();
        return kept;
    };
    for (const Job& j : Jobs) {
        packing::WriteOptions options;
        options.Output = j.Output;
        options.Launcher = j.Launcher;
        options.StoredPassword = Password;
        std::string problem;
        const packing::Plan plan = PlanFor(*scan_, j, problem);
        if (!problem.empty()) {
            ui::MsgBox(
                "The " + std::string(TargetTitle(j.Which)) + " book could not be made.\n" + problem,
                ui::vbCritical, "", this);
            return false;
        }
        // The progress window is restarted for each job with that job's plan, so its bar covers
        // one book at a time.
        Progress.Begin(std::string("Making the ") + TargetTitle(j.Which) + " book", j.Output, plan);
        try {
            const packing::Written w =
                packing::WriteBook(plan, options, &Progress, &Progress.CancelFlag());
            made_.push_back(Made{j.Output, w.Bytes, j.Which});
        } catch (const packing::Cancelled&) {
            // Cancel removes every book this build already made, and any that cannot be removed
            // are listed with their reason.
            const std::string kept = removeMade();
            Progress.Finish();
            if (kept.empty()) {
                ui::MsgBox("The build was cancelled. Nothing was written.", ui::vbInformation, "",
                           this);
            } else {
                ui::MsgBox(
                    "The build was cancelled, but a book made before it could not be "
                    "removed:" +
                        kept,
                    ui::vbExclamation, "", this);
            }
            return false;
        } catch (const packing::WriteError& e) {
            Progress.Finish();
            std::string text = "The " + std::string(TargetTitle(j.Which)) +
                               " book could not be made.\n" + e.Path + ": " + e.what();
            // Only the first book in made_ is named.
            if (!made_.empty()) text += "\n\nMade before it: " + made_.front().Path;
            ui::MsgBox(text, ui::vbCritical, "", this);
            return false;
        } catch (const std::exception& e) {
            Progress.Finish();
            ui::MsgBox("The " + std::string(TargetTitle(j.Which)) + " book could not be made.\n" +
                           j.Output + ": " + e.what(),
                       ui::vbCritical, "", this);
            return false;
        }
    }
    Progress.Finish();
    return true;
}

void frmMaker::Finished() {
    std::string text = made_.size() == 1 ? "The book is made:" : "The books are made:";
    std::string tryPath;
    for (const Made& m : made_) {
        text += "\n" + m.Path + "  (" + GroupedNumber(m.Bytes) + " bytes)";
        // The book offered for a try is the last one made for the platform the maker runs on.
        if (m.Which == HostTarget()) tryPath = m.Path;
    }
    // With no book for this platform, or no TryBook hook, the message only lists the books.
    if (tryPath.empty() || !hooks_.TryBook) {
        ui::MsgBox(text, ui::vbInformation, "", this);
        return;
    }
    text += "\n\nTry it now? Yes opens " + tryPath +
            " as a reader would, from a new private temporary folder. That folder, and "
            "everything the book puts in it, is removed when you try again or close this "
            "window.";
    if (ui::MsgBox(text, ui::vbYesNo | ui::vbInformation, "", this) != ui::vbYes) return;
    try {
        hooks_.TryBook(tryPath);
    } catch (const std::exception& e) {
        ui::MsgBox("The book could not be started.\n" + tryPath + ": " + e.what(), ui::vbCritical,
                   "", this);
    }
}

}  // namespace maker
