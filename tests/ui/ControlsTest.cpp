// The controls the book maker added to the toolkit: check boxes, the list box's selection, the
// lost-focus event and the pickers' answers, on the headless backend; and the same state read
// back from the native backend's real controls when a display is there.
#include <gtest/gtest.h>

#include "ui/Backend.h"
#include "ui/Headless.h"
#include "ui/Ui.h"

namespace {

namespace hl = ui::headless;

struct Form {
    ui::Window w{"frmControls"};
    ui::TextBox& text = w.AddTextBox("Text1", 0, 0, 1500, 300);
    ui::CheckBox& chkLinux = w.AddCheckBox("chkLinux", 0, 400, 1500, 300);
    ui::CheckBox& chkWindows = w.AddCheckBox("chkWindows", 1600, 400, 1500, 300);
    ui::ListBoxControl& list = w.AddListBox("List1", 0, 800, 3000, 1500);
    int linuxClicks = 0, listClicks = 0, lostFocus = 0;
    Form() {
        chkLinux.SetCaption("&Linux");
        chkWindows.SetCaption("&Windows");
        chkLinux.OnClick([this] { ++linuxClicks; });
        list.OnClick([this] { ++listClicks; });
        text.OnLostFocus([this] { ++lostFocus; });
        for (const char* item : {"a", "b", "c"}) list.AddItem(item);
    }
};

TEST(Controls, CheckBoxTogglesByClickAccessKeyAndCodeFiringClickOnlyOnChange) {
    ui::UseHeadless();
    Form f;
    f.w.Show();
    EXPECT_FALSE(f.chkLinux.Value());
    EXPECT_TRUE(hl::Click(f.chkLinux));
    EXPECT_TRUE(f.chkLinux.Value());
    EXPECT_TRUE(f.chkLinux.HasFocus());
    EXPECT_TRUE(f.w.PressAccessKey('l'));
    EXPECT_FALSE(f.chkLinux.Value());
    f.chkLinux.SetValue(false);  // no change: no Click
    EXPECT_EQ(f.linuxClicks, 2);
    f.chkLinux.SetValue(true);
    EXPECT_EQ(f.linuxClicks, 3);
    EXPECT_EQ(f.chkLinux.AccessKey(), 'L');

    // A disabled check box takes no click, no access key, and no place in the tab order.
    f.chkWindows.SetEnabled(false);
    EXPECT_FALSE(hl::Click(f.chkWindows));
    EXPECT_FALSE(f.w.PressAccessKey('w'));
    EXPECT_FALSE(f.chkWindows.Value());
    for (ui::Control* c : f.w.TabOrder()) EXPECT_NE(c, &f.chkWindows);
}

TEST(Controls, ListSelectionClampsFiresClickAndClearResetsIt) {
    ui::UseHeadless();
    Form f;
    f.w.Show();
    EXPECT_EQ(f.list.ListIndex(), -1);
    EXPECT_TRUE(hl::Select(f.list, 2));
    EXPECT_EQ(f.list.ListIndex(), 2);
    EXPECT_EQ(f.listClicks, 1);
    EXPECT_FALSE(hl::Select(f.list, 3));  // no such item: nothing happens
    EXPECT_EQ(f.list.ListIndex(), 2);
    f.list.SetListIndex(7);  // from code, outside the list: none selected
    EXPECT_EQ(f.list.ListIndex(), -1);
    EXPECT_EQ(f.listClicks, 2);
    f.list.SetListIndex(0);
    f.list.Clear();
    EXPECT_EQ(f.list.ListIndex(), -1);
    EXPECT_EQ(f.list.ListCount(), 0);
}

TEST(Controls, LostFocusFiresWhenTheFocusMovesOnNotWhenItStays) {
    ui::UseHeadless();
    Form f;
    f.w.Show();
    ASSERT_TRUE(f.text.HasFocus());  // the first in the tab order
    hl::Type(f.text, "x");
    EXPECT_EQ(f.lostFocus, 0);
    f.text.SetFocus();
    EXPECT_EQ(f.lostFocus, 0);
    EXPECT_TRUE(hl::PressKey(f.w, ui::Window::Key::Tab));
    EXPECT_EQ(f.lostFocus, 1);
    EXPECT_TRUE(f.chkLinux.HasFocus());
}

TEST(Controls, PickersAnswerWhatWasQueuedThenCancel) {
    ui::UseHeadless();
    hl::QueuePickAnswer("/books/one");
    hl::QueuePickAnswer("/books/one-book");
    EXPECT_EQ(ui::PickFolder("Choose", nullptr), "/books/one");
    EXPECT_EQ(ui::PickSaveFile("Save", "/books/x", nullptr), "/books/one-book");
    EXPECT_EQ(ui::PickFolder("Choose", nullptr), "");
}

TEST(Controls, NativeCheckBoxAndSelectionFollowTheModel) {
    ui::InitAuto();
    if (ui::CurrentKind() == ui::BackendKind::Headless) {
        ui::UseHeadless();
        GTEST_SKIP() << "no display for real windows";
    }
    {
        Form f;
        f.w.Show();
        ui::DoEvents();
        if (f.w.hWnd() == 0 || !f.chkLinux.Peer()) {
            f.w.Unload();
            ui::UseHeadless();
            GTEST_SKIP() << "the window could not be made";
        }
        EXPECT_EQ(f.chkLinux.Peer()->NativeText(), "&Linux");
        f.chkLinux.SetValue(true);
        f.list.SetListIndex(1);
        ui::DoEvents();
        // The model is not changed back by the native control's echo of what it was told.
        EXPECT_TRUE(f.chkLinux.Value());
        EXPECT_EQ(f.linuxClicks, 1);
        EXPECT_EQ(f.list.ListIndex(), 1);
        EXPECT_EQ(f.listClicks, 1);
        f.list.AddItem("d");  // adding keeps the selection
        EXPECT_EQ(f.list.ListIndex(), 1);
        EXPECT_TRUE(f.w.Unload());
        ui::DoEvents();
    }
    ui::UseHeadless();
}

}  // namespace
