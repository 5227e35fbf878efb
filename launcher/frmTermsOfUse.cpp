#include "launcher/frmTermsOfUse.h"

#include "launcher/PayloadLocation.h"
#include "platform/Error.h"
#include "platform/Process.h"

namespace launcher {

using platform::ResumeNext;

namespace {
[[noreturn]] void NotSet() { platform::Raise(91, "Object variable not set"); }
}  // namespace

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
}

void frmTermsOfUse::Form_Load() {
    ResumeNext([&] { FullName = ExecutableOverride.empty() ? platform::ExecutablePath() : ExecutableOverride; });
    ResumeNext([&] {
        Archive = std::make_unique<clsFileArchive>(ScratchFolder);
        Archive->SetEvents(this);
    });
    ResumeNext([&] {
        std::string stored;
        LocatePayload(FullName, Offset, stored);
        txtTermsOfUse.SetText(stored);
    });
    if (!txtTermsOfUse.Text().empty()) return;  // shown, waits for the password
    cmdAgree_Click();
}

bool frmTermsOfUse::Form_Unload() {
    ResumeNext([&] {
        if (Archive) Archive->Terminate();
    });
    return false;
}

void frmTermsOfUse::Command1_Click() {
    bool right = false;
    ResumeNext([&] { right = Text1.Text() == txtTermsOfUse.Text(); });
    if (!right) {
        ResumeNext([&] { ui::MsgBox(kWrongPasswordText, ui::vbCritical | ui::vbOKOnly, kWrongPasswordTitle, this); });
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
    // Ends at once: no unload handler runs, so the scratch folder stays.
    if (DirectoryWindow) {
        DirectoryWindow->EndProgram(0);
        return;
    }
    platform::EndProcess(0);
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
    ResumeNext([&] {
        if (DirectoryWindow) DirectoryWindow->NoteArchiveError(Number);
    });
    ResumeNext([&] { ui::MsgBox(Description, ui::vbOKOnly); });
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
        ProgressWindow->SetFileName(TheName);
    });
}

void frmTermsOfUse::ServeConsole(
    const std::function<bool(const std::string& Prompt, std::string& Line)>& ReadLine) {
    while (Loaded() && Visible() && !HandedOn_ && !ui::Ended()) {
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
    if (TermsOfUse.Loaded() && !TermsOfUse.HandedOn()) TermsOfUse.Show();
}

}  // namespace launcher
