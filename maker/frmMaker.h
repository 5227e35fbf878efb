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
#include "ui/Ui.h"

namespace maker {

constexpr const char* kAppTitle = "Quorvelin Book Maker";

// What the window does to the world outside; tests replace these.
struct MakerHooks {
    // The launcher image for a target's books, "" when there is none.
    std::function<std::string(Target)> FindLauncher;
    // Runs a book made for this platform with a fresh temporary folder as the place it
    // extracts to. Throws platform::RuntimeError when it cannot be started.
    std::function<void(const std::string& Book)> TryBook;
};

// The launcher images installed with this program (beside it, or in share/quorvelin of its
// installation), and running a book with `temp` pointing at a new folder of its own.
MakerHooks DefaultHooks();
// The target this program runs on (whose books "Try it" can run).
Target HostTarget();

class frmMaker : public ui::Window {
  public:
    explicit frmMaker(MakerHooks Hooks);

    ui::Label& lblFolder;
    ui::TextBox& txtFolder;
    ui::Button& cmdBrowse;
    ui::ListBoxControl& lstEntries;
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
    ui::Label& lblStatus;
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
