/*
 * Shows a writer's progress as one bar over the bytes of the whole plan. Begin records each
 * entry's size and the total. FileNameChange adds the finished entry to done_ and makes the named
 * entry current. Progress sets how far through that current entry the writer is. Every change ends
 * in ShowProgress, which sizes the bar from Fraction and then calls Yield so the window repaints
 * and Cancel clicks get through. Begin must run before the events, since the sizes come from the
 * plan.
 */
#include "maker/frmBuild.h"

#include <algorithm>
#include <cmath>

#include "archive/BookText.h"
#include "maker/BookPlan.h"

namespace maker {

namespace {
// A length given in pixels at 96 pixels per inch, as twips.
int Tw(int pixels) {
    return ui::PixelsToTwips(pixels);
}
}  // namespace

frmBuild::frmBuild()
    : ui::Window("frmBuild"),
      lblBook(AddLabel("lblBook", Tw(12), Tw(12), Tw(456), Tw(20))),
      lblEntry(AddLabel("lblEntry", Tw(12), Tw(36), Tw(456), Tw(36))),
      picBar(AddPictureBox("picBar", Tw(12), Tw(80), Tw(456), Tw(24))),
      shpBar(AddShape("shpBar", 0, 0, 0, 20, &picBar)),
      lblPercent(AddLabel("lblPercent", 0, 2, 452, 18, &picBar)),
      cmdCancel(AddButton("cmdCancel", Tw(368), Tw(116), Tw(100), Tw(28))) {
    SetCaption("Making the book");
    SetScalesWithDisplay(true);
    SetClientSize(Tw(480), Tw(156));
    SetCentered(true);
    SetMinButton(false);
    SetMaxButton(false);

    picBar.SetBackColor(ui::SysColor(ui::syscolor::kWindow));
    shpBar.SetOpaque(true);
    shpBar.SetBackColor(0x00C07830);  // a calm blue (0x00BBGGRR)
    shpBar.SetBorderColor(0x00C07830);
    lblPercent.SetTransparent(true);
    lblPercent.SetAlignment(ui::Alignment::Center);
    cmdCancel.SetCaption("Cancel");
    cmdCancel.OnClick([this] { cancel_ = true; });

    SetConsoleStatus([this] { return lblPercent.Caption() + " " + lblEntry.Caption(); });
    OnUnload([this] { return busy_; });  // the close box does not stop a build; Cancel does
    Yield = [] { ui::DoEvents(); };
}

void frmBuild::Begin(const std::string& Title, const std::string& Book, const packing::Plan& Plan) {
    sizes_.clear();
    total_ = 0;
    for (const packing::Entry& e : Plan.Entries) {
        // A name that appears twice keeps the later size in sizes_, but both sizes count toward
        // total_.
        sizes_[e.Name] = e.Size;
        total_ += e.Size;
    }
    done_ = 0;
    current_ = 0;
    currentPercent_ = 0;
    busy_ = true;
    SetCaption(Title);
    // The bar's inside is in real pixels, which depend on the display's scale.
    lblPercent.Move(0, 2, picBar.ScaleWidth(), picBar.ScaleHeight() - 2);
    lblBook.SetCaption("Writing " + Book);
    lblEntry.SetCaption("");
    Show();
    ShowProgress();
}

void frmBuild::Finish() {
    busy_ = false;
    Hide();
}

void frmBuild::FileNameChange(const std::string& TheName) {
    // The first call after Begin adds 0, since Begin zeroes current_.
    done_ += current_;
    auto it = sizes_.find(TheName);
    // A name not in the plan counts as zero bytes, so the bar holds still while it is written.
    current_ = it == sizes_.end() ? 0 : it->second;
    currentPercent_ = 0;
    lblEntry.SetCaption(archive::ShownStoredText(TheName));
    ShowProgress();
}

void frmBuild::Progress(float Percent) {
    currentPercent_ = std::clamp(Percent, 0.0f, 1.0f);
    ShowProgress();
}

double frmBuild::Fraction() const {
    if (total_ <= 0) return 0;
    const double done =
        static_cast<double>(done_) + currentPercent_ * static_cast<double>(current_);
    return std::clamp(done / static_cast<double>(total_), 0.0, 1.0);
}

void frmBuild::ShowProgress() {
    const double f = Fraction();
    shpBar.Move(0, 0, static_cast<int>(std::lround(f * picBar.ScaleWidth())), picBar.ScaleHeight());
    // The cast truncates, so 0.999 shows 99% and 100% appears only at the very end.
    lblPercent.SetCaption(std::to_string(static_cast<int>(f * 100)) + "%");
    if (Yield) Yield();
}

}  // namespace maker
