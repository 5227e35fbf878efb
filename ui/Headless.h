// The headless backend's own interface: what unit tests use to drive windows without a display,
// and the terminal helpers of the console launcher.
//
// Every backend keeps the same model (ui/Ui.h), so tests read what a control shows straight from
// it (Label::Caption, TextBox::Text, Control::Visible, Control::Width ...). The functions here act
// like a user: they go through the same paths a real click, key or close box takes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/Ui.h"

namespace ui::headless {

// True when the current backend is headless in console mode (chosen by InitAuto without a display).
bool ConsoleMode();

// ---- acting like a user (works on any backend's model; meant for the headless one)

// A mouse click: does nothing (false) for a hidden or disabled button or a window not shown;
// gives the button the focus, then Click.
bool Click(Button& button);
// Typing into a text box: gives it the focus and appends text (Change fires once). Does nothing
// (returns false) for a hidden or disabled box or a window not shown.
bool Type(TextBox& box, const std::string& text);
// The close box: goes through the Unload handler; true when the window was unloaded.
bool CloseBox(Window& window);
// A click on a check box (toggles it) or on a list box's item (selects it); false, nothing done,
// for a hidden or disabled control, a window not shown, or an index outside the list.
bool Click(CheckBox& box);
bool Select(ListBoxControl& list, int index);
// A key pressed in a shown window (Window::PressKey); false when the window is not visible or
// the key did nothing.
bool PressKey(Window& window, Window::Key key);

// ---- message boxes
struct MsgBoxRecord {
    std::string Text;
    std::string Title;  // as shown: AppTitle() when none was given
    int Flags = 0;
    int Icon() const { return Flags & kIconMask; }
};
// Every box shown since the last ClearMsgBoxes, in order.
const std::vector<MsgBoxRecord>& MsgBoxes();
void ClearMsgBoxes();
// The answer of the next box (first queued, first used); without one a box answers its first
// button (vbOK for OK-only boxes).
void QueueMsgBoxAnswer(int answer);

// The answer of the next folder picker or Save As box (first queued, first used); without one
// they answer "" (cancelled).
void QueuePickAnswer(const std::string& path);

// The pixels per inch the headless backend reports as its display's (96 unless set), so tests can
// lay out windows that scale with the display as at another setting.
void SetDisplayPixelsPerInch(int ppi);

// ---- terminal helpers of the console launcher
// Writes prompt to stderr and reads one line from stdin (line end removed, CR too). With noEcho
// and stdin a terminal, the typed characters are not echoed. False at end of input (or error).
bool ReadLine(const std::string& prompt, bool noEcho, std::string& out);
// One updating status line on stderr ("\r" + text + erase to end of line), only when stderr is
// a terminal; an empty text clears the line. The console backend calls it at each repaint with
// the visible windows' ConsoleStatus.
void StatusLine(const std::string& text);

}  // namespace ui::headless
