// The native backend of this build (win32, or fltk with a display) shows what the model says:
// read back from the real windows. Skipped where no native window can be made.
#include <gtest/gtest.h>

#include <string>

#include "ui/Backend.h"
#include "ui/Ui.h"

#ifdef _WIN32
#include <windows.h>
#endif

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

#ifdef _WIN32
// Every window text is UTF-8 and shows whatever characters it holds, outside the system's ANSI
// code page too: captions, labels, buttons, text boxes and list items.
TEST(NativeUi, TextsOutsideTheAnsiCodePageShowAsTheyAre) {
    ui::InitAuto();
    if (ui::CurrentKind() != ui::BackendKind::Win32) {
        ui::UseHeadless();
        GTEST_SKIP() << "the Win32 backend's texts";
    }
    {
        ui::Window w("frmUnicode");
        w.SetClientSize(6000, 3000);
        ui::Label& label = w.AddLabel("Label1", 120, 120, 3975, 375);
        ui::TextBox& text = w.AddTextBox("Text1", 120, 600, 5655, 405);
        ui::Button& button = w.AddButton("Command1", 2880, 1100, 1455, 375);
        ui::ListBoxControl& list = w.AddListBox("List1", 120, 1500, 3000, 1200);
        w.Show();
        ui::DoEvents();
        if (w.hWnd() == 0 || !text.Peer()) {
            w.Unload();
            ui::UseHeadless();
            GTEST_SKIP() << "the window could not be made";
        }
        const std::string texts[] = {"Книги", "Βιβλία", "日本語の本",
                                     "caf\xC3\xA9 \xF0\x9F\x93\x96"};
        for (const std::string& t : texts) {
            SCOPED_TRACE(t);
            w.SetCaption(t);
            label.SetCaption("Label " + t);
            button.SetCaption(t);
            text.SetText("Text " + t);
            ui::DoEvents();
            EXPECT_EQ(w.Peer()->NativeCaption(), t);
            EXPECT_EQ(label.Peer()->NativeText(), "Label " + t);
            EXPECT_EQ(button.Peer()->NativeText(), t);
            EXPECT_EQ(text.Peer()->NativeText(), "Text " + t);
            EXPECT_EQ(text.Text(), "Text " + t);
        }
        // List items reach the real list box through its handle in the wide form: the text the
        // control holds is read back from the control itself.
        const ui::Handle h = list.hWnd();
        ASSERT_EQ(ui::SendMessageA(h, ui::kLB_ADDSTRING, 0, reinterpret_cast<intptr_t>("Βιβλία")),
                  0);
        const HWND native = reinterpret_cast<HWND>(h);
        const LRESULT n = SendMessageW(native, LB_GETTEXTLEN, 0, 0);
        ASSERT_EQ(n, 6);
        std::wstring item(static_cast<size_t>(n) + 1, L'\0');
        SendMessageW(native, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(&item[0]));
        item.resize(static_cast<size_t>(n));
        EXPECT_EQ(item, L"\x0392\x03B9\x03B2\x03BB\x03AF\x03B1");
        EXPECT_EQ(list.List(0), "Βιβλία");
        EXPECT_TRUE(w.Unload());
        ui::DoEvents();
    }
    ui::UseHeadless();
}
#endif  // _WIN32

}  // namespace
