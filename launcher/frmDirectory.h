// frmDirectory: the window the reader is not meant to see. Loading it runs the whole extraction:
// progress window, archive opened in place, every entry written into the `temp` folder, archive
// released, the viewer started, the process ended.
//
// The viewer is started only when an entry recognised as the viewer was written completely by
// this run (or found identical on disk), the run met no error, and the file at its place is still
// that file (the archive's record of what it wrote); otherwise nothing is started, and a message
// says why. It is started directly,
// never through a shell, with the target folder and its stored name (folders converted to the
// platform's separator) as one argument, so spaces and quotes in the path need no care.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ReaderFolder.h"
#include "ui/Ui.h"

namespace launcher {

class frmTermsOfUse;

// A byte count for a reader: "512 bytes", "4.0 KiB", "125 MiB".
std::string ByteCountText(int64_t Bytes);
class frmProgress;

// What the run does to the world outside the windows; tests replace these.
struct RunHooks {
    // The folder the environment names (the `temp` variable); platform::TempFolder when empty.
    // The run chooses the folder it extracts into from it as from the environment's.
    std::function<std::string()> TargetFolder;
    // Starts the viewer by its path (Program: ViewerPath), once the archive has found it still
    // the file written and made it runnable; when empty, platform::StartProgram starts it (no
    // arguments, NormalNoFocus).
    std::function<void(const std::string& Program)> StartViewer;
    // Ends the process at once; platform::EndProcess when empty. A test hook may return, and
    // the handler that asked for the end then returns too.
    std::function<void(int ExitCode)> EndProcess;
};

class frmDirectory : public ui::Window {
  public:
    frmDirectory();

    // Set once by the launcher's set-up.
    frmTermsOfUse* TermsOfUse = nullptr;
    frmProgress* Progress = nullptr;
    RunHooks* Hooks = nullptr;

    ui::TextBox& txtPath;
    ui::Button& cmdBrowse;
    ui::Button& cmdExtract;
    ui::TextBox& Text1;

    // The archive's events about the entries, as they pass (called by frmTermsOfUse before it
    // forwards them): an entry begins (its stored name), an error is reported.
    void NoteEntryBegins(const std::string& TheName);
    void NoteArchiveError(int Number);
    // The second line of an archive error's message: for a file or folder that could not be
    // written, what failed and what the reader can do; else Detail when the archive gave one;
    // else what the run knows: the book while it is loaded, the target folder or the entry being
    // written while extracting.
    std::string ErrorContext(int Number, const std::string& Detail = "") const;
    // True when Name (stored form) was recognised as the viewer and its entry was written
    // completely in this run.
    bool ViewerWritten(const std::string& Name) const;
    // The path the run starts for the viewer entry Name (as shown, UTF-8) below Folder: Folder,
    // the separator, Name with every "\" turned into the platform's separator.
    static std::string ViewerPath(const std::string& Folder, const std::string& Name);
    // Ends the process at once through the hooks.
    void EndProgram(int ExitCode);

  private:
    void Form_Load();
    bool Form_Unload();
    void cmdExtract_Click();
    void cmdBrowse_Click();
    void FinishEntry(bool Completed);
    // What the archive's last write failure means to the reader; "" when none is recorded.
    std::string WriteFailureText() const;
    // False, with a message, when the target's disk lacks the room the book still needs.
    bool RoomForBook();

    // Ends the run: with no archive error, starts the viewer this run wrote (or says why none
    // could be started); the exit status tells which.
    void FinishRun(bool Stopped);

    enum class Stage { Idle, Loading, Extracting };
    Stage Stage_ = Stage::Idle;
    int ArchiveErrors_ = 0;    // archive errors reported in this run
    int64_t RoomNeeded_ = -1;  // what RoomForBook found the book needs; -1 when not known
    // Why the folder named by the environment cannot be used ("" when it can).
    std::string FolderRefusal_;
    // This run's turn at the target folder, held until the viewer has started.
    platform::FolderTurn Turn_;

    // The viewer entries seen in this run: name -> written completely.
    std::map<std::string, bool> Written_;
    std::string CurrentEntry_;
    bool InEntry_ = false;
    bool CurrentFailed_ = false;
};

}  // namespace launcher
