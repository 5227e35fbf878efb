// The launcher's late-bound X functions, in a program linked as the launcher is (no X library
// among its needed ones): a call before the libraries are loaded ends the process naming the
// function; after loading, every slot is filled and calls reach the real libraries.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "ui/fltk/DisplayLibraries.h"
#include "ui/fltk/late/LateX.h"

namespace {

TEST(LateX, ACallBeforeLoadingEndsTheProcessNamingTheFunction) {
    // A fresh process: the other test fills the slots in this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(XOpenDisplay(nullptr), testing::ExitedWithCode(1),
                "XOpenDisplay called before the X libraries were loaded");
}

TEST(LateX, LoadingFillsEverySlotAndCallsReachTheLibraries) {
    ASSERT_TRUE(ui::detail::LoadDisplayLibraries());
    ASSERT_GT(ui::detail::late::kFunctionCount, 0);
    for (int i = 0; i < ui::detail::late::kFunctionCount; ++i)
        EXPECT_NE(qv_late_x_slots[i], nullptr) << "slot " << i;
    // Through the trampolines into the libraries, without a display: values only they give.
    EXPECT_EQ(FcInit(), FcTrue);
    EXPECT_STREQ(XKeysymToString(XK_A), "A");
}

}  // namespace
