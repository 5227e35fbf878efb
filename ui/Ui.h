// The small widget toolkit the launcher's windows are written against.
//
// The model (this header) holds every property of every window and control; a backend chosen once
// at start-up turns it into real windows (win32, fltk) or into nothing at all (headless, which unit
// tests drive and the console launcher uses). Reading a property always answers from the model, so
// what a test reads is what a real backend was told to show.
//
// Units: window and top-level control geometry is in twips (15 twips per pixel, i.e. 96 pixels per
// inch, unless the window scales with the display: then 1440 twips per inch of the display); a
// control placed inside a PictureBox is measured in that box's pixels (its ScaleWidth x
// ScaleHeight inside).
// Colours are the 32-bit values windows store: 0x00BBGGRR, or 0x800000nn for system colour nn.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Picture.h"
#include "ui/ListBox.h"

namespace ui {

// ---------------------------------------------------------------------------------------------
// Units and colours

constexpr int kTwipsPerPixel = 15;
constexpr int kTwipsPerInch = 1440;
constexpr int kDefaultPixelsPerInch = kTwipsPerInch / kTwipsPerPixel;  // 96
// Nearest whole pixel (halves away from zero) at pixelsPerInch; used for every twips-to-pixels
// conversion. The one-argument form is at 96 pixels per inch (15 twips per pixel).
int TwipsToPixels(int twips, int pixelsPerInch);
int TwipsToPixels(int twips);
constexpr int PixelsToTwips(int pixels) {
    return pixels * kTwipsPerPixel;
}

using Color = uint32_t;
constexpr Color kSysColorFlag = 0x80000000u;
constexpr Color SysColor(int index) {
    return kSysColorFlag | static_cast<Color>(index & 0xFF);
}
namespace syscolor {
constexpr int kButtonFace = 15;  // COLOR_BTNFACE
constexpr int kWindow = 5;       // COLOR_WINDOW
constexpr int kWindowText = 8;   // COLOR_WINDOWTEXT
constexpr int kButtonText = 18;  // COLOR_BTNTEXT
}  // namespace syscolor
// A plain 0x00BBGGRR colour: system colours are looked up (GetSysColor on win32, a fixed table of
// the classic Windows scheme elsewhere); plain colours come back unchanged (top byte cleared).
Color ResolveColor(Color c);
inline uint8_t RedOf(Color c) {
    return static_cast<uint8_t>(c & 0xFF);
}
inline uint8_t GreenOf(Color c) {
    return static_cast<uint8_t>((c >> 8) & 0xFF);
}
inline uint8_t BlueOf(Color c) {
    return static_cast<uint8_t>((c >> 16) & 0xFF);
}

// A font; an empty Name means the window's default font (backend's dialog font).
struct Font {
    std::string Name;
    double Size = 8.25;  // points
    bool Bold = false;
    int Charset = 0;  // Windows character set number (178 = Arabic); only win32 uses it
};

// An icon as images of several sizes (e.g. 16x16 and 32x32), RGBA, top row first.
struct Icon {
    std::vector<platform::Picture> Images;
    // Win32 only: an ICON resource of the running executable, used instead of Images when it
    // loads (keeps the icon's transparency where the images were decoded without it).
    int ResourceId = 0;
};

// ---------------------------------------------------------------------------------------------
// Backend selection (once, at start-up)

enum class BackendKind { Headless, Fltk, Win32 };

namespace detail {
class Backend;  // ui/Backend.h: what a backend implements
}  // namespace detail
using Backend = detail::Backend;

// Selects a backend. Fltk is available on POSIX builds when a display opens; Win32 on Windows
// builds. Raises RuntimeError(5) when the kind is not available. A second call replaces the first
// only while no window is loaded. Installs the platform::DoEvents pump.
Backend& Init(BackendKind kind);
// The native backend when it is available (win32 on Windows; on POSIX fltk when DISPLAY is set
// and the display opens), else headless in console mode (messages on the terminal).
Backend& InitAuto();
// Headless, not in console mode: nothing is printed, message boxes are recorded. For tests.
Backend& UseHeadless();
// The current backend's kind; Headless when none was chosen (the model works without one).
BackendKind CurrentKind();
bool HaveBackend();

// Processes pending events and repaints at most at the display's frame rate (~60 Hz).
void DoEvents();
// Serves events until no window is loaded, or End() was called.
void RunMessageLoop();
// Leaves RunMessageLoop and makes every later one return at once; runs no unload handler.
// (Ending the process is platform::EndProcess.)
void End();
bool Ended();

// The display's pixels per inch as the backend draws text (96 when it has no display or does not
// scale). Windows that scale with the display lay out at it.
int DisplayPixelsPerInch();

// The title of message boxes that have none of their own.
void SetAppTitle(const std::string& title);
const std::string& AppTitle();

// ---------------------------------------------------------------------------------------------
// Message boxes

constexpr int vbOKOnly = 0;
constexpr int vbOKCancel = 1;
constexpr int vbYesNo = 4;
constexpr int vbCritical = 16;  // stop icon (MB_ICONHAND)
constexpr int vbQuestion = 32;
constexpr int vbExclamation = 48;
constexpr int vbInformation = 64;
constexpr int kIconMask = 0x70;
constexpr int kButtonsMask = 0x0F;

constexpr int vbOK = 1;
constexpr int vbCancel = 2;
constexpr int vbYes = 6;
constexpr int vbNo = 7;

class Window;
// A modal message box; returns when dismissed, with the button pressed (vbOK, ...). An empty
// title means AppTitle(). The owner, when given and shown, is disabled while the box is up.
int MsgBox(const std::string& text, int flags = vbOKOnly, const std::string& title = "",
           Window* owner = nullptr);

// The shell folder picker: the chosen folder's path as the platform gives it (no separator
// added), or "" when cancelled or unavailable (headless).
std::string PickFolder(const std::string& title, Window* owner);

// The shell's Save As box: the chosen file's full path, or "" when cancelled or unavailable
// (headless). initialPath suggests the folder and file name; the box asks before replacing an
// existing file.
std::string PickSaveFile(const std::string& title, const std::string& initialPath, Window* owner);

// The access key letter of a caption ("&" marks it, "&&" is a literal ampersand), upper case,
// or 0.
char AccessKeyOf(const std::string& caption);

// ---------------------------------------------------------------------------------------------
// Windows and controls

enum class BorderStyle { None, FixedSingle };
enum class Alignment { Left, Right, Center };
enum class ScrollBars { None, Horizontal, Vertical, Both };
enum class ControlKind { Label, TextBox, Button, PictureBox, Shape, ListBox, CheckBox };

// What changed on a window or control; backends redraw just that.
// Value: a check box's state or a list box's selected item.
enum class Prop {
    All,
    Caption,
    Text,
    Geometry,
    Visible,
    Colors,
    Font,
    Picture,
    Items,
    Enabled,
    Value
};

namespace detail {
class WindowPeer;
class ControlPeer;
}  // namespace detail

class PictureBox;

// A control: owned by its window, placed in the window's client area (twips) or inside a
// PictureBox (that box's pixels).
class Control {
  public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    ControlKind Kind() const { return kind_; }
    const std::string& Name() const { return name_; }
    Window& Parent() const { return *window_; }
    PictureBox* Container() const { return container_; }

    // Geometry in the container's units (see top of file).
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v);
    void SetTop(int v);
    void SetWidth(int v);
    void SetHeight(int v);
    void Move(int left, int top, int width, int height);
    // The same rectangle in pixels of the window's client area (container offsets included).
    int PixelLeft() const;
    int PixelTop() const;
    int PixelWidth() const;
    int PixelHeight() const;

    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v);
    // Tab order: the lowest TabIndex among visible, enabled, focusable controls gets the focus
    // when the window is shown; Tab moves to the next higher one (wrapping).
    int TabIndex() const { return tabIndex_; }
    void SetTabIndex(int v) { tabIndex_ = v; }
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool v) { tabStop_ = v; }
    // True for kinds that can hold the focus (text boxes, buttons, list boxes).
    bool Focusable() const;
    // Gives this control the focus (if it can take it: visible, enabled, focusable). Backends
    // call it too when the user moves the focus.
    void SetFocus();
    bool HasFocus() const;
    // Runs when the focus moves from this control to another one of its window (not when the
    // window itself loses the focus).
    void OnLostFocus(std::function<void()> handler) { onLostFocus_ = std::move(handler); }

    detail::ControlPeer* Peer() const { return peer_.get(); }

  protected:
    Control(ControlKind kind, Window& window, PictureBox* container, std::string name, int left,
            int top, int width, int height);
    void Changed(Prop p);

  private:
    friend class Window;
    ControlKind kind_;
    Window* window_;
    PictureBox* container_;
    std::string name_;
    int left_, top_, width_, height_;
    bool visible_ = true;
    bool enabled_ = true;
    bool tabStop_ = true;
    int tabIndex_ = 0;
    std::function<void()> onLostFocus_;
    std::unique_ptr<detail::ControlPeer> peer_;
};

class Label : public Control {
  public:
    const std::string& Caption() const { return caption_; }
    // Sets the caption; fires Change when the text differs from the current one.
    void SetCaption(const std::string& text);
    void OnChange(std::function<void()> handler) { onChange_ = std::move(handler); }

    const Font& GetFont() const { return font_; }
    void SetFont(const Font& f);
    Color ForeColor() const { return foreColor_; }
    void SetForeColor(Color c);
    Color BackColor() const { return backColor_; }
    void SetBackColor(Color c);
    // Transparent: the window (or picture box) behind shows through; otherwise BackColor fills.
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool t);
    Alignment GetAlignment() const { return alignment_; }
    void SetAlignment(Alignment a);

  private:
    friend class Window;
    using Control::Control;
    std::string caption_;
    std::function<void()> onChange_;
    Font font_;
    Color foreColor_ = SysColor(syscolor::kButtonText);
    Color backColor_ = SysColor(syscolor::kButtonFace);
    bool transparent_ = false;
    Alignment alignment_ = Alignment::Left;
};

class TextBox : public Control {
  public:
    const std::string& Text() const { return text_; }
    // Sets the text (from code or, through the backend, from the user); fires Change when it
    // differs.
    void SetText(const std::string& text);
    void OnChange(std::function<void()> handler) { onChange_ = std::move(handler); }

    // 0 = none; otherwise each character is shown as this one (a password box).
    char PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(char c);
    bool MultiLine() const { return multiLine_; }
    void SetMultiLine(bool m);
    ScrollBars GetScrollBars() const { return scrollBars_; }
    void SetScrollBars(ScrollBars s);
    const Font& GetFont() const { return font_; }
    void SetFont(const Font& f);

  private:
    friend class Window;
    using Control::Control;
    std::string text_;
    std::function<void()> onChange_;
    char passwordChar_ = 0;
    bool multiLine_ = false;
    ScrollBars scrollBars_ = ScrollBars::None;
    Font font_;
};

class Button : public Control {
  public:
    // "&" marks the access key letter ("&&" is a literal ampersand).
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& text);
    // The access key letter in upper case, or 0.
    char AccessKey() const;
    void OnClick(std::function<void()> handler) { onClick_ = std::move(handler); }
    // Runs the Click handler, as a mouse click, the space bar or the access key does.
    void Click();

    // Enter presses the default button and Escape the cancel button; neither is set unless asked.
    bool Default() const { return default_; }
    void SetDefault(bool d) { default_ = d; }
    bool Cancel() const { return cancel_; }
    void SetCancel(bool c) { cancel_ = c; }
    const Font& GetFont() const { return font_; }
    void SetFont(const Font& f);

  private:
    friend class Window;
    using Control::Control;
    std::string caption_;
    std::function<void()> onClick_;
    bool default_ = false;
    bool cancel_ = false;
    Font font_;
};

// A box whose inside is measured in pixels and which holds child controls.
class PictureBox : public Control {
  public:
    Color BackColor() const { return backColor_; }
    void SetBackColor(Color c);
    Color ForeColor() const { return foreColor_; }
    void SetForeColor(Color c);
    Color FillColor() const { return fillColor_; }
    void SetFillColor(Color c);
    // Bordered (the default): a sunken 2-pixel edge, so the inside is 4 pixels narrower and lower
    // than the box.
    bool Bordered() const { return bordered_; }
    void SetBordered(bool b);
    // The inside, in pixels.
    int ScaleWidth() const;
    int ScaleHeight() const;
    // Pixel offset of the inside from the box's outer edge.
    int BorderPixels() const { return bordered_ ? 2 : 0; }

  private:
    friend class Window;
    using Control::Control;
    Color backColor_ = SysColor(syscolor::kButtonFace);
    Color foreColor_ = SysColor(syscolor::kButtonText);
    Color fillColor_ = 0;
    bool bordered_ = true;
};

// A filled rectangle (drawn, not a window): BackColor fills it when opaque, BorderColor outlines
// it.
class Shape : public Control {
  public:
    Color BackColor() const { return backColor_; }
    void SetBackColor(Color c);
    bool Opaque() const { return opaque_; }
    void SetOpaque(bool o);
    Color BorderColor() const { return borderColor_; }
    void SetBorderColor(Color c);
    // Kept for completeness: no fill pattern is drawn, so it has no visible effect.
    Color FillColor() const { return fillColor_; }
    void SetFillColor(Color c);

  private:
    friend class Window;
    using Control::Control;
    Color backColor_ = SysColor(syscolor::kWindow);
    bool opaque_ = false;
    Color borderColor_ = SysColor(syscolor::kWindowText);
    Color fillColor_ = 0;
};

// A list box control on a window. Its handle answers ui::SendMessageA / ui::LockWindowUpdate
// (ui/ListBox.h). Before the window is loaded the handle is already valid.
class ListBoxControl : public Control, public ListBox {
  public:
    ~ListBoxControl() override;
    void AddItem(const std::string& text) override;
    void Clear() override;
    int ListCount() const override;
    std::string List(int index) const override;
    int HorizontalExtent() const override;
    Handle hWnd() const override;

    // The selected item, -1 when none (Clear selects none). Setting it, from code or by the
    // user, fires Click when it changes; an index outside the list selects none.
    int ListIndex() const { return listIndex_; }
    void SetListIndex(int index);
    void OnClick(std::function<void()> handler) { onClick_ = std::move(handler); }

  private:
    friend class Window;
    ListBoxControl(Window& window, PictureBox* container, std::string name, int left, int top,
                   int width, int height);
    std::vector<std::string> items_;
    int extent_ = 0;
    Handle handle_ = 0;
    int listIndex_ = -1;
    std::function<void()> onClick_;
};

// A check box: a caption beside a box that is ticked or not. The space bar, a click and the
// access key toggle it.
class CheckBox : public Control {
  public:
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& text);
    char AccessKey() const { return AccessKeyOf(caption_); }
    bool Value() const { return value_; }
    // Sets the state (from code or, through the backend, from the user); fires Click when it
    // changes.
    void SetValue(bool v);
    void Toggle() { SetValue(!value_); }
    void OnClick(std::function<void()> handler) { onClick_ = std::move(handler); }
    const Font& GetFont() const { return font_; }
    void SetFont(const Font& f);

  private:
    friend class Window;
    using Control::Control;
    std::string caption_;
    bool value_ = false;
    std::function<void()> onClick_;
    Font font_;
};

class Window {
  public:
    explicit Window(std::string name);
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    const std::string& Name() const { return name_; }

    // ---- properties (set before Load or at any time)
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& text);
    BorderStyle GetBorderStyle() const { return border_; }
    void SetBorderStyle(BorderStyle b);
    // The close box (system menu); only with a border.
    bool ControlBox() const { return controlBox_; }
    void SetControlBox(bool b);
    bool MinButton() const { return minButton_; }
    void SetMinButton(bool b);
    bool MaxButton() const { return maxButton_; }
    void SetMaxButton(bool b);
    // The client area in twips; the frame is added around it.
    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }
    void SetClientSize(int widthTwips, int heightTwips);
    int ScaleWidthPixels() const { return TwipsToPixels(clientWidth_, PixelsPerInch()); }
    int ScaleHeightPixels() const { return TwipsToPixels(clientHeight_, PixelsPerInch()); }
    // Scaling with the display: off (the default), twips are 15 to a pixel of the layout whatever
    // the display, for windows whose pixel geometry is fixed (pictures drawn to size); a backend
    // whose fonts follow the display's setting (Win32) magnifies such a window as a whole, pictures
    // included, by that setting over 96. On, twips are 1440 to an inch of the display
    // (DisplayPixelsPerInch), so the layout grows with the system's fonts.
    // Controls inside a picture box stay in that box's pixels either way.
    bool ScalesWithDisplay() const { return scalesWithDisplay_; }
    void SetScalesWithDisplay(bool s);
    // The pixels per inch this window's twips are converted at.
    int PixelsPerInch() const;
    // Centred on the screen each time it is shown.
    bool Centered() const { return centered_; }
    void SetCentered(bool c) { centered_ = c; }
    bool ShowInTaskbar() const { return showInTaskbar_; }
    void SetShowInTaskbar(bool s);
    const Icon* GetIcon() const { return icon_.get(); }
    void SetIcon(std::shared_ptr<const Icon> icon);
    Color BackColor() const { return backColor_; }
    void SetBackColor(Color c);
    // Drawn at the top-left corner of the client area, over BackColor, under every control.
    const platform::Picture* Picture() const { return picture_.get(); }
    void SetPicture(std::shared_ptr<const platform::Picture> pic);
    // One line shown for this window by the console (headless) backend while the window is
    // visible, re-read at each repaint; GUI backends ignore it.
    void SetConsoleStatus(std::function<std::string()> status) {
        consoleStatus_ = std::move(status);
    }
    std::string ConsoleStatus() const { return consoleStatus_ ? consoleStatus_() : std::string(); }

    // ---- controls, created and owned by the window; container = nullptr for the client area
    // (geometry in twips), or a PictureBox of this window (geometry in its pixels).
    Label& AddLabel(const std::string& name, int left, int top, int width, int height,
                    PictureBox* container = nullptr);
    TextBox& AddTextBox(const std::string& name, int left, int top, int width, int height,
                        PictureBox* container = nullptr);
    Button& AddButton(const std::string& name, int left, int top, int width, int height,
                      PictureBox* container = nullptr);
    PictureBox& AddPictureBox(const std::string& name, int left, int top, int width, int height,
                              PictureBox* container = nullptr);
    Shape& AddShape(const std::string& name, int left, int top, int width, int height,
                    PictureBox* container = nullptr);
    ListBoxControl& AddListBox(const std::string& name, int left, int top, int width, int height,
                               PictureBox* container = nullptr);
    CheckBox& AddCheckBox(const std::string& name, int left, int top, int width, int height,
                          PictureBox* container = nullptr);
    const std::vector<std::unique_ptr<Control>>& Controls() const { return controls_; }
    Control* FindControl(const std::string& name) const;

    // ---- life cycle
    // Load: makes the (hidden) real window and controls, then fires the Load handler once.
    // Does nothing when already loaded.
    void Load();
    bool Loaded() const { return loaded_; }
    // Asks the Unload handler; when it refuses, the window stays as it is and false is returned.
    // Otherwise the window is hidden, its real window destroyed, and it is no longer loaded (the
    // model keeps its properties; a later Load fires Load again).
    bool Unload();
    // The close box, Alt+F4 and system close requests go here: the same as Unload.
    bool RequestClose() { return Unload(); }
    // Loads when needed, then shows (centred when Centered). Modal: returns when the window is
    // hidden or unloaded; other windows take no input meanwhile.
    void Show(bool modal = false);
    void Hide();
    bool Visible() const { return visible_; }

    void OnLoad(std::function<void()> handler) { onLoad_ = std::move(handler); }
    // Return true to refuse the unload.
    void OnUnload(std::function<bool()> handler) { onUnload_ = std::move(handler); }

    // ---- focus and keys
    Control* ActiveControl() const { return active_; }
    // Keys a window understands: Tab / Shift+Tab move the focus; Enter clicks the focused button,
    // else the default button when one is set, else nothing (Enter in a text box presses nothing);
    // Escape clicks the cancel button when one is set and never closes a window; an access key
    // (Alt+letter) clicks the button that carries it, or toggles such a check box. Returns true
    // when the key did something. Backends feed their key events here so every backend behaves
    // alike.
    enum class Key { Tab, ShiftTab, Enter, Escape };
    bool PressKey(Key key);
    bool PressAccessKey(char letter);
    // Focus order: visible, enabled, focusable controls by TabIndex (ties by creation order).
    std::vector<Control*> TabOrder() const;

    // Window handle: an HWND on win32; on other backends a number of ours (0 when not loaded).
    Handle hWnd() const;
    detail::WindowPeer* Peer() const { return peer_.get(); }

  private:
    friend class Control;
    template <class T>
    T& Add(T* control);
    void SetActive(Control* c);
    void FocusFirst();

    std::string name_;
    std::string caption_;
    BorderStyle border_ = BorderStyle::FixedSingle;
    bool controlBox_ = true;
    bool minButton_ = false;
    bool maxButton_ = false;
    int clientWidth_ = 4800;
    int clientHeight_ = 3600;
    bool centered_ = false;
    bool scalesWithDisplay_ = false;
    bool showInTaskbar_ = true;
    std::shared_ptr<const Icon> icon_;
    Color backColor_ = SysColor(syscolor::kButtonFace);
    std::shared_ptr<const platform::Picture> picture_;
    std::function<std::string()> consoleStatus_;
    std::vector<std::unique_ptr<Control>> controls_;
    std::function<void()> onLoad_;
    std::function<bool()> onUnload_;
    bool loaded_ = false;
    bool visible_ = false;
    bool unloading_ = false;
    Control* active_ = nullptr;
    std::unique_ptr<detail::WindowPeer> peer_;
};

// Every loaded window, in load order.
std::vector<Window*> LoadedWindows();
// The loaded window whose caption is exactly caption, or nullptr.
Window* FindWindowByCaption(const std::string& caption);

}  // namespace ui
