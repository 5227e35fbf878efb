// What a backend implements. The portable model (ui/Ui.h) calls these; only ui/ and its backends
// include this header.
//
// Peers mirror one model object each. The model calls Update(prop) after a property changed;
// the peer reads the new value from the model. User actions flow the other way: a peer calls the
// model (TextBox::SetText, Button::Click, Window::RequestClose, Window::PressKey), so every
// backend shares the same rules for unload, focus and keys.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/ListBoxRegistry.h"
#include "ui/Ui.h"

namespace ui::detail {

class ControlPeer {
  public:
    virtual ~ControlPeer() = default;
    virtual void Update(Prop p) = 0;
    virtual void SetFocus() = 0;
    // A real window handle (win32 controls); 0 when the control is drawn, not a window.
    virtual Handle NativeHandle() const { return 0; }
    // What the real control shows, read back from the toolkit (tests of the native backends):
    // a label's or button's caption, a text box's text.
    virtual std::string NativeText() const { return ""; }
    // The character a password box shows for each typed one (0: none).
    virtual char NativeMask() const { return 0; }
};

class WindowPeer {
  public:
    virtual ~WindowPeer() = default;
    virtual void Update(Prop p) = 0;
    // Shows or hides; centre = place the window at the screen's centre first.
    virtual void SetShown(bool shown, bool centre) = 0;
    virtual Handle NativeHandle() const = 0;
    // Enables or disables input (modal loops and message boxes disable the other windows).
    virtual void SetInputEnabled(bool enabled) = 0;
    // The caption and client size (pixels) the real window has, read back for tests.
    virtual std::string NativeCaption() const { return ""; }
    virtual void NativeClientSize(int& w, int& h) const { w = h = 0; }
};

class Backend {
  public:
    virtual ~Backend() = default;
    virtual BackendKind Kind() const = 0;
    // Peers are made when a window loads, for the window first and then for each control in
    // creation order (a picture box before its children). May return null (headless).
    virtual std::unique_ptr<WindowPeer> MakeWindowPeer(Window& window) = 0;
    virtual std::unique_ptr<ControlPeer> MakeControlPeer(Control& control) = 0;
    // Pending events, repaint throttled to the frame rate.
    virtual void DoEvents() = 0;
    // Blocks for the next event (or a short while) and handles it; false when nothing can ever
    // arrive (headless), so loops waiting for the user end.
    virtual bool WaitEvents() = 0;
    virtual int MsgBox(const std::string& text, int flags, const std::string& title,
                       Window* owner) = 0;
    virtual std::string PickFolder(const std::string& title, Window* owner) = 0;
    // The Save As box (ui::PickSaveFile); "" when the backend has none.
    virtual std::string PickSaveFile(const std::string& /*title*/,
                                     const std::string& /*initialPath*/, Window* /*owner*/) {
        return "";
    }
    virtual Color SystemColor(int index) = 0;
    // The display's pixels per inch, as the backend sizes fonts (ui::DisplayPixelsPerInch).
    virtual int PixelsPerInch() { return kDefaultPixelsPerInch; }
    // List boxes: the native calls for handles that are real windows (win32). Return false when
    // the handle is not one of the backend's, so the model's registry answers.
    virtual bool SendListMessage(Handle, unsigned, uintptr_t, intptr_t, intptr_t&) { return false; }
    virtual bool LockUpdate(Handle, bool&) { return false; }
};

// The backends this build has. NativeBackend returns null when no display can be opened.
std::unique_ptr<Backend> MakeHeadlessBackend(bool consoleMode);
std::unique_ptr<Backend> MakeNativeBackend();
BackendKind NativeKind();

// The classic Windows colour scheme, for backends without GetSysColor.
Color ClassicSysColor(int index);

}  // namespace ui::detail
