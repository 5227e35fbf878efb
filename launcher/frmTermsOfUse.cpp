#include "launcher/frmTermsOfUse.h"

#include "archive/BookText.h"
#include "archive/SafeNames.h"
#include "book/PayloadLocation.h"
#include "platform/EndCleanup.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

namespace launcher {

using platform::ResumeNext;

namespace {
[[noreturn]] void NotSet() {
    platform::Raise(91, "Object variable not set");
}
}  // namespace

std::string MessageLines(const std::string& Text, const std::string& Detail) {
    return Detail.empty() ? Text : Text + "\n" + Detail;
}

void ShowFailure(const std::string& Text, const std::string& Detail) {
    ResumeNext([&] { ui::MsgBox(MessageLines(Text, Detail), ui::vbCritical | ui::vbOKOnly); });
}

frmTermsOfUse::frmTermsOfUse()
    : ui::Window("frmTermsOfUse"),
      Label1(AddLabel("Label1", 120, 120, 3975, 375)),
      Text1(AddTextBox("Text1", 120, 360, 5655, 405)),
      Command1(AddButton("Command1", 2880, 840, 1455, 375)),
      Command2(AddButton("Command2", 4320, 840, 1455, 375)),
      txtTermsOfUse(AddTextBox("txtTermsOfUse", 120, 4800, 6135, 615)),
      cmdDecline(AddButton("cmdDecline", 120, 5520, 3015, 495)),
      cmdAgree(AddButton("cmdAgree", 3240, 5520, 3015, 495)) {
    SetCaption(kPasswordCaption);
    SetBorderStyle(ui::BorderStyle::FixedSingle);
    SetControlBox(true);
    SetMinButton(false);
    SetMaxButton(false);
    SetClientSize(5820, 1275);
    SetShowInTaskbar(true);
    SetCentered(true);

    Label1.SetCaption(kPasswordCaption);
    Label1.SetTransparent(true);
    Label1.SetTabIndex(4);
    Text1.SetPasswordChar('*');
    Text1.SetTabIndex(3);
    Command1.SetCaption("Ok");
    Command1.SetTabIndex(5);
    Command2.SetCaption("Exit");
    Command2.SetTabIndex(6);
    txtTermsOfUse.SetMultiLine(true);
    txtTermsOfUse.SetScrollBars(ui::ScrollBars::Both);
    txtTermsOfUse.SetVisible(false);
    txtTermsOfUse.SetTabIndex(0);
    cmdDecline.SetCaption("I Do &Not Agree");
    cmdDecline.SetVisible(false);
    cmdDecline.SetTabIndex(1);
    cmdAgree.SetCaption("I &Agree");
    cmdAgree.SetVisible(false);
    cmdAgree.SetTabIndex(2);
    // No default and no cancel button: Enter and Escape press nothing.

    OnLoad([this] { Form_Load(); });
    OnUnload([this] { return Form_Unload(); });
    Command1.OnClick([this] { Command1_Click(); });
    Command2.OnClick([this] { Command2_Click(); });
    cmdAgree.OnClick([this] { cmdAgree_Click(); });
    cmdDecline.OnClick([this] { cmdDecline_Click(); });
}

frmTermsOfUse::~frmTermsOfUse() {
    if (Archive) Archive->SetEvents(nullptr);
    platform::DisarmEndCleanup();
}

void frmTermsOfUse::Form_Load() {
    std::string ownPathError;
    try {
        FullName = ExecutableOverride.empty() ? platform::ExecutablePath() : ExecutableOverride;
        if (ExecutableOverride.empty())
            ProgramIdentity = platform::RunningProgramIdentity();
        else if (ExecutableIdentityOverride.Known)
            ProgramIdentity = ExecutableIdentityOverride;
        else
            ProgramIdentity = platform::IdentityOfPath(ExecutableOverride);
    } catch (const std::exception& e) {
        ownPathError = platform::ReasonOf(e);
    }
    ResumeNext([&] {
        Archive = std::make_unique<clsFileArchive>(ScratchFolder);
        Archive->SetEvents(this);
        // The archive opens the book by its name again: still the program's own file.
        Archive->CheckOpenedFile([this](const platform::FileIdentity& Id) { RequireOwnFile(Id); });
        // Only the viewer is ever asked about after extraction: no other file's identity is kept.
        Archive->KeepWrittenIdentities(archive::IsViewerEntryName);
        // Ended from outside (a signal, the console closed): the working file still goes.
        platform::ArmEndCleanup(Archive->WorkingFilePath(), Archive->ScratchFolderMade());
    });
    // Without its own path the launcher has no book to read: it says so, never ends silently.
    if (FullName.empty()) {
        ShowFailure(kBookUnreadableText, "the launcher's own file could not be found: " +
                                             (ownPathError.empty() ? "no path" : ownPathError));
        EndWith(kExitFailure);
        return;
    }
    book::PayloadInfo info;
    ResumeNext([&] { info = book::LocatePayload(FullName, ProgramIdentity); });
    Offset = info.Offset;
    // Checked before the password is taken: the last bytes of a cut file may point at any bytes.
    if (info.Problem != book::PayloadProblem::None) {
        ReportUnreadableBook(info);
        return;
    }
    ResumeNext([&] { txtTermsOfUse.SetText(info.StoredPassword); });
    if (!txtTermsOfUse.Text().empty()) return;  // shown, waits for the password
    cmdAgree_Click();
}

void frmTermsOfUse::ReportUnreadableBook(const book::PayloadInfo& Info) {
    if (Info.Problem == book::PayloadProblem::None) return;
    if (Info.Problem == book::PayloadProblem::NotOpened ||
        Info.Problem == book::PayloadProblem::NotTheProgram) {
        ShowFailure(kBookUnreadableText, FullName + ": " + Info.OpenError);
        EndWith(kExitFailure);
        return;
    }
    // Whatever is wrong between the trailer and the archive, a reader can only act on one thing:
    // what a download cut short looks like (its last bytes are any of the book's, and may point
    // anywhere). Which bytes are wrong is for `quorvelin test` to say.
    int64_t length = -1;
    ResumeNext([&] { length = platform::FileLen(FullName); });
    const std::string why =
        length < 0 ? "the book file is incomplete: download it again"
                   : kIncompleteFileBefore + ByteCountText(length) + kIncompleteFileAfter;
    ShowFailure(kBookDamagedText, FullName + ": " + why);
    EndWith(kExitFailure);
}

void frmTermsOfUse::RequireOwnFile(const platform::FileIdentity& Opened) const {
    const std::string why = book::NotTheProgramReason(Opened, ProgramIdentity);
    if (!why.empty()) platform::Raise(platform::err::kFileNotFound, why);
}

void frmTermsOfUse::ReleaseArchive() {
    ResumeNext([&] {
        if (Archive) Archive->Terminate();
    });
    platform::DisarmEndCleanup();
}

void frmTermsOfUse::EndWith(int Status) {
    ReleaseArchive();
    Ended_ = true;
    ExitStatus_ = Status;
    if (DirectoryWindow) {
        DirectoryWindow->EndProgram(Status);
        return;
    }
    platform::EndProcess(Status);
}

bool frmTermsOfUse::Form_Unload() {
    ReleaseArchive();
    return false;
}

void frmTermsOfUse::Command1_Click() {
    bool right = false;
    // Typed in UTF-8, stored in the book's code page: compared in the stored form.
    ResumeNext([&] { right = archive::PasswordMatches(Text1.Text(), txtTermsOfUse.Text()); });
    if (!right) {
        ResumeNext([&] {
            ui::MsgBox(kWrongPasswordText, ui::vbCritical | ui::vbOKOnly, kWrongPasswordTitle,
                       this);
        });
        return;
    }
    HandedOn_ = true;
    ResumeNext([&] { Hide(); });
    ResumeNext([&] {
        if (!DirectoryWindow) NotSet();
        DirectoryWindow->Load();
    });
}

void frmTermsOfUse::Command2_Click() {
    // Ends at once, without unload processing; the working file and scratch folder still go.
    EndWith(kExitReaderLeft);
}

void frmTermsOfUse::cmdAgree_Click() {
    HandedOn_ = true;
    ResumeNext([&] { Hide(); });
    ResumeNext([&] {
        if (!DirectoryWindow) NotSet();
        DirectoryWindow->Load();
    });
}

void frmTermsOfUse::cmdDecline_Click() {
    ResumeNext([&] { Unload(); });
}

void frmTermsOfUse::Error(int32_t Number, const std::string& Description) {
    ErrorDetail(Number, Description, "");
}

void frmTermsOfUse::ErrorDetail(int32_t Number, const std::string& Description,
                                const std::string& Detail) {
    std::string detail = Detail;
    ResumeNext([&] {
        if (DirectoryWindow) detail = DirectoryWindow->ErrorContext(Number, detail);
    });
    ResumeNext([&] {
        if (DirectoryWindow) DirectoryWindow->NoteArchiveError(Number);
    });
    ResumeNext([&] { ui::MsgBox(MessageLines(Description, detail), ui::vbOKOnly); });
}

void frmTermsOfUse::Progress(float Percent) {
    ResumeNext([&] {
        if (!ProgressWindow) NotSet();
        ProgressWindow->FileProgress(Percent);
    });
}

void frmTermsOfUse::FileNameChange(const std::string& TheName) {
    ResumeNext([&] {
        if (DirectoryWindow) DirectoryWindow->NoteEntryBegins(TheName);
    });
    ResumeNext([&] {
        if (!ProgressWindow) NotSet();
        ProgressWindow->SetFileName(archive::ShownStoredText(TheName));
    });
}

void frmTermsOfUse::ServeConsole(
    const std::function<bool(const std::string& Prompt, std::string& Line)>& ReadLine) {
    while (Loaded() && Visible() && !HandedOn_ && !Ended_ && !ui::Ended()) {
        std::string line;
        if (!ReadLine(Label1.Caption() + " ", line)) {
            Command2.Click();  // end of input is "Exit"
            return;
        }
        Text1.SetText(line);
        Command1.Click();
    }
}

LauncherWindows::LauncherWindows() {
    Progress.Directory = &Directory;
    Directory.TermsOfUse = &TermsOfUse;
    Directory.Progress = &Progress;
    Directory.Hooks = &Hooks;
    TermsOfUse.DirectoryWindow = &Directory;
    TermsOfUse.ProgressWindow = &Progress;
    TermsOfUse.Hooks = &Hooks;
}

void LauncherWindows::Start() {
    TermsOfUse.Load();
    if (TermsOfUse.Loaded() && !TermsOfUse.HandedOn() && !TermsOfUse.Ended()) TermsOfUse.Show();
}

}  // namespace launcher
