#include "launcher/frmDirectory.h"

#include "archive/ArchiveFormat.h"
#include "archive/clsFileArchive.h"
#include "launcher/BrowseForFolder.h"
#include "launcher/frmProgress.h"
#include "launcher/frmTermsOfUse.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

namespace launcher {

using platform::ResumeNext;

namespace {
const char* const kReadingData = "Reading Data....................";

[[noreturn]] void NotSet() { platform::Raise(91, "Object variable not set"); }
}  // namespace

frmDirectory::frmDirectory()
    : ui::Window("frmDirectory"),
      txtPath(AddTextBox("txtPath", 360, 2280, 6135, 375)),
      cmdBrowse(AddButton("cmdBrowse", 360, 2760, 3015, 375)),
      cmdExtract(AddButton("cmdExtract", 3480, 2760, 3015, 375)),
      Text1(AddTextBox("Text1", 960, 1200, 3375, 495)) {
    SetCaption("Enter a directory");
    SetBorderStyle(ui::BorderStyle::None);
    SetControlBox(false);
    SetMinButton(false);
    SetMaxButton(false);
    SetClientSize(150, 105);
    SetShowInTaskbar(false);
    SetCentered(true);

    txtPath.SetVisible(false);
    txtPath.SetTabIndex(0);
    cmdBrowse.SetCaption("Browse");
    cmdBrowse.SetVisible(false);
    cmdBrowse.SetTabIndex(1);
    cmdExtract.SetCaption("&Extract");
    cmdExtract.SetVisible(false);
    cmdExtract.SetTabIndex(2);
    Text1.SetText("Text1");
    Text1.SetTabIndex(3);

    OnLoad([this] { Form_Load(); });
    OnUnload([this] { return Form_Unload(); });
    cmdExtract.OnClick([this] { cmdExtract_Click(); });
    cmdBrowse.OnClick([this] { cmdBrowse_Click(); });
}

void frmDirectory::Form_Load() {
    ResumeNext([&] { Hide(); });
    ResumeNext([&] {
        txtPath.SetText(Hooks && Hooks->TargetFolder ? Hooks->TargetFolder() : platform::TempFolder());
    });
    ResumeNext([&] { Show(); });
    cmdExtract_Click();
}

bool frmDirectory::Form_Unload() {
    ResumeNext([&] {
        if (!TermsOfUse) NotSet();
        TermsOfUse->Unload();
    });
    return false;
}

void frmDirectory::cmdBrowse_Click() {
    ResumeNext([&] { txtPath.SetText(modFileSystem::BrowseForFolder("Extract directory", this)); });
}

void frmDirectory::NoteEntryBegins(const std::string& TheName) {
    if (InEntry_) FinishEntry(!CurrentFailed_);
    CurrentEntry_ = TheName;
    CurrentFailed_ = false;
    InEntry_ = true;
}

void frmDirectory::NoteArchiveError(int Number) {
    (void)Number;  // any error while an entry is written means the entry is not whole
    if (InEntry_) CurrentFailed_ = true;
}

void frmDirectory::FinishEntry(bool Completed) {
    if (InEntry_) Written_[CurrentEntry_] = Completed;
    InEntry_ = false;
    CurrentFailed_ = false;
}

bool frmDirectory::ViewerWritten(const std::string& Name) const {
    if (!IsViewerEntryName(Name)) return false;
    auto it = Written_.find(Name);
    return it != Written_.end() && it->second;
}

std::string frmDirectory::ViewerPath(const std::string& Folder, const std::string& Name) {
    std::string relative = Name;
    for (char& c : relative)
        if (c == archive::kNameSep) c = platform::kSep;
    return Folder + platform::kSepStr + relative;
}

void frmDirectory::EndProgram(int ExitCode) {
    if (Hooks && Hooks->EndProcess) {
        Hooks->EndProcess(ExitCode);
        return;
    }
    platform::EndProcess(ExitCode);
}

void frmDirectory::cmdExtract_Click() {
    Written_.clear();
    InEntry_ = false;

    ResumeNext([&] { if (!Progress) NotSet(); Progress->Load(); });
    ResumeNext([&] { if (!Progress) NotSet(); Progress->Show(); });
    ResumeNext([&] { if (!Progress) NotSet(); Progress->SetTitle(kReadingData); });
    ResumeNext([&] {
        if (!TermsOfUse || !TermsOfUse->Archive) NotSet();
        TermsOfUse->Archive->LoadFile(TermsOfUse->FullName, true, TermsOfUse->Offset, "");
    });
    bool extracted = ResumeNext([&] {
        if (!TermsOfUse || !TermsOfUse->Archive) NotSet();
        TermsOfUse->Archive->ExtractAll(txtPath.Text());
    });
    // The last entry is whole only when ExtractAll came back on its own, without an error.
    FinishEntry(extracted && !CurrentFailed_);
    ResumeNext([&] {
        if (!TermsOfUse || !TermsOfUse->Archive) NotSet();
        TermsOfUse->Archive->Terminate();
    });
    ResumeNext([&] { if (!Progress) NotSet(); Progress->Hide(); });
    ResumeNext([&] { if (!Progress) NotSet(); Progress->Unload(); });
    // Only a viewer this run wrote is started; the default "Text1" never is. The file at its
    // place must still be the one written (checked by the archive after the last write, no link
    // followed), and it is started through the folder held open, not by its path walked again.
    ResumeNext([&] {
        const std::string name = Text1.Text();
        if (!ViewerWritten(name)) return;
        if (!TermsOfUse || !TermsOfUse->Archive) NotSet();
        const clsFileArchive& archive = *TermsOfUse->Archive;
        if (Hooks && Hooks->StartViewer) {
            if (archive.IsWrittenFile(txtPath.Text(), name)) Hooks->StartViewer(ViewerPath(txtPath.Text(), name));
            return;
        }
        archive.StartWrittenFile(txtPath.Text(), name, true, [](const std::string& program) {
            platform::StartProgram(program, {}, platform::WindowStyle::NormalNoFocus);
        });
    });
    EndProgram(0);
}

}  // namespace launcher
