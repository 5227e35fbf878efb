// frmProgress: the window the reader sees while the book extracts itself: the entry being
// written, a bar with that entry's progress, over the background picture. It also recognises
// the viewer among the entry names and hands its name to frmDirectory. It refuses to unload.
#pragma once

#include <memory>
#include <string>

#include "platform/Picture.h"
#include "ui/Ui.h"

namespace launcher {

class frmDirectory;

// "NN%": Percent x 100 rounded to a whole number, halves to the even neighbour.
std::string PercentText(float Percent);

class frmProgress : public ui::Window {
  public:
    frmProgress();

    // Set once by the launcher's set-up: the window whose Text1 receives the viewer's name.
    frmDirectory* Directory = nullptr;

    void SetTitle(const std::string& Title);
    // Shows FileName in lblFileName, which raises its Change event.
    void SetFileName(const std::string& FileName);
    void FileProgress(float Percent);
    void TotalProgress(float Percent);

    // The background picture (375 x 279 pixels); none in tests.
    void SetBackgroundPicture(std::shared_ptr<const platform::Picture> Pic) {
        SetPicture(std::move(Pic));
    }

    ui::Label& Label1;
    ui::PictureBox& picFileProgress;
    ui::Label& lblFilePercent;
    ui::Shape& shpFileProgress;
    ui::Label& Label2;
    ui::Label& lblFileName;
    ui::PictureBox& picTotalProgress;
    ui::Label& lblTotalPercent;
    ui::Shape& shpTotalPercent;

  private:
    void Form_Load();
    void lblFileName_Change();
};

}  // namespace launcher
