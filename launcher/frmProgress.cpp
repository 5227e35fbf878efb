/*
 * Builds the progress window from two bars, one for the entry being written and one for the whole
 * book, each a filled shape inside a picture box with a percentage label centred over it.
 * Form_Load lays the bars out and empties the total. FileProgress and TotalProgress pass a
 * fraction through ShowBar, which sets both the label and the shape's width. SetFileName changes
 * lblFileName, whose Change handler hands any viewer entry name to the Directory window's Text1
 * and copies the name into the window caption. Directory must therefore be set before a viewer
 * name arrives.
 */
#include "launcher/frmProgress.h"

#include <cmath>

#include "archive/SafeNames.h"
#include "launcher/frmDirectory.h"
#include "platform/Error.h"
#include "platform/Numeric.h"

namespace launcher {

using platform::ResumeNext;

namespace {
const char* const kReadingData = "Reading Data....................";
const char* const kReadingFile = "Reading File....................";

// Twips of a control placed inside a picture box, in that box's pixels.
int Px(int twips) {
    // Controls inside a picture box are placed in that box's pixels, so the constructor converts
    // their twip positions and sizes here before adding them.
    return ui::TwipsToPixels(twips);
}

ui::Font CaptionFont() {
    ui::Font f;
    f.Name = "Tahoma";
    f.Size = 8.25;
    f.Bold = true;
    f.Charset = 178;
    return f;
}

// Centres a label across its picture box, rounding as the toolkit's positions do.
void CentreAcross(ui::Label& Label, ui::PictureBox& Box) {
    // Left is half the box's inner width minus half the label's width: a box 177 wide and a label
    // 89 wide give 88.5 - 44.5 = 44.
    Label.SetLeft(platform::RoundToInt32(Box.ScaleWidth() / 2.0 - Label.Width() / 2.0));
}

void ShowBar(float Percent, ui::Label& Label, ui::Shape& Bar, ui::PictureBox& Box) {
    ResumeNext([&] { Label.SetCaption(PercentText(Percent)); });
    ResumeNext([&] {
        // Percent is a fraction of the whole, so 0.25 across a box 177 wide gives a bar 44.25
        // wide, stored as 44.
        Bar.SetWidth(platform::RoundToInt32(static_cast<double>(Percent) * Box.ScaleWidth()));
    });
}
}  // namespace

std::string PercentText(float Percent) {
    // Percent x 100 in single precision, as the bar's caller computes it.
    const float hundredths = Percent * 100.0f;
    // A fraction of 0.456 becomes 45.6 hundredths and shows as "46%".
    return std::to_string(platform::RoundToInt32(hundredths)) + "%";
}

frmProgress::frmProgress()
    : ui::Window("frmProgress"),
      Label1(AddLabel("Label1", 2880, 840, 2535, 375)),
      picFileProgress(AddPictureBox("picFileProgress", 2880, 1200, 2655, 255)),
      lblFilePercent(
          AddLabel("lblFilePercent", Px(480), Px(0), Px(1335), Px(255), &picFileProgress)),
      shpFileProgress(
          AddShape("shpFileProgress", Px(0), Px(0), Px(255), Px(225), &picFileProgress)),
      Label2(AddLabel("Label2", 2880, 2400, 2535, 255)),
      lblFileName(AddLabel("lblFileName", 2880, 2640, 2655, 1455)),
      picTotalProgress(AddPictureBox("picTotalProgress", 600, 7080, 9255, 495)),
      lblTotalPercent(
          AddLabel("lblTotalPercent", Px(1320), Px(120), Px(1335), Px(255), &picTotalProgress)),
      shpTotalPercent(
          AddShape("shpTotalPercent", Px(0), Px(0), Px(255), Px(255), &picTotalProgress)) {
    SetCaption(kReadingData);
    SetBackColor(0x00FFFFFF);
    SetBorderStyle(ui::BorderStyle::None);
    SetControlBox(false);
    SetMinButton(false);
    SetMaxButton(false);
    SetClientSize(5640, 4185);
    SetShowInTaskbar(false);
    SetCentered(true);

    Label1.SetCaption(kReadingData);
    Label1.SetTransparent(true);
    Label1.SetFont(CaptionFont());

    picFileProgress.SetBackColor(ui::SysColor(ui::syscolor::kWindow));
    picFileProgress.SetForeColor(ui::SysColor(ui::syscolor::kWindowText));
    picFileProgress.SetFillColor(0x00FFFFFF);

    lblFilePercent.SetCaption("100%");
    lblFilePercent.SetForeColor(0x00FF00FF);
    lblFilePercent.SetAlignment(ui::Alignment::Center);
    lblFilePercent.SetTransparent(true);

    shpFileProgress.SetBackColor(0x00FF0000);
    shpFileProgress.SetOpaque(true);
    shpFileProgress.SetBorderColor(0x00FFFFFF);
    shpFileProgress.SetFillColor(0x00FFFFFF);

    Label2.SetCaption(kReadingFile);
    Label2.SetTransparent(true);
    Label2.SetFont(CaptionFont());

    lblFileName.SetTransparent(true);

    picTotalProgress.SetBackColor(0x00000000);
    picTotalProgress.SetForeColor(0x00000000);

    lblTotalPercent.SetCaption("100%");
    lblTotalPercent.SetForeColor(0x00FF8080);
    lblTotalPercent.SetAlignment(ui::Alignment::Center);
    lblTotalPercent.SetTransparent(true);

    shpTotalPercent.SetBackColor(0x0000FF00);
    shpTotalPercent.SetOpaque(true);
    shpTotalPercent.SetBorderColor(0x0000FF00);

    // On a terminal the window is one status line: the entry and its percentage.
    SetConsoleStatus([this] {
        // Before any entry name arrives, the status line falls back to Label1's "Reading Data"
        // text.
        if (lblFileName.Caption().empty()) return Label1.Caption();
        return lblFilePercent.Caption() + " " + lblFileName.Caption();
    });

    OnLoad([this] { Form_Load(); });
    OnUnload([] { return true; });  // refused, every time
    lblFileName.OnChange([this] { lblFileName_Change(); });
}

void frmProgress::Form_Load() {
    ResumeNext([&] { CentreAcross(lblFilePercent, picFileProgress); });
    // The shapes are created with fixed heights and are stretched here to the box's inner height,
    // so each bar fills its box vertically.
    ResumeNext([&] { shpFileProgress.SetHeight(picFileProgress.ScaleHeight()); });
    ResumeNext([&] { CentreAcross(lblTotalPercent, picTotalProgress); });
    ResumeNext([&] { shpTotalPercent.SetHeight(picTotalProgress.ScaleHeight()); });
    // The total bar starts with no width, and its label reads "0%".
    ResumeNext([&] { TotalProgress(0); });
}

void frmProgress::SetTitle(const std::string& Title) {
    ResumeNext([&] { SetCaption(Title); });
}

void frmProgress::SetFileName(const std::string& FileName) {
    ResumeNext([&] { lblFileName.SetCaption(FileName); });
}

void frmProgress::FileProgress(float Percent) {
    ShowBar(Percent, lblFilePercent, shpFileProgress, picFileProgress);
}

void frmProgress::TotalProgress(float Percent) {
    ShowBar(Percent, lblTotalPercent, shpTotalPercent, picTotalProgress);
}

void frmProgress::lblFileName_Change() {
    ResumeNext([&] {
        // Only a name recognised as a viewer reaches Text1, so Text1 keeps the last viewer name
        // shown. frmDirectory later checks that this entry was written completely before starting
        // it.
        if (archive::IsViewerEntryName(lblFileName.Caption())) {
            // A missing Directory raises an error only when a viewer name arrives; other names
            // pass without needing it.
            if (!Directory) platform::Raise(91, "Object variable not set");
            Directory->Text1.SetText(lblFileName.Caption());
        }
    });
    ResumeNext([&] { SetCaption(lblFileName.Caption()); });
}

}  // namespace launcher
