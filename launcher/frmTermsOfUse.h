// frmTermsOfUse: the start-up window. Its Load creates the one archive object, finds the payload
// in the running executable and reads the stored password; with one stored, the window asks for
// it (unlimited tries, the exact text), otherwise the extraction run starts at once. It owns the
// archive for the life of the program and handles the archive's events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "archive/clsFileArchive.h"
#include "book/PayloadLocation.h"
#include "launcher/frmDirectory.h"
#include "launcher/frmProgress.h"
#include "ui/Ui.h"

namespace launcher {

// The window captions and messages the reader sees.
constexpr const char* kPasswordCaption = "Enter Password Here.";
constexpr const char* kWrongPasswordText = "wrong Password chack again";
constexpr const char* kWrongPasswordTitle = "wrong Password";
constexpr const char* kAppTitle = "Quorvelin";
// The first line of the launcher's own failure messages; a second line names the file and why.
constexpr const char* kBookDamagedText = "The book is damaged or incomplete";
constexpr const char* kBookUnreadableText = "The book could not be read";
constexpr const char* kViewerNotStartedText = "The viewer could not be started";
// The second line's words for a book file cut short, around the size it ends after; the Linux
// launcher's first instructions write them too, when the cut falls inside the launcher itself
// (app/EarlyCheck.cpp).
constexpr const char* kIncompleteFileBefore = "the book file is incomplete (it ends after ";
constexpr const char* kIncompleteFileAfter = "): download it again";

// The launcher's exit status.
constexpr int kExitViewerStarted = 0;
constexpr int kExitFailure = 1;
constexpr int kExitReaderLeft = 2;  // Exit, the close box, or end of input at the prompt

// Text, and on a second line Detail when there is one.
std::string MessageLines(const std::string& Text, const std::string& Detail);
// A failure of the launcher's own: a modal box with the stop icon, Text and Detail as lines.
void ShowFailure(const std::string& Text, const std::string& Detail);

class frmTermsOfUse : public ui::Window, private ArchiveEvents {
  public:
    frmTermsOfUse();
    ~frmTermsOfUse() override;

    // Set once by the launcher's set-up.
    frmDirectory* DirectoryWindow = nullptr;
    frmProgress* ProgressWindow = nullptr;
    RunHooks* Hooks = nullptr;
    // Where the archive keeps its working file; "" = the executable's folder and "Temp".
    std::string ScratchFolder;
    // The executable to read; "" = the running executable. It stands for the running program:
    // the files read must be that one, as told by ExecutableIdentityOverride when that is known,
    // else by the identity the file at ExecutableOverride has when the window loads.
    std::string ExecutableOverride;
    platform::FileIdentity ExecutableIdentityOverride;

    // ---- start-up state
    std::string FullName;
    // The identity of the running program's file: what FullName must open (Known false when
    // the system cannot say).
    platform::FileIdentity ProgramIdentity;
    int32_t Offset = 0;
    std::unique_ptr<clsFileArchive> Archive;

    ui::Label& Label1;
    ui::TextBox& Text1;
    ui::Button& Command1;
    ui::Button& Command2;
    ui::TextBox& txtTermsOfUse;
    ui::Button& cmdDecline;
    ui::Button& cmdAgree;

    // True once the password step is passed (the window hid itself and loaded frmDirectory).
    bool HandedOn() const { return HandedOn_; }
    // True once the program was told to end (EndWith); with the test hooks it goes on running.
    bool Ended() const { return Ended_; }
    // The exit status of the program: the one EndWith was given, else kExitReaderLeft (the
    // message loop ends by itself only when the reader closed the window).
    int ExitStatus() const { return ExitStatus_; }
    // Every way out: releases the archive (working file, and the scratch folder when the archive
    // made it), then ends the program with Status.
    void EndWith(int Status);
    // Raises, with the reason, when the file whose identity is Opened is not the program's own
    // (book::NotTheProgramReason): the archive then reads nothing of it.
    void RequireOwnFile(const platform::FileIdentity& Opened) const;

    // The password prompt on a terminal: while the window waits, reads one line with ReadLine
    // (false = end of input, which is the "Exit" button), puts it in Text1 and presses Ok.
    void ServeConsole(
        const std::function<bool(const std::string& Prompt, std::string& Line)>& ReadLine);

  private:
    void Form_Load();
    bool Form_Unload();
    void Command1_Click();
    void Command2_Click();
    void cmdAgree_Click();
    void cmdDecline_Click();

    // ArchiveEvents
    void Error(int32_t Number, const std::string& Description) override;
    void ErrorDetail(int32_t Number, const std::string& Description,
                     const std::string& Detail) override;
    void Progress(float Percent) override;
    void FileNameChange(const std::string& TheName) override;

    // The book could not be read at start-up: says so and ends with kExitFailure.
    void ReportUnreadableBook(const book::PayloadInfo& Info);
    void ReleaseArchive();

    bool HandedOn_ = false;
    bool Ended_ = false;
    int ExitStatus_ = kExitReaderLeft;
};

// The three windows of the launcher, wired to each other.
struct LauncherWindows {
    LauncherWindows();
    RunHooks Hooks;
    frmProgress Progress;
    frmDirectory Directory;
    frmTermsOfUse TermsOfUse;

    // Loads the start-up window and, when it waits for a password, shows it.
    void Start();
};

}  // namespace launcher
