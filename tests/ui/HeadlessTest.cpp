// The toolkit's model on the headless backend: what controls report, events, unload, keys and
// focus, message boxes, list-box handles and units.
#include <gtest/gtest.h>

#include "ui/Headless.h"
#include "ui/Ui.h"

namespace {

using ui::Window;
namespace hl = ui::headless;

class HeadlessUi : public ::testing::Test {
  protected:
    void SetUp() override {
        ui::UseHeadless();
        hl::ClearMsgBoxes();
    }
};

// A window shaped like the password prompt: three hidden controls with the lowest tab indexes.
struct PasswordWindow {
    Window w{"frmTest"};
    ui::Label* label;
    ui::TextBox* text;
    ui::Button* ok;
    ui::Button* exit;
    ui::TextBox* hiddenStore;
    ui::Button* hiddenAgree;
    int okClicks = 0, exitClicks = 0, agreeClicks = 0;

    PasswordWindow() {
        w.SetCaption("Enter Password Here.");
        w.SetClientSize(5820, 1275);
        label = &w.AddLabel("Label1", 120, 120, 3975, 375);
        label->SetCaption("Enter Password Here.");
        label->SetTransparent(true);
        label->SetTabIndex(4);
        text = &w.AddTextBox("Text1", 120, 360, 5655, 405);
        text->SetPasswordChar('*');
        text->SetTabIndex(3);
        ok = &w.AddButton("Command1", 2880, 840, 1455, 375);
        ok->SetCaption("Ok");
        ok->SetTabIndex(5);
        ok->OnClick([this] { ++okClicks; });
        exit = &w.AddButton("Command2", 4320, 840, 1455, 375);
        exit->SetCaption("Exit");
        exit->SetTabIndex(6);
        exit->OnClick([this] { ++exitClicks; });
        hiddenStore = &w.AddTextBox("txtTermsOfUse", 120, 4800, 6135, 615);
        hiddenStore->SetMultiLine(true);
        hiddenStore->SetScrollBars(ui::ScrollBars::Both);
        hiddenStore->SetVisible(false);
        hiddenStore->SetTabIndex(0);
        hiddenAgree = &w.AddButton("cmdAgree", 3240, 5520, 3015, 495);
        hiddenAgree->SetCaption("I &Agree");
        hiddenAgree->SetVisible(false);
        hiddenAgree->SetTabIndex(2);
        hiddenAgree->OnClick([this] { ++agreeClicks; });
    }
};

TEST_F(HeadlessUi, ControlsReportWhatTheyWereGiven) {
    PasswordWindow p;
    p.w.Show();
    EXPECT_TRUE(p.w.Loaded());
    EXPECT_TRUE(p.w.Visible());
    EXPECT_EQ(p.w.Caption(), "Enter Password Here.");
    EXPECT_EQ(p.w.ScaleWidthPixels(), 388);
    EXPECT_EQ(p.w.ScaleHeightPixels(), 85);
    EXPECT_EQ(p.label->Caption(), "Enter Password Here.");
    EXPECT_TRUE(p.label->Transparent());
    EXPECT_EQ(p.text->PasswordChar(), '*');
    EXPECT_EQ(p.text->Width(), 5655);
    EXPECT_EQ(p.text->PixelWidth(), 377);
    EXPECT_FALSE(p.hiddenStore->Visible());
    EXPECT_TRUE(p.hiddenStore->MultiLine());
    EXPECT_EQ(p.hiddenStore->GetScrollBars(), ui::ScrollBars::Both);
    EXPECT_EQ(p.hiddenAgree->AccessKey(), 'A');
    EXPECT_EQ(p.w.FindControl("Command2"), p.exit);
    EXPECT_EQ(ui::FindWindowByCaption("Enter Password Here."), &p.w);
    EXPECT_NE(p.w.hWnd(), 0);

    ASSERT_TRUE(hl::Type(*p.text, "se"));
    ASSERT_TRUE(hl::Type(*p.text, "cret"));
    EXPECT_EQ(p.text->Text(), "secret");
    // Hidden controls cannot be typed into or clicked by a user; code still can click them.
    EXPECT_FALSE(hl::Type(*p.hiddenStore, "x"));
    EXPECT_FALSE(hl::Click(*p.hiddenAgree));
    EXPECT_EQ(p.agreeClicks, 0);
    p.hiddenAgree->Click();
    EXPECT_EQ(p.agreeClicks, 1);
    EXPECT_TRUE(hl::Click(*p.ok));
    EXPECT_EQ(p.okClicks, 1);
    EXPECT_EQ(p.w.ActiveControl(), p.ok);
}

TEST_F(HeadlessUi, AccessKeysFollowTheAmpersand) {
    Window w("frmKeys");
    struct Case {
        const char* caption;
        char key;
    } cases[] = {{"&Extract", 'E'},
                 {"I Do &Not Agree", 'N'},
                 {"Ok", 0},
                 {"Save && &quit", 'Q'},
                 {"trailing&", 0}};
    for (const Case& c : cases) {
        ui::Button& b = w.AddButton(c.caption, 0, 0, 100, 100);
        b.SetCaption(c.caption);
        EXPECT_EQ(b.AccessKey(), c.key) << c.caption;
    }
    int clicks = 0;
    static_cast<ui::Button*>(w.FindControl("I Do &Not Agree"))->OnClick([&] { ++clicks; });
    w.Show();
    EXPECT_TRUE(w.PressAccessKey('n'));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(w.PressAccessKey('z'));
}

TEST_F(HeadlessUi, LabelChangeFiresWhenTheCaptionChanges) {
    Window w("frmProgress");
    ui::Label& name = w.AddLabel("lblFileName", 2880, 2640, 2655, 1455);
    std::vector<std::string> seen;
    name.OnChange([&] { seen.push_back(name.Caption()); });
    w.Load();
    name.SetCaption("a\\Folivue.exe");
    name.SetCaption("a\\Folivue.exe");  // no change, no event
    name.SetCaption("b.htm");
    name.SetCaption("");
    EXPECT_EQ(seen, (std::vector<std::string>{"a\\Folivue.exe", "b.htm", ""}));
}

TEST_F(HeadlessUi, RefusedUnloadLeavesTheWindowLoadedAndShown) {
    Window w("frmProgress");
    int asked = 0, loads = 0;
    bool refuse = true;
    w.OnLoad([&] { ++loads; });
    w.OnUnload([&] {
        ++asked;
        return refuse;
    });
    w.Show();
    EXPECT_FALSE(w.Unload());
    EXPECT_FALSE(hl::CloseBox(w));
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(w.Loaded());
    EXPECT_TRUE(w.Visible());
    EXPECT_EQ(ui::LoadedWindows().size(), 1u);

    w.Hide();
    EXPECT_FALSE(w.Unload());  // hidden, still refuses
    EXPECT_TRUE(w.Loaded());

    refuse = false;
    EXPECT_TRUE(hl::CloseBox(w));
    EXPECT_FALSE(w.Loaded());
    EXPECT_FALSE(w.Visible());
    EXPECT_TRUE(ui::LoadedWindows().empty());
    EXPECT_EQ(w.hWnd(), 0);
    // Loading again fires Load again.
    w.Load();
    EXPECT_EQ(loads, 2);
    refuse = false;
    w.Unload();
}

TEST_F(HeadlessUi, EnterAndEscapePressNothingWithoutDefaultOrCancel) {
    PasswordWindow p;
    p.w.Show();
    ASSERT_EQ(p.w.ActiveControl(), p.text);
    EXPECT_FALSE(hl::PressKey(p.w, Window::Key::Enter));
    EXPECT_FALSE(hl::PressKey(p.w, Window::Key::Escape));
    EXPECT_EQ(p.okClicks + p.exitClicks + p.agreeClicks, 0);
    EXPECT_TRUE(p.w.Visible());  // Escape never closes a window
    EXPECT_TRUE(p.w.Loaded());

    // With default and cancel buttons set, the keys press them.
    p.ok->SetDefault(true);
    p.exit->SetCancel(true);
    EXPECT_TRUE(hl::PressKey(p.w, Window::Key::Enter));
    EXPECT_TRUE(hl::PressKey(p.w, Window::Key::Escape));
    EXPECT_EQ(p.okClicks, 1);
    EXPECT_EQ(p.exitClicks, 1);
}

TEST_F(HeadlessUi, TabOrderSkipsHiddenControls) {
    PasswordWindow p;
    p.w.Show();
    // The hidden controls hold tab indexes 0 and 2; the first visible one gets the focus.
    EXPECT_EQ(p.w.ActiveControl(), p.text);
    std::vector<ui::Control*> expected{p.text, p.ok, p.exit};
    EXPECT_EQ(p.w.TabOrder(), expected);
    hl::PressKey(p.w, Window::Key::Tab);
    EXPECT_EQ(p.w.ActiveControl(), p.ok);
    hl::PressKey(p.w, Window::Key::Tab);
    EXPECT_EQ(p.w.ActiveControl(), p.exit);
    hl::PressKey(p.w, Window::Key::Tab);
    EXPECT_EQ(p.w.ActiveControl(), p.text);
    hl::PressKey(p.w, Window::Key::ShiftTab);
    EXPECT_EQ(p.w.ActiveControl(), p.exit);
    // Enter on a focused button is a click on it.
    EXPECT_TRUE(hl::PressKey(p.w, Window::Key::Enter));
    EXPECT_EQ(p.exitClicks, 1);
    // Hiding the focused control drops the focus; focusing a hidden one does nothing.
    p.exit->SetVisible(false);
    EXPECT_EQ(p.w.ActiveControl(), nullptr);
    p.hiddenStore->SetFocus();
    EXPECT_EQ(p.w.ActiveControl(), nullptr);
    hl::PressKey(p.w, Window::Key::Tab);
    EXPECT_EQ(p.w.ActiveControl(), p.text);
}

TEST_F(HeadlessUi, MessageBoxesAreRecordedAndAnswered) {
    ui::SetAppTitle("Book");
    EXPECT_EQ(ui::MsgBox("wrong Password chack again", ui::vbCritical, "wrong Password"), ui::vbOK);
    EXPECT_EQ(ui::MsgBox("Folder doesn't exist"), ui::vbOK);
    hl::QueueMsgBoxAnswer(ui::vbNo);
    EXPECT_EQ(ui::MsgBox("Go on?", ui::vbYesNo | ui::vbQuestion, "Q"), ui::vbNo);
    EXPECT_EQ(ui::MsgBox("Again?", ui::vbYesNo, "Q"), ui::vbYes);

    const auto& boxes = hl::MsgBoxes();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].Text, "wrong Password chack again");
    EXPECT_EQ(boxes[0].Title, "wrong Password");
    EXPECT_EQ(boxes[0].Icon(), ui::vbCritical);
    EXPECT_EQ(boxes[1].Title, "Book");  // no title of its own: the application title
    EXPECT_EQ(boxes[1].Icon(), 0);
    EXPECT_EQ(boxes[2].Icon(), ui::vbQuestion);
    EXPECT_EQ(ui::PickFolder("Extract directory", nullptr), "");
}

TEST_F(HeadlessUi, ListBoxHandlesAnswerSendMessage) {
    auto list = ui::MakeWindowlessListBox();
    ui::Handle h = list->hWnd();
    ASSERT_NE(h, 0);
    EXPECT_EQ(ui::SendMessageA(h, ui::kLB_ADDSTRING, 0, reinterpret_cast<intptr_t>("first")), 0);
    EXPECT_EQ(ui::SendMessageA(h, ui::kLB_ADDSTRING, 0, reinterpret_cast<intptr_t>("second")), 1);
    EXPECT_EQ(ui::SendMessageA(h, ui::kLB_SETHORIZONTALEXTENT, 640, 0), 0);
    EXPECT_EQ(ui::SendMessageA(h, 0x18B /* LB_GETCOUNT */, 0, 0), -1);
    EXPECT_EQ(ui::SendMessageA(h + 1, ui::kLB_ADDSTRING, 0, reinterpret_cast<intptr_t>("x")), -1);
    EXPECT_EQ(list->ListCount(), 2);
    EXPECT_EQ(list->List(1), "second");
    EXPECT_EQ(list->List(2), "");
    EXPECT_EQ(list->HorizontalExtent(), 640);

    // A list box on a window takes the same messages, before and after it is loaded.
    Window w("frmList");
    ui::ListBoxControl& lb = w.AddListBox("List1", 0, 0, 1500, 1500);
    EXPECT_EQ(ui::SendMessageA(lb.hWnd(), ui::kLB_ADDSTRING, 0, reinterpret_cast<intptr_t>("a")),
              0);
    w.Load();
    EXPECT_EQ(ui::SendMessageA(lb.hWnd(), ui::kLB_ADDSTRING, 0, reinterpret_cast<intptr_t>("b")),
              1);
    EXPECT_EQ(lb.ListCount(), 2);
    lb.Clear();
    EXPECT_EQ(lb.ListCount(), 0);

    // One lock at a time; 0 unlocks; an unknown handle cannot be locked.
    EXPECT_TRUE(ui::LockWindowUpdate(h));
    EXPECT_EQ(ui::LockedWindow(), h);
    EXPECT_FALSE(ui::LockWindowUpdate(lb.hWnd()));
    EXPECT_TRUE(ui::LockWindowUpdate(0));
    EXPECT_EQ(ui::LockedWindow(), 0);
    EXPECT_FALSE(ui::LockWindowUpdate(h + 1));
    EXPECT_TRUE(ui::LockWindowUpdate(lb.hWnd()));
    ui::LockWindowUpdate(0);

    // A destroyed list box's handle names nothing any more.
    list.reset();
    EXPECT_EQ(ui::SendMessageA(h, ui::kLB_ADDSTRING, 0, reinterpret_cast<intptr_t>("x")), -1);
    w.Unload();
}

TEST_F(HeadlessUi, PictureBoxChildrenAreMeasuredInItsPixels) {
    Window w("frmProgress");
    w.SetClientSize(5640, 4185);
    ui::PictureBox& box = w.AddPictureBox("picFileProgress", 2880, 1200, 2655, 255);
    ui::Label& pct = w.AddLabel("lblFilePercent", ui::TwipsToPixels(480), 0,
                                ui::TwipsToPixels(1335), ui::TwipsToPixels(255), &box);
    ui::Shape& bar =
        w.AddShape("shpFileProgress", 0, 0, ui::TwipsToPixels(255), ui::TwipsToPixels(225), &box);
    EXPECT_EQ(box.PixelWidth(), 177);
    EXPECT_EQ(box.ScaleWidth(), 173);  // a sunken 2-pixel edge on each side
    EXPECT_EQ(box.ScaleHeight(), 13);
    EXPECT_EQ(pct.Left(), 32);
    EXPECT_EQ(pct.Width(), 89);
    EXPECT_EQ(pct.PixelLeft(), 192 + 2 + 32);
    EXPECT_EQ(bar.PixelTop(), 80 + 2);
    bar.SetWidth(box.ScaleWidth() / 2);
    EXPECT_EQ(bar.Width(), 86);
    bar.SetWidth(-5);  // never negative
    EXPECT_EQ(bar.Width(), 0);
    box.SetBordered(false);
    EXPECT_EQ(box.ScaleWidth(), 177);
    EXPECT_EQ(pct.PixelLeft(), 192 + 32);
}

// A window that scales with the display lays its twips out at the display's pixels per inch; one
// that does not keeps 15 twips to a pixel whatever the display; picture-box insides stay pixels.
TEST_F(HeadlessUi, WindowsThatScaleWithTheDisplayLayOutAtItsPixelsPerInch) {
    struct Restore {
        ~Restore() { hl::SetDisplayPixelsPerInch(96); }
    } restore;
    auto make = [](Window& w) {
        w.SetClientSize(9600, 8580);  // 640 x 572 at 96
        w.AddLabel("lblFolder", 180, 240, 1440, 300);
        ui::PictureBox& box = w.AddPictureBox("picBar", 180, 1200, 6840, 360);
        w.AddShape("shpBar", 0, 0, 10, 20, &box);
    };
    Window fixed("frmFixed"), scaled("frmScaled");
    make(fixed);
    make(scaled);
    scaled.SetScalesWithDisplay(true);

    struct Case {
        int ppi;
        int clientW, clientH;          // scaled window's client area, pixels
        int left, top, width, height;  // lblFolder
        int boxLeft, boxInside;        // picBar: left edge and inside width
    } cases[] = {
        {96, 640, 572, 12, 16, 96, 20, 12, 452},
        {120, 800, 715, 15, 20, 120, 25, 15, 566},
        {144, 960, 858, 18, 24, 144, 30, 18, 680},
        {192, 1280, 1144, 24, 32, 192, 40, 24, 908},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ppi);
        hl::SetDisplayPixelsPerInch(c.ppi);
        EXPECT_EQ(ui::DisplayPixelsPerInch(), c.ppi);
        EXPECT_EQ(scaled.PixelsPerInch(), c.ppi);
        EXPECT_EQ(scaled.ScaleWidthPixels(), c.clientW);
        EXPECT_EQ(scaled.ScaleHeightPixels(), c.clientH);
        const ui::Control& lbl = *scaled.FindControl("lblFolder");
        EXPECT_EQ(lbl.PixelLeft(), c.left);
        EXPECT_EQ(lbl.PixelTop(), c.top);
        EXPECT_EQ(lbl.PixelWidth(), c.width);
        EXPECT_EQ(lbl.PixelHeight(), c.height);
        auto& box = static_cast<ui::PictureBox&>(*scaled.FindControl("picBar"));
        EXPECT_EQ(box.PixelLeft(), c.boxLeft);
        EXPECT_EQ(box.ScaleWidth(), c.boxInside);
        // Inside the box: its own pixels, placed from the box's scaled corner.
        const ui::Control& shp = *scaled.FindControl("shpBar");
        EXPECT_EQ(shp.PixelWidth(), 10);
        EXPECT_EQ(shp.PixelLeft(), c.boxLeft + 2);

        // The window that does not scale is the same at every display setting.
        EXPECT_EQ(fixed.PixelsPerInch(), 96);
        EXPECT_EQ(fixed.ScaleWidthPixels(), 640);
        EXPECT_EQ(fixed.FindControl("lblFolder")->PixelWidth(), 96);
        EXPECT_EQ(static_cast<ui::PictureBox*>(fixed.FindControl("picBar"))->ScaleWidth(), 452);
    }
    // The model keeps the twips; only the conversion follows the display.
    EXPECT_EQ(scaled.FindControl("lblFolder")->Width(), 1440);
    EXPECT_EQ(scaled.ClientWidth(), 9600);
    // A backend answering nonsense leaves 96.
    hl::SetDisplayPixelsPerInch(0);
    EXPECT_EQ(ui::DisplayPixelsPerInch(), 96);
    EXPECT_EQ(scaled.ScaleWidthPixels(), 640);
}

TEST(UiUnits, TwipsToPixelsAndColours) {
    struct Case {
        int twips, pixels;
    } cases[] = {{0, 0},      {15, 1},    {7, 0},    {8, 1},    {5820, 388}, {4185, 279},
                 {5640, 376}, {1335, 89}, {255, 17}, {-15, -1}, {-8, -1}};
    for (const Case& c : cases) EXPECT_EQ(ui::TwipsToPixels(c.twips), c.pixels) << c.twips;
    EXPECT_EQ(ui::PixelsToTwips(376), 5640);
    // At 96 pixels per inch the general conversion is the 15-twips one, rounding included.
    for (int t = -3000; t <= 3000; ++t)
        ASSERT_EQ(ui::TwipsToPixels(t, 96), ui::TwipsToPixels(t)) << t;
    struct PpiCase {
        int twips, ppi, pixels;
    } ppiCases[] = {{1440, 144, 144},  {15, 144, 2},          {14, 144, 1}, {-15, 144, -2},
                    {5640, 120, 470},  {1440, 72, 72},        {10, 72, 1},  {9, 72, 0},
                    {9600, 192, 1280}, {2147483, 288, 429497}};
    for (const PpiCase& c : ppiCases)
        EXPECT_EQ(ui::TwipsToPixels(c.twips, c.ppi), c.pixels) << c.twips << " at " << c.ppi;

    EXPECT_EQ(ui::ResolveColor(0x00FF8080), 0x00FF8080u);
    EXPECT_EQ(ui::RedOf(0x00FF8080), 128);
    EXPECT_EQ(ui::BlueOf(0x00FF8080), 255);
    ui::UseHeadless();
    EXPECT_EQ(ui::ResolveColor(0x80000005), 0x00FFFFFFu);  // window background: white
    EXPECT_EQ(ui::ResolveColor(0x80000008), 0x00000000u);  // window text: black
    EXPECT_EQ(ui::ResolveColor(ui::SysColor(ui::syscolor::kButtonFace)), 0x00C8D0D4u);
}

}  // namespace
