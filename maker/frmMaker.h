// frmMaker: the book maker's window. The author chooses the book folder (typed or Browse), sees
// every entry the book will hold with its size, every problem that stops the build (leaving
// each out is one click), the viewer, an optional password typed twice, the platforms and the
// output; Build writes the books through the packing engine while frmBuild shows the progress.
// Escape does nothing here; Enter presses Build.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "maker/BookPlan.h"
#include "maker/frmBuild.h"
#include "platform/Folder.h"
#include "ui/Ui.h"

namespace maker {

constexpr const char* kAppTitle = "Quorvelin Book Maker";
// The client area's width in pixels at 96 pixels per inch; its height follows what it shows.
constexpr int kClientWidth = 640;

// What the window does to the world outside; tests replace these.
struct MakerHooks {
    // The launcher image for a target's books, "" when there is none.
    std::function<std::string(Target)> FindLauncher;
    // The opener for a target's books that open a page, "" when there is none.
    std::function<std::string(Target)> FindOpener;
    // Runs a book made for this platform with a fresh temporary folder as the place it
    // extracts to. Throws platform::RuntimeError when it cannot be started.
    std::function<void(const std::string& Book)> TryBook;
    // Removes what the tries left (called when the window closes); may be empty.
    std::function<void()> EndTries;
};

// The folders "Try it" runs books from: each new, the user's alone (POSIX 0700, as the launcher
// makes its own), in the folder a reader's files go to (platform::ChooseReaderFolder of the temp
// folder), held open from its making to its removal. The earlier ones go, with everything in
// them, when the next try starts, when RemoveAll is called (the maker closing) and when the maker
// is ended from outside (platform::SetEndCleanupTree); removed through the folder above them
// (platform::Folder::RemoveTree), never by path. A folder that is no longer the one made (moved
// away, a link or another folder put at its name) is left alone.
class TryFolders {
  public:
    TryFolders() = default;
    ~TryFolders() { RemoveAll(); }
    TryFolders(const TryFolders&) = delete;
    TryFolders& operator=(const TryFolders&) = delete;

    // Removes the earlier folders, then makes a new one and returns its path. Raises
    // platform::RuntimeError when none can be made.
    std::string Fresh();
    // Removes every folder made that is still the one made. Never raises.
    void RemoveAll() noexcept;

  private:
    struct Made {
        platform::Folder Above;  // the folder it is made in
        platform::Folder Held;   // the try folder itself
        std::string Name;        // its name in Above
        platform::FileIdentity Id;
    };
    std::vector<Made> made_;
    int next_ = 1;  // numbers are not used again: an old try's viewer never meets a new one
};

// The launcher images installed with this program (beside it, or in share/quorvelin of its
// installation), and running a book with `temp` pointing at a new folder from TryFolders.
MakerHooks DefaultHooks();
// The target this program runs on (whose books "Try it" can run).
Target HostTarget();

class frmMaker : public ui::Window {
  public:
    explicit frmMaker(MakerHooks Hooks);

    ui::Label& lblFolder;
    ui::TextBox& txtFolder;
    ui::Button& cmdBrowse;
    ui::Label& lblStoredAs;
    ui::TextBox& txtStoredAs;  // the name the book folder is stored under
    ui::Label& lblStoredAsNote;
    ui::ListBoxControl& lstEntries;
    ui::Label& lblDetails;  // the selected row of lstEntries, whole
    ui::Label& lblTotals;
    ui::Button& cmdLeaveOut;
    ui::Label& lblViewer;
    ui::ListBoxControl& lstViewers;
    ui::Label& lblViewerNote;
    ui::Label& lblPassword;
    ui::TextBox& txtPassword;
    ui::Label& lblConfirm;
    ui::TextBox& txtConfirm;
    ui::Label& lblPasswordNote;
    ui::Label& lblPlatform;
    ui::CheckBox& chkLinux;
    ui::CheckBox& chkWindows;
    ui::Label& lblOutput;
    ui::TextBox& txtOutput;
    ui::Button& cmdSaveAs;
    ui::Label& lblMakes;
    ui::Label& lblStatus;  // every reason Build is off, one a line
    ui::Button& cmdHelp;
    ui::Button& cmdBuild;

    frmBuild Progress;

    // The folder last looked at (no trailing separator), or nullptr.
    const FolderScan* Scan() const { return scan_.get(); }
    // Looks at the folder in txtFolder again (also done when the focus leaves txtFolder with a
    // changed text, and by Browse).
    void ScanFolder();
    // Why Build is disabled now (empty when it is enabled).
    const std::vector<std::string>& Blockers() const { return blockers_; }
    // The books the last build wrote (path and size), in the order written.
    struct Made {
        std::string Path;
        int64_t Bytes = 0;
        Target Which = Target::Linux;
    };
    const std::vector<Made>& LastMade() const { return made_; }
    bool Building() const { return building_; }

    // The help text (also the Help button's message).
    static std::string HelpText();

  private:
    void cmdBrowse_Click();
    void cmdLeaveOut_Click();
    void lstEntries_Click();
    void lstViewers_Click();
    void cmdSaveAs_Click();
    void cmdBuild_Click();
    void Refresh();
    void FillLists();
    // Plans the scanned folder again with the current name, exclusions and viewer choice.
    void Rescan();
    // Places the controls top to bottom, each label as high as its text needs wrapped (so
    // every hint and message shows whole at any display setting), and sizes the window to them.
    void Arrange();
    BuildChoices Choices() const;
    bool Build(const std::vector<Job>& Jobs, const std::string& Password);
    void Finished();

    MakerHooks hooks_;
    std::unique_ptr<FolderScan> scan_;
    std::string scannedText_;
    std::vector<std::string> excludes_;
    int viewerChoice_ = -1;
    std::vector<std::string> blockers_;
    std::vector<Made> made_;
    bool building_ = false;
    bool outputChosen_ = false;  // the author typed or picked an output: keep it
    bool settingOutput_ = false;
};

}  // namespace maker
