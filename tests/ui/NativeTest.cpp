// The native backend of this build (win32, or fltk with a display) shows what the model says:
// read back from the real windows. Skipped where no native window can be made.
#include <gtest/gtest.h>

#include "ui/Backend.h"
#include "ui/Ui.h"

namespace {

TEST(NativeUi, RealWindowShowsCaptionLabelAndPasswordBox) {
    ui::InitAuto();
    if (ui::CurrentKind() == ui::BackendKind::Headless) {
        ui::UseHeadless();
        GTEST_SKIP() << "no display for real windows";
    }
    {
        ui::Window w("frmNative");
        w.SetCaption("Enter Password Here.");
        w.SetClientSize(5820, 1275);
        w.SetCentered(true);
        ui::Label& label = w.AddLabel("Label1", 120, 120, 3975, 375);
        label.SetCaption("Enter Password Here.");
        label.SetTransparent(true);
        ui::TextBox& text = w.AddTextBox("Text1", 120, 360, 5655, 405);
        text.SetPasswordChar('*');
        ui::Button& ok = w.AddButton("Command1", 2880, 840, 1455, 375);
        ok.SetCaption("Ok");
        ui::ListBoxControl& list = w.AddListBox("List1", 120, 1500, 3000, 1500);
        list.AddItem("before load");
        w.Show();
        ui::DoEvents();
        if (w.hWnd() == 0 || !text.Peer()) {
            w.Unload();
            ui::UseHeadless();
            GTEST_SKIP() << "the window could not be made";
        }
        EXPECT_EQ(w.Peer()->NativeCaption(), "Enter Password Here.");
        int cw = 0, ch = 0;
        w.Peer()->NativeClientSize(cw, ch);
        EXPECT_EQ(cw, 388);
        EXPECT_EQ(ch, 85);
        EXPECT_EQ(label.Peer()->NativeText(), "Enter Password Here.");
        EXPECT_EQ(ok.Peer()->NativeText(), "Ok");

        text.SetText("s3cr\xC3\xA9t");  // window texts are UTF-8: e acute
        EXPECT_EQ(text.Peer()->NativeText(), "s3cr\xC3\xA9t");
        if (ui::CurrentKind() == ui::BackendKind::Win32)
            EXPECT_EQ(text.Peer()->NativeMask(), '*');
        else
            EXPECT_NE(text.Peer()->NativeMask(), 0);

        label.SetCaption("Reading File....");
        EXPECT_EQ(label.Peer()->NativeText(), "Reading File....");
        w.SetCaption("a\\Folivue.exe");
        EXPECT_EQ(w.Peer()->NativeCaption(), "a\\Folivue.exe");
        ui::DoEvents();

        // The list box's handle takes the list messages on the real control.
        ui::Handle h = list.hWnd();
        EXPECT_EQ(ui::SendMessageA(h, ui::kLB_ADDSTRING, 0, reinterpret_cast<intptr_t>("second")),
                  1);
        EXPECT_EQ(ui::SendMessageA(h, ui::kLB_SETHORIZONTALEXTENT, 500, 0), 0);
        EXPECT_EQ(list.ListCount(), 2);
        EXPECT_EQ(list.List(0), "before load");
        EXPECT_EQ(list.List(1), "second");
        EXPECT_EQ(list.HorizontalExtent(), 500);
        EXPECT_TRUE(ui::LockWindowUpdate(h));
        EXPECT_TRUE(ui::LockWindowUpdate(0));

        EXPECT_TRUE(w.Unload());
        EXPECT_EQ(w.hWnd(), 0);
        ui::DoEvents();
    }
    ui::UseHeadless();
}

}  // namespace
