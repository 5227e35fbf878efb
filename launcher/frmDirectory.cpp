#include "launcher/frmDirectory.h"

#include <cstdio>
#include <exception>
#include <string>

#include "archive/ArchiveFormat.h"
#include "archive/BookText.h"
#include "archive/SafeNames.h"
#include "archive/clsFileArchive.h"
#include "book/OpenedPage.h"
#include "fileprocs/modFileSystem.h"
#include "launcher/BrowseForFolder.h"
#include "launcher/ByteCount.h"
#include "launcher/frmProgress.h"
#include "launcher/frmTermsOfUse.h"
#include "opener/Verdict.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Console.h"
#include "platform/Process.h"
#include "platform/ReaderFolder.h"

namespace launcher {

using platform::ResumeNext;

namespace {
const char* const kReadingData = "Reading Data....................";
const char* const kWaitingText = "Waiting for another run of this book to finish";

[[noreturn]] void NotSet() {
    platform::Raise(91, "Object variable not set");
}

// A line for the reader on the terminal (standard error), whatever the windows show.
void Tell(const std::string& Line) {
    const std::string text = Line + "\n";
    if (!platform::WriteConsoleText(2, text)) std::fputs(text.c_str(), stderr);
}

// The folder that holds Path (the platform's spelling), without a trailing separator.
std::string FolderOf(const std::string& Path) {
    std::string folder = modFileSystem::ParentFolder(Path);
    while (folder.size() > 1 && folder.back() == platform::kSep) folder.pop_back();
    return folder;
}

// What a reader does about a full disk: the second line of the message, with what the book
// needs there and what is free, as far as each is known (below 0: not known).
std::string NoSpaceText(const std::string& Folder, int64_t Need, int64_t Free) {
    std::string numbers;
    if (Need >= 0) numbers = "the book needs " + ByteCountText(Need);
    if (Free >= 0) numbers += (numbers.empty() ? "" : ", ") + ByteCountText(Free) + " free";
    if (!numbers.empty()) numbers = " (" + numbers + ")";
    return "No space left in " + Folder + numbers + ": free some space, or set " +
           platform::TempVariableName() + " to a folder on another disk";
}
}  // namespace

std::string ByteCountText(int64_t Bytes) {
    char text[kByteCountChars];
    return std::string(text, FormatByteCount(Bytes, text));
}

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
        FolderRefusal_.clear();
        const std::string named =
            Hooks && Hooks->TargetFolder ? Hooks->TargetFolder() : platform::TempFolder();
        txtPath.SetText(named);
        // The folder named may not be fit to hold a program the reader will run (shared with
        // others, or on a file system where programs may not run): the one chosen instead.
        try {
            const platform::ReaderFolder chosen = platform::ChooseReaderFolder(named);
            txtPath.SetText(chosen.Path);
            if (!chosen.Notice.empty()) Tell(chosen.Notice);
        } catch (const std::exception& e) {
            FolderRefusal_ = e.what();
        }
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
    if (Stage_ != Stage::Idle) ++ArchiveErrors_;
}

std::string frmDirectory::ErrorContext(int Number, const std::string& Detail) const {
    if (Stage_ == Stage::Extracting && Number == archive::code::kNotWritten) {
        const std::string why = WriteFailureText();
        if (!why.empty()) return why;
    }
    // A link met in the target: named as the system spells it, without the stored name's "".
    if (Stage_ == Stage::Extracting && Number == archive::code::kCorrupt && TermsOfUse &&
        TermsOfUse->Archive && !TermsOfUse->Archive->RefusedLink().empty())
        return TermsOfUse->Archive->RefusedLink() + " is a symbolic link, which is not followed";
    if (!Detail.empty()) return Detail;
    const std::string book = TermsOfUse ? TermsOfUse->FullName : std::string();
    switch (Stage_) {
        case Stage::Loading:
            if (Number == archive::code::kCorrupt)
                return book + ": the book is damaged or incomplete";
            if (Number == archive::code::kPassworded)
                return book + ": the archive inside carries a password of its own";
            return book;
        case Stage::Extracting:
            if (Number == archive::code::kFolderMissing) return txtPath.Text();
            // Refused names are reported before their entry begins: only a write names it.
            if (Number == archive::code::kNotWritten && InEntry_)
                return archive::ShownStoredText(CurrentEntry_);
            return book;
        case Stage::Idle:
            break;
    }
    return "";
}

std::string frmDirectory::WriteFailureText() const {
    if (!TermsOfUse || !TermsOfUse->Archive) return "";
    const clsFileArchive::WriteFailure& failure = TermsOfUse->Archive->LastWriteFailure();
    if (failure.Path.empty()) return "";
    switch (failure.Kind) {
        case platform::FailureKind::NoSpace:
            // The part-written file has gone: what is free now is what the reader can act on.
            return NoSpaceText(txtPath.Text(), RoomNeeded_, platform::FreeSpace(txtPath.Text()));
        case platform::FailureKind::NotAllowed:
            return FolderOf(failure.Path) + ": you may not write in this folder: set " +
                   platform::TempVariableName() + " to a folder of yours";
        case platform::FailureKind::Other:
            break;
    }
    // The system's own words when it refused; the path is said already.
    const std::string reason = failure.System.Code != 0 ? failure.System.Reason : failure.Reason;
    return reason.empty() ? failure.Path : failure.Path + ": " + reason;
}

bool frmDirectory::RoomForBook() {
    RoomNeeded_ = -1;
    if (!TermsOfUse || !TermsOfUse->Archive) return true;
    const int64_t free = platform::FreeSpace(txtPath.Text());
    if (free < 0) return true;
    RoomNeeded_ = TermsOfUse->Archive->SpaceNeeded(txtPath.Text(), free);
    if (RoomNeeded_ <= free) return true;
    ShowFailure(archive::ErrorMessage(archive::code::kNotWritten),
                NoSpaceText(txtPath.Text(), RoomNeeded_, free));
    return false;
}

void frmDirectory::FinishEntry(bool Completed) {
    // Only a viewer's outcome is ever asked for: the other names are not kept.
    if (InEntry_ && archive::IsViewerEntryName(CurrentEntry_)) Written_[CurrentEntry_] = Completed;
    InEntry_ = false;
    CurrentFailed_ = false;
}

bool frmDirectory::ViewerWritten(const std::string& Name) const {
    if (!archive::IsViewerEntryName(Name)) return false;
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
    ArchiveErrors_ = 0;

    ResumeNext([&] {
        if (!Progress) NotSet();
        Progress->Load();
    });
    ResumeNext([&] {
        if (!Progress) NotSet();
        Progress->Show();
    });
    ResumeNext([&] {
        if (!Progress) NotSet();
        Progress->SetTitle(kReadingData);
    });
    std::string failure;  // a failure that came as a run-time error rather than an archive event
    auto attempt = [&](auto&& step) {
        try {
            step();
            return true;
        } catch (const std::exception& e) {
            if (failure.empty()) failure = platform::ReasonOf(e);
            return false;
        }
    };
    Stage_ = Stage::Loading;
    bool ok = attempt([&] {
        if (!TermsOfUse || !TermsOfUse->Archive) NotSet();
        TermsOfUse->Archive->LoadFile(TermsOfUse->FullName, true, TermsOfUse->Offset, "");
    });
    bool extracted = false;
    // A book that did not load has nothing to extract: its message has been shown.
    if (ok && ArchiveErrors_ == 0 && txtPath.Text().empty()) {
        // The folder is the `temp` variable's value; empty, it is not set. The archive would
        // refuse the empty text as no folder, without knowing why it is empty.
        ShowFailure(archive::ErrorMessage(archive::code::kFolderMissing),
                    "the temp variable is not set");
        ok = false;
    } else if (ok && ArchiveErrors_ == 0 && !FolderRefusal_.empty()) {
        ShowFailure(archive::ErrorMessage(archive::code::kFolderMissing), FolderRefusal_);
        ok = false;
    } else if (ok && ArchiveErrors_ == 0) {
        // Another run into this folder (the book opened twice) finishes first; this one then
        // finds its files identical and leaves them alone.
        Turn_.Release();  // a run's own earlier turn would keep it waiting for itself
        ResumeNext([&] {
            Turn_ = platform::FolderTurn::Wait(txtPath.Text(), [&] {
                Tell("quorvelin: another run of this book is extracting into " + txtPath.Text() +
                     "; waiting for it to finish");
                if (Progress) Progress->SetFileName(kWaitingText);
            });
        });
        ok = RoomForBook();
        if (ok) {
            Stage_ = Stage::Extracting;
            extracted = attempt([&] {
                if (!TermsOfUse || !TermsOfUse->Archive) NotSet();
                TermsOfUse->Archive->ExtractAll(txtPath.Text());
            });
            ok = extracted;
        }
    }
    Stage_ = Stage::Idle;
    // The last entry is whole only when ExtractAll came back on its own, without an error.
    FinishEntry(extracted && !CurrentFailed_);
    ResumeNext([&] {
        if (!TermsOfUse || !TermsOfUse->Archive) NotSet();
        TermsOfUse->Archive->Terminate();
    });
    ResumeNext([&] {
        if (!Progress) NotSet();
        Progress->Hide();
    });
    ResumeNext([&] {
        if (!Progress) NotSet();
        Progress->Unload();
    });
    if (!failure.empty()) {
        const std::string book = TermsOfUse ? TermsOfUse->FullName : std::string();
        ShowFailure(kBookUnreadableText, book + ": " + failure);
    }
    FinishRun(!ok || ArchiveErrors_ > 0);
}

void frmDirectory::FinishRun(bool Stopped) {
    auto end = [&](int Status) {
        Turn_.Release();
        if (TermsOfUse) {
            TermsOfUse->EndWith(Status);
            return;
        }
        EndProgram(Status);
    };
    // A run that stopped left an incomplete book on disk: nothing of it is started, not even
    // a viewer written before the stop.
    if (Stopped) {
        end(kExitFailure);
        return;
    }
    // Only a viewer this run wrote is started; the default "Text1" never is. Text1 shows the
    // name (UTF-8); the archive knows it in its stored form.
    const std::string name = Text1.Text();
    std::string stored;
    if (!archive::BookFormOfTyped(name, stored) || !ViewerWritten(stored)) {
        const std::string book = TermsOfUse ? TermsOfUse->FullName : std::string();
        ShowFailure(kViewerNotStartedText, book +
                                               ": the book holds no viewer (no entry ending in " +
                                               std::string(archive::kViewerSuffix) + ")");
        end(kExitFailure);
        return;
    }
    // The file at the viewer's place must still be the one this run wrote (checked by the archive
    // right before the start, no link followed); it is started by its own path, which only the
    // user can change (the folders are the user's alone).
    const std::string program = ViewerPath(txtPath.Text(), name);
    // A book made to open a page has our opener as its viewer: its verdict says whether the
    // page was opened, and the reader sees why not in a window (the opener has none on Linux).
    const std::string page =
        TermsOfUse ? book::PageOpenedByViewerOf(TermsOfUse->FullName, stored) : std::string();
    int viewerProcess = 0;
    std::string opened;
    try {
        if (!TermsOfUse || !TermsOfUse->Archive) NotSet();
        const clsFileArchive& archive = *TermsOfUse->Archive;
        const bool started =
            archive.StartWrittenFile(txtPath.Text(), stored, true, [&](const std::string& path) {
                if (Hooks && Hooks->StartViewer)
                    Hooks->StartViewer(path);
                else
                    viewerProcess =
                        platform::StartProgram(path, {}, platform::WindowStyle::NormalNoFocus);
                opened = path;
            });
        if (!started) {
            ShowFailure(kViewerNotStartedText,
                        program + ": it is no longer the file this run wrote (replaced or moved)");
            end(kExitFailure);
            return;
        }
    } catch (const std::exception& e) {
        ShowFailure(kViewerNotStartedText, program + ": " + platform::ReasonOf(e));
        end(kExitFailure);
        return;
    }
    if (viewerProcess != 0 && !page.empty()) {
        std::string why;
        const std::string folder = opened.substr(0, opened.find_last_of(platform::kSep));
        const std::string pagePath = book::PagePathBelow(folder, page, why);
        const book::PageVerdict verdict =
            book::AwaitPageVerdict(viewerProcess, pagePath.empty() ? folder : pagePath);
        if (!verdict.Opened) {
            if (!verdict.Detail.empty()) ShowFailure(opener::kNotOpenedText, verdict.Detail);
            end(kExitFailure);
            return;
        }
    }
    end(kExitViewerStarted);
}

}  // namespace launcher
