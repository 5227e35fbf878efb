// frmBuild: the progress window of a build: the book and entry being written, a bar of the bytes
// done, and Cancel. While a book is written it refuses the close box (Cancel is the way out); it
// hands the archive events of the writer to its controls.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "archive/clsFileArchive.h"
#include "packing/Packing.h"
#include "ui/Ui.h"

namespace maker {

class frmBuild : public ui::Window, public ArchiveEvents {
  public:
    frmBuild();

    ui::Label& lblBook;
    ui::Label& lblEntry;
    ui::PictureBox& picBar;
    ui::Shape& shpBar;
    ui::Label& lblPercent;
    ui::Button& cmdCancel;

    // Starts showing the writing of plan into Book (title: what is being made).
    void Begin(const std::string& Title, const std::string& Book, const packing::Plan& Plan);
    // Ends the showing: hidden, and the close box (or the main window's end) may unload it.
    void Finish();
    bool Busy() const { return busy_; }
    // Set by Cancel; the writer looks at it between pieces.
    const std::atomic<bool>& CancelFlag() const { return cancel_; }
    void ResetCancel() { cancel_ = false; }
    // Called after each event so the window stays live; ui::DoEvents by default (tests may
    // press Cancel from here).
    std::function<void()> Yield;

    // The archive events of the writer.
    void FileNameChange(const std::string& TheName) override;
    void Progress(float Percent) override;

    // The fraction of bytes written so far (0 to 1).
    double Fraction() const;

  private:
    void ShowProgress();
    std::atomic<bool> cancel_{false};
    bool busy_ = false;
    std::unordered_map<std::string, int64_t> sizes_;
    int64_t total_ = 0;
    int64_t done_ = 0;
    int64_t current_ = 0;
    float currentPercent_ = 0;
};

}  // namespace maker
