// The Win32 backend: real windows through user32/gdi32. Must contain only Win32 calls; the rules
// for focus, keys and unload live in the model, which this file only feeds.
//
// Forms and picture boxes are windows of our own classes; labels are windows of our own class too
// (so GetWindowTextW reads them) that paint the background of their container under their text,
// which makes them transparent without flicker. Shapes are drawn by their container. Text boxes,
// buttons and list boxes are the standard EDIT, BUTTON and LISTBOX controls.
//
// Every window is a Unicode window (the W functions and messages): the model's texts are UTF-8
// and are converted here, at the system, in the runtime layer's one conversion.
#include "platform/EndCleanup.h"
#include "ui/Backend.h"
#include "ui/Runtime.h"

// clang-format off
#include "platform/win32/Win32.h"  // <windows.h> and the UTF-8 <-> UTF-16 conversion
#include <commctrl.h>
#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <vector>

namespace ui::detail {
namespace {

// The window classes registered by Win32Backend's constructor. Peers create their windows from
// these classes, and each class's procedure finds its peer through GWLP_USERDATA.
const wchar_t kFormClass[] = L"QvForm";
const wchar_t kBoxClass[] = L"QvPictureBox";
const wchar_t kLabelClass[] = L"QvLabel";

using platform::win32::DisplayWide;
using platform::win32::Utf8;

// The executable's module, used both for registering classes and for loading icon resources.
HINSTANCE Instance() {
    return GetModuleHandleW(nullptr);
}

COLORREF Rgb(Color c) {
    // ResolveColor's value is handed to GDI as a COLORREF unchanged.
    return static_cast<COLORREF>(ResolveColor(c));
}

// Model code run from a window procedure goes through this wrapper, so no exception unwinds
// through the system's callback frames. Every exception is swallowed.
template <class F>
void Guarded(F&& f) {
    try {
        f();
    } catch (...) {
    }
}

// The display's pixels per inch (LOGPIXELSY): fonts are sized at it, and windows that scale
// with the display lay out at it.
int ScreenPixelsPerInch() {
    HDC screen = GetDC(nullptr);
    int ppi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    // Falls back to the default when no screen DC is available or the device reports zero.
    return ppi > 0 ? ppi : kDefaultPixelsPerInch;
}

// WM_DPICHANGED (Windows 8.1 and later), which the headers name only for newer targets.
constexpr UINT kDpiChanged = 0x02E0;

// The pixels per inch of the monitor form's window is on (the system's setting until Windows
// says otherwise: WM_DPICHANGED).
int WindowDpi(const Window& form);

// Screen pixels for n pixels of form's layout, which is at form.PixelsPerInch(). A window whose
// twips are fixed at 15 to a pixel (its pictures are drawn to size) is so magnified as a whole,
// pictures included, by its monitor's pixels per inch over 96, as its fonts are, so that nothing
// in it is clipped at any setting; a window that scales with the display is laid out at the
// system's setting already, and moves only when its monitor's differs.
int ScreenPixels(const Window& form, int n) {
    // MulDiv rounds the result. For example, 100 layout pixels of a form at 96 shown on a 144
    // monitor give 150 screen pixels.
    return MulDiv(n, WindowDpi(form), form.PixelsPerInch());
}

// The rectangle x, y, w, h of form's layout on the screen: its corners scaled, so that things
// side by side in the layout stay side by side.
RECT ScreenRect(const Window& form, int x, int y, int w, int h) {
    // Scaling both corners, not the width, keeps shared edges shared. For example, at 3/2 the
    // rectangles x=10,w=10 and x=20,w=10 become 15..30 and 30..45.
    return RECT{ScreenPixels(form, x), ScreenPixels(form, y), ScreenPixels(form, x + w),
                ScreenPixels(form, y + h)};
}

// The font f at dpi pixels per inch.
HFONT FontOf(const Font& f, int dpi) {
    // The stock font is neither cached nor ever deleted.
    if (f.Name.empty()) return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    // One font per name, size, weight, charset and dpi. Fonts stay in this cache for the life of
    // the process, because controls keep using the handles given to them.
    static std::map<std::string, HFONT> cache;
    std::string key = f.Name + "|" + std::to_string(f.Size) + "|" + (f.Bold ? "b" : "") + "|" +
                      std::to_string(f.Charset) + "|" + std::to_string(dpi);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    // Points to pixels as a negative character height: a 9-point font at 96 pixels per inch gives
    // -12.
    int height = -static_cast<int>(std::lround(f.Size * dpi / 72.0));
    HFONT font =
        CreateFontW(height, 0, 0, 0, f.Bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                    static_cast<DWORD>(f.Charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                    DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, DisplayWide(f.Name).c_str());
    if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    // The stock fallback is cached too, so a font that fails to be created is not tried again.
    return cache[key] = font;
}

// A top-down 32-bit DIB of a picture, ready for SetDIBitsToDevice.
struct Dib {
    BITMAPINFO info{};
    std::vector<uint8_t> bgra;
    // A negative height makes the DIB top-down, like the picture's rows. Red and blue are swapped
    // because the DIB wants BGRA. A trailing partial pixel is left out.
    void From(const platform::Picture& p) {
        info = BITMAPINFO{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = p.Width;
        info.bmiHeader.biHeight = -p.Height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        bgra.resize(p.Rgba.size());
        for (size_t i = 0; i + 3 < p.Rgba.size(); i += 4) {
            bgra[i] = p.Rgba[i + 2];
            bgra[i + 1] = p.Rgba[i + 1];
            bgra[i + 2] = p.Rgba[i];
            bgra[i + 3] = p.Rgba[i + 3];
        }
    }
    // At x, y of form's layout, magnified with it (ScreenPixels).
    void Draw(HDC dc, const Window& form, int x, int y) const {
        if (bgra.empty()) return;
        int w = info.bmiHeader.biWidth, h = -info.bmiHeader.biHeight;
        const RECT to = ScreenRect(form, x, y, w, h);
        // At the picture's own size it is copied directly. Otherwise it is stretched with
        // HALFTONE, which GDI requires to be followed by SetBrushOrgEx; the previous mode is
        // restored afterwards.
        if (to.right - to.left == w && to.bottom - to.top == h) {
            SetDIBitsToDevice(dc, to.left, to.top, static_cast<DWORD>(w), static_cast<DWORD>(h), 0,
                              0, 0, static_cast<UINT>(h), bgra.data(), &info, DIB_RGB_COLORS);
            return;
        }
        const int oldMode = SetStretchBltMode(dc, HALFTONE);
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchDIBits(dc, to.left, to.top, to.right - to.left, to.bottom - to.top, 0, 0, w, h,
                      bgra.data(), &info, DIB_RGB_COLORS, SRCCOPY);
        SetStretchBltMode(dc, oldMode);
    }
};

// Builds a top-down 32-bit DIB section with explicit masks so the alpha channel is kept, copies
// the pixels with red and blue swapped, and makes the icon. CreateIconIndirect copies both
// bitmaps, so they are deleted here. Returns null if the DIB section cannot be made.
HICON MakeIcon(const platform::Picture& p) {
    BITMAPV5HEADER h{};
    h.bV5Size = sizeof(h);
    h.bV5Width = p.Width;
    h.bV5Height = -p.Height;
    h.bV5Planes = 1;
    h.bV5BitCount = 32;
    h.bV5Compression = BI_BITFIELDS;
    h.bV5RedMask = 0x00FF0000;
    h.bV5GreenMask = 0x0000FF00;
    h.bV5BlueMask = 0x000000FF;
    h.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC dc = GetDC(nullptr);
    HBITMAP color =
        CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, dc);
    if (!color) return nullptr;
    auto* out = static_cast<uint8_t*>(bits);
    for (size_t i = 0; i + 3 < p.Rgba.size(); i += 4) {
        out[i] = p.Rgba[i + 2];
        out[i + 1] = p.Rgba[i + 1];
        out[i + 2] = p.Rgba[i];
        out[i + 3] = p.Rgba[i + 3];
    }
    HBITMAP mask = CreateBitmap(p.Width, p.Height, 1, 1, nullptr);
    ICONINFO ii{};
    ii.fIcon = TRUE;
    ii.hbmColor = color;
    ii.hbmMask = mask;
    HICON icon = CreateIconIndirect(&ii);
    DeleteObject(color);
    DeleteObject(mask);
    return icon;
}

// ---------------------------------------------------------------------------------------------
// Peers. Every window of ours carries its peer in GWLP_USERDATA.

class Node {
  public:
    // The common base of both peer types, so GWLP_USERDATA can hold either one and dynamic_cast
    // can tell them apart.
    virtual ~Node() = default;
};

class W32WindowPeer;
class W32ControlPeer;

Node* NodeOf(HWND h) {
    // Null for a null window and for a window whose user data was never set or has been cleared.
    return h ? reinterpret_cast<Node*>(GetWindowLongPtrW(h, GWLP_USERDATA)) : nullptr;
}

// Paints what lies under the controls of a container (form or picture box): its colour, the
// form's picture, and its shapes. Coordinates are the container's client pixels.
void PaintContainer(HDC dc, const Window& form, const PictureBox* box, const RECT& area);

// Label captions and shapes change many times per file during an extraction. Their window
// updates wait here and are applied once per display frame (FlushPending), so a yield after
// every small file costs no round trip to the window system.
std::vector<W32ControlPeer*>& Pending() {
    // Each peer appears here at most once, because of its queued_ flag; a peer removes itself when
    // it is destroyed.
    static auto* v = new std::vector<W32ControlPeer*>();
    return *v;
}
void FlushPending();

class W32WindowPeer : public WindowPeer, public Node {
  public:
    // The layout's client size is scaled to the screen and grown by AdjustWindowRectEx to the
    // outer size for this frame style. The system chooses the position.
    explicit W32WindowPeer(Window& m) : model_(m), dpi_(ScreenPixelsPerInch()) {
        DWORD style, ex;
        Styles(style, ex);
        RECT rc = ScreenRect(m, 0, 0, m.ScaleWidthPixels(), m.ScaleHeightPixels());
        AdjustWindowRectEx(&rc, style, FALSE, ex);
        hwnd_ = CreateWindowExW(ex, kFormClass, DisplayWide(m.Caption()).c_str(), style,
                                CW_USEDEFAULT, CW_USEDEFAULT, rc.right - rc.left,
                                rc.bottom - rc.top, nullptr, nullptr, Instance(), nullptr);
        // Messages sent during CreateWindowExW arrive before the peer is attached, so FormProc
        // handles a missing peer.
        if (hwnd_)
            SetWindowLongPtrW(hwnd_, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(static_cast<Node*>(this)));
        // Loads the form's picture and icons at once.
        Update(Prop::Picture);
    }
    ~W32WindowPeer() override {
        if (hwnd_) {
            // The user data is cleared before destruction, so messages sent while the window is
            // destroyed find no half-destroyed peer.
            SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
            DestroyWindow(hwnd_);
        }
        for (HICON i : icons_) DestroyIcon(i);
    }
    Window& Model() const { return model_; }
    HWND Hwnd() const { return hwnd_; }
    const Dib& Picture() const { return dib_; }
    int Dpi() const { return dpi_; }

    // The window is now on a monitor of dpi pixels per inch: everything in it is laid out and
    // its fonts made again at that, in the place Windows suggests (WM_DPICHANGED).
    void DpiChanged(int dpi, const RECT& suggested) {
        // Zero, negative or unchanged values are ignored.
        if (dpi <= 0 || dpi == dpi_) return;
        dpi_ = dpi;
        SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top,
                     suggested.right - suggested.left, suggested.bottom - suggested.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        // Every control is placed and given its font again, because ScreenPixels and FontOf read
        // the new dpi_ through WindowDpi.
        for (auto& c : model_.Controls()) {
            if (ControlPeer* peer = c->Peer()) {
                peer->Update(Prop::Geometry);
                peer->Update(Prop::Font);
            }
        }
        RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    }

    void Update(Prop p) override {
        if (!hwnd_) return;
        if (p == Prop::All || p == Prop::Caption)
            SetWindowTextW(hwnd_, DisplayWide(model_.Caption()).c_str());
        if (p == Prop::All || p == Prop::Geometry) {
            DWORD style, ex;
            Styles(style, ex);
            if (p == Prop::All) {
                // WS_VISIBLE is taken from the current style, so restyling neither shows nor hides
                // the window. SWP_FRAMECHANGED below makes the new frame take effect.
                SetWindowLongW(
                    hwnd_, GWL_STYLE,
                    static_cast<LONG>(style | (GetWindowLongW(hwnd_, GWL_STYLE) & WS_VISIBLE)));
                SetWindowLongW(hwnd_, GWL_EXSTYLE, static_cast<LONG>(ex));
            }
            RECT rc =
                ScreenRect(model_, 0, 0, model_.ScaleWidthPixels(), model_.ScaleHeightPixels());
            AdjustWindowRectEx(&rc, style, FALSE, ex);
            SetWindowPos(hwnd_, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        }
        if (p == Prop::All || p == Prop::Picture) {
            // The DIB is reset first, so a form whose picture was removed paints none.
            dib_ = Dib();
            if (const platform::Picture* pic = model_.Picture()) dib_.From(*pic);
            SetIcons();
        }
        InvalidateRect(hwnd_, nullptr, FALSE);
    }

    void SetShown(bool shown, bool centre) override {
        if (!hwnd_) return;
        if (!shown) {
            ShowWindow(hwnd_, SW_HIDE);
            return;
        }
        // The window is centred in the work area, so it does not sit under the taskbar.
        if (centre) {
            RECT work{}, wr{};
            SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
            GetWindowRect(hwnd_, &wr);
            int w = wr.right - wr.left, h = wr.bottom - wr.top;
            SetWindowPos(hwnd_, nullptr, work.left + (work.right - work.left - w) / 2,
                         work.top + (work.bottom - work.top - h) / 2, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        // Queued label captions and shape updates are applied first, so the first paint shows
        // current values.
        FlushPending();
        ShowWindow(hwnd_, SW_SHOW);
        UpdateWindow(hwnd_);
    }
    Handle NativeHandle() const override { return reinterpret_cast<Handle>(hwnd_); }
    void SetInputEnabled(bool enabled) override {
        if (hwnd_) EnableWindow(hwnd_, enabled);
    }
    std::string NativeCaption() const override {
        if (!hwnd_) return "";
        const int n = GetWindowTextLengthW(hwnd_);
        // Room for the terminator. Only the characters actually copied are converted.
        std::wstring w(static_cast<size_t>(n) + 1, L'\0');
        const int got = GetWindowTextW(hwnd_, &w[0], n + 1);
        return Utf8(w.data(), static_cast<size_t>(got > 0 ? got : 0));
    }
    void NativeClientSize(int& w, int& h) const override {
        RECT rc{};
        if (hwnd_) GetClientRect(hwnd_, &rc);
        w = rc.right;
        h = rc.bottom;
    }

  private:
    void Styles(DWORD& style, DWORD& ex) const {
        // Only a window with WS_EX_APPWINDOW gets a taskbar button; tool windows get none.
        ex = model_.ShowInTaskbar() ? WS_EX_APPWINDOW : WS_EX_TOOLWINDOW;
        if (model_.GetBorderStyle() == BorderStyle::None) {
            style = WS_POPUP | WS_CLIPCHILDREN;
            return;
        }
        style = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN;
        if (model_.ControlBox()) style |= WS_SYSMENU;
        if (model_.MinButton()) style |= WS_MINIMIZEBOX;
        if (model_.MaxButton()) style |= WS_MAXIMIZEBOX;
    }
    void SetIcons() {
        const Icon* icon = model_.GetIcon();
        if (!icon) return;
        // The resource icon is tried at 16 and at 32 pixels. Only when neither loads are the
        // model's images used, where a width of 16 or less becomes the small icon.
        if (icon->ResourceId) {
            bool any = false;
            for (int size : {16, 32}) {
                HANDLE h = LoadImageW(Instance(), MAKEINTRESOURCEW(icon->ResourceId), IMAGE_ICON,
                                      size, size, 0);
                if (!h) continue;
                any = true;
                // Icons set with WM_SETICON stay owned by us; they are destroyed in the
                // destructor.
                icons_.push_back(static_cast<HICON>(h));
                SendMessageW(hwnd_, WM_SETICON, size == 16 ? ICON_SMALL : ICON_BIG,
                             reinterpret_cast<LPARAM>(h));
            }
            if (any) return;
        }
        for (const platform::Picture& p : icon->Images) {
            HICON h = MakeIcon(p);
            if (!h) continue;
            icons_.push_back(h);
            SendMessageW(hwnd_, WM_SETICON, p.Width <= 16 ? ICON_SMALL : ICON_BIG,
                         reinterpret_cast<LPARAM>(h));
        }
    }

    Window& model_;
    HWND hwnd_ = nullptr;
    Dib dib_;
    std::vector<HICON> icons_;
    int dpi_;
};

int WindowDpi(const Window& form) {
    // A form without a Win32 peer (for example, one whose peer is not attached yet) uses the
    // screen's setting.
    if (auto* peer = dynamic_cast<W32WindowPeer*>(form.Peer())) return peer->Dpi();
    return ScreenPixelsPerInch();
}

class W32ControlPeer : public ControlPeer, public Node {
  public:
    explicit W32ControlPeer(Control& c) : c_(c) { Build(); }
    // The peer leaves the pending list first, so FlushPending never reaches it after it is freed.
    // A shape has no window, so what was under it is repainted instead.
    ~W32ControlPeer() override {
        if (queued_) {
            auto& q = Pending();
            q.erase(std::remove(q.begin(), q.end(), this), q.end());
        }
        if (c_.Kind() == ControlKind::Shape) {
            RedrawUnder(rect_);
            return;
        }
        if (hwnd_) {
            SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
            DestroyWindow(hwnd_);
        }
    }
    Control& Model() const { return c_; }
    HWND Hwnd() const { return hwnd_; }

    void Update(Prop p) override {
        if (c_.Kind() == ControlKind::Shape) {
            // dirtyFrom_ keeps the rectangle from before the first change since the last flush. If
            // a shape moves A to B to C within one frame, the flush repaints A and C together.
            if (!shapeDirty_) dirtyFrom_ = rect_;
            shapeDirty_ = true;
            rect_ = Rect();
            Queue();
            return;
        }
        if (!hwnd_) return;
        // Label captions wait for the next frame, like shapes.
        if (p == Prop::Caption && c_.Kind() == ControlKind::Label) {
            captionDirty_ = true;
            Queue();
            return;
        }
        switch (p) {
            case Prop::All: {
                // Styles changed (password, multi-line, border): make the control again. A picture
                // box's children wait on the form meanwhile, or they would be destroyed with it.
                if (c_.Kind() == ControlKind::PictureBox) {
                    // Picture box children are moved onto the form while the box is remade, and
                    // Build gives them back to the new box.
                    auto* form = dynamic_cast<W32WindowPeer*>(c_.Parent().Peer());
                    for (auto& child : c_.Parent().Controls()) {
                        if (child->Container() != &c_) continue;
                        if (auto* cp = dynamic_cast<W32ControlPeer*>(child->Peer());
                            cp && cp->hwnd_ && form)
                            SetParent(cp->hwnd_, form->Hwnd());
                    }
                }
                SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
                DestroyWindow(hwnd_);
                hwnd_ = nullptr;
                Build();
                break;
            }
            case Prop::Geometry: {
                RECT r = Rect();
                SetWindowPos(hwnd_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                             SWP_NOZORDER | SWP_NOACTIVATE);
                break;
            }
            case Prop::Visible:
                // SW_SHOWNA shows the control without activating it.
                ShowWindow(hwnd_, c_.Visible() ? SW_SHOWNA : SW_HIDE);
                break;
            case Prop::Enabled:
                EnableWindow(hwnd_, c_.Enabled());
                break;
            case Prop::Caption:
                if (c_.Kind() == ControlKind::Label)
                    SetWindowTextW(hwnd_, DisplayWide(static_cast<Label&>(c_).Caption()).c_str());
                else if (c_.Kind() == ControlKind::Button)
                    SetWindowTextW(hwnd_, DisplayWide(static_cast<Button&>(c_).Caption()).c_str());
                else if (c_.Kind() == ControlKind::CheckBox)
                    SetWindowTextW(hwnd_,
                                   DisplayWide(static_cast<CheckBox&>(c_).Caption()).c_str());
                InvalidateRect(hwnd_, nullptr, FALSE);
                break;
            case Prop::Value:
                PushValue();
                break;
            case Prop::Text:
                PushText();
                break;
            case Prop::Font:
                // TRUE makes the control redraw itself with the new font.
                SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(CurrentFont()), TRUE);
                break;
            case Prop::Items:
                break;  // the native list is filled directly
            default:
                InvalidateRect(hwnd_, nullptr, FALSE);
                break;
        }
    }

    void SetFocus() override {
        // Nothing happens when focus is already there, so a caret or selection is not reset by a
        // repeated call. A single-line text box gets all its text selected, as it would by
        // tabbing.
        if (!hwnd_ || GetFocus() == hwnd_) return;
        ::SetFocus(hwnd_);
        if (c_.Kind() == ControlKind::TextBox && !static_cast<TextBox&>(c_).MultiLine())
            SendMessageW(hwnd_, EM_SETSEL, 0, -1);
    }
    Handle NativeHandle() const override {
        // Only list boxes expose their window, for SendListMessage and LockUpdate.
        return c_.Kind() == ControlKind::ListBox ? reinterpret_cast<Handle>(hwnd_) : 0;
    }
    // Applies the updates that waited for the next frame.
    void Flush() {
        queued_ = false;
        if (shapeDirty_) {
            shapeDirty_ = false;
            RECT both;
            UnionRect(&both, &dirtyFrom_, &rect_);
            RedrawUnder(both);
        }
        if (captionDirty_ && hwnd_) {
            captionDirty_ = false;
            SetWindowTextW(hwnd_, DisplayWide(static_cast<Label&>(c_).Caption()).c_str());
        }
    }
    std::string NativeText() const override {
        // Label captions waiting for the next frame are applied first, so the window's text
        // matches the model.
        FlushPending();
        if (!hwnd_) return "";
        const int n = GetWindowTextLengthW(hwnd_);
        std::wstring w(static_cast<size_t>(n) + 1, L'\0');
        const int got = GetWindowTextW(hwnd_, &w[0], n + 1);
        return Utf8(w.data(), static_cast<size_t>(got > 0 ? got : 0));
    }
    char NativeMask() const override {
        if (!hwnd_ || c_.Kind() != ControlKind::TextBox) return 0;
        // The mask is one character of the model: the same value both ways.
        return static_cast<char>(SendMessageW(hwnd_, EM_GETPASSWORDCHAR, 0, 0) & 0xFF);
    }

    // Notifications from the standard controls (WM_COMMAND to the parent).
    void Command(WORD code) {
        // Notifications caused by our own pushes are ignored through pushing_, so model changes
        // are not echoed back into the model. A click focuses its control before the model's click
        // or value change runs.
        switch (c_.Kind()) {
            case ControlKind::Button:
                if (code == BN_CLICKED) {
                    auto& b = static_cast<Button&>(c_);
                    Guarded([&] {
                        b.SetFocus();
                        b.Click();
                    });
                } else if (code == BN_SETFOCUS) {
                    Guarded([&] { c_.SetFocus(); });
                }
                break;
            case ControlKind::TextBox:
                if (code == EN_CHANGE && !pushing_) {
                    std::string text = NativeText();
                    Guarded([&] { static_cast<TextBox&>(c_).SetText(text); });
                } else if (code == EN_SETFOCUS) {
                    Guarded([&] { c_.SetFocus(); });
                }
                break;
            case ControlKind::ListBox:
                if (code == LBN_SETFOCUS) {
                    Guarded([&] { c_.SetFocus(); });
                } else if (code == LBN_SELCHANGE && !pushing_) {
                    int index = static_cast<int>(SendMessageW(hwnd_, LB_GETCURSEL, 0, 0));
                    Guarded([&] { static_cast<ListBoxControl&>(c_).SetListIndex(index); });
                }
                break;
            case ControlKind::CheckBox:
                if (code == BN_CLICKED && !pushing_) {
                    // BS_AUTOCHECKBOX has already toggled itself, so its new state is read back
                    // from the control.
                    bool on = SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED;
                    Guarded([&] {
                        c_.SetFocus();
                        static_cast<CheckBox&>(c_).SetValue(on);
                    });
                } else if (code == BN_SETFOCUS) {
                    Guarded([&] { c_.SetFocus(); });
                }
                break;
            default:
                break;
        }
    }

  private:
    void Queue() {
        if (queued_) return;
        queued_ = true;
        Pending().push_back(this);
    }
    HWND ParentHwnd() const {
        // A control inside a picture box is a child of the box's window; any other control is a
        // child of its form's window.
        if (PictureBox* box = c_.Container())
            if (auto* peer = dynamic_cast<W32ControlPeer*>(box->Peer())) return peer->hwnd_;
        auto* form = dynamic_cast<W32WindowPeer*>(c_.Parent().Peer());
        return form ? form->Hwnd() : nullptr;
    }
    // The control's rectangle in its parent window's client pixels.
    RECT Rect() const {
        // Inside a picture box Left and Top are used, and otherwise PixelLeft and PixelTop. Either
        // way the result is scaled with the form.
        int x = c_.Container() ? c_.Left() : c_.PixelLeft();
        int y = c_.Container() ? c_.Top() : c_.PixelTop();
        return ScreenRect(c_.Parent(), x, y, c_.PixelWidth(), c_.PixelHeight());
    }
    void RedrawUnder(const RECT& r) const {
        // RDW_ALLCHILDREN makes controls overlapping the area repaint too.
        if (HWND parent = ParentHwnd())
            RedrawWindow(parent, &r, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    }
    HFONT CurrentFont() const {
        switch (c_.Kind()) {
            case ControlKind::Label:
                return FontOf(static_cast<Label&>(c_).GetFont(), WindowDpi(c_.Parent()));
            case ControlKind::Button:
                return FontOf(static_cast<Button&>(c_).GetFont(), WindowDpi(c_.Parent()));
            case ControlKind::TextBox:
                return FontOf(static_cast<TextBox&>(c_).GetFont(), WindowDpi(c_.Parent()));
            case ControlKind::CheckBox:
                return FontOf(static_cast<CheckBox&>(c_).GetFont(), WindowDpi(c_.Parent()));
            default:
                return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        }
    }

    void Build() {
        // rect_ is kept even for controls without a window, so shapes and later redraws know their
        // last area.
        rect_ = Rect();
        HWND parent = ParentHwnd();
        // A shape, or a control whose parent has no window, gets no window of its own; only its
        // area is repainted.
        if (c_.Kind() == ControlKind::Shape || !parent) {
            RedrawUnder(rect_);
            return;
        }
        // Siblings clip each other, and labels lie under every other control (as drawn things do).
        DWORD style = WS_CHILD | WS_CLIPSIBLINGS | (c_.Visible() ? WS_VISIBLE : 0) |
                      (c_.Enabled() ? 0 : WS_DISABLED);
        DWORD ex = 0;
        const wchar_t* cls = nullptr;
        std::string text;
        switch (c_.Kind()) {
            case ControlKind::Label: {
                auto& l = static_cast<Label&>(c_);
                cls = kLabelClass;
                text = l.Caption();
                break;
            }
            case ControlKind::TextBox: {
                auto& t = static_cast<TextBox&>(c_);
                cls = L"EDIT";
                ex = WS_EX_CLIENTEDGE;
                style |= WS_TABSTOP | ES_LEFT;
                if (t.MultiLine()) {
                    style |= ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL;
                    ScrollBars s = t.GetScrollBars();
                    if (s == ScrollBars::Vertical || s == ScrollBars::Both) style |= WS_VSCROLL;
                    if (s == ScrollBars::Horizontal || s == ScrollBars::Both)
                        style |= WS_HSCROLL | ES_AUTOHSCROLL;
                } else {
                    style |= ES_AUTOHSCROLL;
                    if (t.PasswordChar()) style |= ES_PASSWORD;
                }
                text = t.Text();
                break;
            }
            case ControlKind::Button: {
                auto& b = static_cast<Button&>(c_);
                cls = L"BUTTON";
                style |= WS_TABSTOP | BS_NOTIFY | (b.Default() ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
                text = b.Caption();
                break;
            }
            case ControlKind::PictureBox: {
                auto& p = static_cast<PictureBox&>(c_);
                cls = kBoxClass;
                style |= WS_CLIPCHILDREN;
                if (p.Bordered()) ex = WS_EX_CLIENTEDGE;
                break;
            }
            case ControlKind::ListBox:
                cls = L"LISTBOX";
                ex = WS_EX_CLIENTEDGE;
                style |= WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
                break;
            case ControlKind::CheckBox:
                cls = L"BUTTON";
                style |= WS_TABSTOP | BS_AUTOCHECKBOX | BS_NOTIFY;
                text = static_cast<CheckBox&>(c_).Caption();
                break;
            case ControlKind::Shape:
                break;
        }
        hwnd_ = CreateWindowExW(ex, cls, DisplayWide(text).c_str(), style, rect_.left, rect_.top,
                                rect_.right - rect_.left, rect_.bottom - rect_.top, parent, nullptr,
                                Instance(), nullptr);
        // If creation fails, hwnd_ stays null and later updates to the control do nothing.
        if (!hwnd_) return;
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(static_cast<Node*>(this)));
        // Labels go to the bottom of the z-order, so other controls are drawn over them.
        SetWindowPos(hwnd_, c_.Kind() == ControlKind::Label ? HWND_BOTTOM : HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        // FALSE: the new window has not been painted yet, so no redraw is needed.
        SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(CurrentFont()), FALSE);
        if (c_.Kind() == ControlKind::TextBox) {
            auto& t = static_cast<TextBox&>(c_);
            // The password character applies only to single-line boxes, matching ES_PASSWORD
            // above.
            if (t.PasswordChar() && !t.MultiLine())
                SendMessageW(hwnd_, EM_SETPASSWORDCHAR,
                             static_cast<unsigned char>(t.PasswordChar()), 0);
        }
        if (c_.Kind() == ControlKind::ListBox) {
            auto& l = static_cast<ListBoxControl&>(c_);
            // Items added before the list box became a window; from now on the window holds them.
            for (int i = 0; i < l.ListCount(); ++i)
                SendMessageW(hwnd_, LB_ADDSTRING, 0,
                             reinterpret_cast<LPARAM>(DisplayWide(l.List(i)).c_str()));
            SendMessageW(hwnd_, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(l.HorizontalExtent()),
                         0);
        }
        // The new window starts with the model's check state or selection.
        PushValue();
        // Children of a picture box made again must find their new parent.
        if (c_.Kind() == ControlKind::PictureBox) {
            for (auto& child : c_.Parent().Controls()) {
                if (child->Container() != &c_) continue;
                if (auto* cp = dynamic_cast<W32ControlPeer*>(child->Peer()); cp && cp->hwnd_)
                    SetParent(cp->hwnd_, hwnd_);
            }
        }
    }

    // A check box's state, a list box's selected item.
    void PushValue() {
        if (!hwnd_) return;
        // pushing_ is set while our own messages run, so any notification they cause is ignored by
        // Command.
        pushing_ = true;
        if (c_.Kind() == ControlKind::CheckBox)
            SendMessageW(hwnd_, BM_SETCHECK,
                         static_cast<CheckBox&>(c_).Value() ? BST_CHECKED : BST_UNCHECKED, 0);
        else if (c_.Kind() == ControlKind::ListBox)
            SendMessageW(hwnd_, LB_SETCURSEL,
                         static_cast<WPARAM>(static_cast<ListBoxControl&>(c_).ListIndex()), 0);
        pushing_ = false;
    }

    void PushText() {
        auto& t = static_cast<TextBox&>(c_);
        // Nothing is sent when the window already shows this text, so the caret is not moved and
        // no change notification is sent.
        if (NativeText() == t.Text()) return;
        pushing_ = true;
        SetWindowTextW(hwnd_, DisplayWide(t.Text()).c_str());
        pushing_ = false;
    }

    Control& c_;
    HWND hwnd_ = nullptr;
    // The control's last rectangle in its parent's client pixels.
    RECT rect_{};
    bool pushing_ = false;
    bool queued_ = false;
    bool captionDirty_ = false;
    bool shapeDirty_ = false;
    // The shape's rectangle before the first pending change; meaningful only while shapeDirty_ is
    // set.
    RECT dirtyFrom_{};
};

void FlushPending() {
    std::vector<W32ControlPeer*> list;
    // The list is swapped out first, so peers queued while flushing go onto a new list for the
    // next frame instead of the one being walked.
    list.swap(Pending());
    for (W32ControlPeer* p : list) p->Flush();
}

// Fills the area with the container's back colour, draws the form's picture (on the form only),
// then each visible shape whose container is box (null meaning the form itself), placed like
// controls by Rect. Shapes are drawn in model order, so later ones cover earlier ones.
void PaintContainer(HDC dc, const Window& form, const PictureBox* box, const RECT& area) {
    HBRUSH back = CreateSolidBrush(Rgb(box ? box->BackColor() : form.BackColor()));
    FillRect(dc, &area, back);
    DeleteObject(back);
    if (!box) {
        if (auto* peer = dynamic_cast<W32WindowPeer*>(form.Peer()))
            peer->Picture().Draw(dc, form, 0, 0);
    }
    for (auto& c : form.Controls()) {
        if (c->Kind() != ControlKind::Shape || c->Container() != box || !c->Visible()) continue;
        auto& s = static_cast<const Shape&>(*c);
        int x = box ? s.Left() : s.PixelLeft(), y = box ? s.Top() : s.PixelTop();
        int w = s.PixelWidth(), h = s.PixelHeight();
        if (w <= 0 || h <= 0) continue;
        RECT r = ScreenRect(form, x, y, w, h);
        // Only opaque shapes are filled; every shape gets a one-pixel frame in its border colour.
        if (s.Opaque()) {
            HBRUSH b = CreateSolidBrush(Rgb(s.BackColor()));
            FillRect(dc, &r, b);
            DeleteObject(b);
        }
        HBRUSH border = CreateSolidBrush(Rgb(s.BorderColor()));
        FrameRect(dc, &r, border);
        DeleteObject(border);
    }
}

// The form (or picture box) a window belongs to, for painting.
bool ContainerOf(HWND hwnd, const Window*& form, const PictureBox*& box) {
    // Only the form and picture boxes qualify: other controls paint themselves.
    Node* n = NodeOf(hwnd);
    if (auto* w = dynamic_cast<W32WindowPeer*>(n)) {
        form = &w->Model();
        box = nullptr;
        return true;
    }
    if (auto* c = dynamic_cast<W32ControlPeer*>(n);
        c && c->Model().Kind() == ControlKind::PictureBox) {
        form = &c->Model().Parent();
        box = static_cast<const PictureBox*>(&c->Model());
        return true;
    }
    return false;
}

// Everything is drawn into a memory bitmap and copied to the window in one BitBlt, so nothing
// flickers. The bitmap is at least 1x1, so an empty client area still gets a valid bitmap.
void PaintBuffered(HWND hwnd, const std::function<void(HDC, const RECT&)>& paint) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bmp =
        CreateCompatibleBitmap(dc, std::max<LONG>(1, rc.right), std::max<LONG>(1, rc.bottom));
    HGDIOBJ old = SelectObject(mem, bmp);
    paint(mem, rc);
    BitBlt(dc, 0, 0, rc.right, rc.bottom, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    EndPaint(hwnd, &ps);
}

// WM_COMMAND from a standard control to its parent (form or picture box).
bool ForwardCommand(WPARAM wp, LPARAM lp) {
    // lp is the sending control's window. Commands with no control, or from a window that is not
    // ours, are left to the default procedure.
    if (auto* peer = dynamic_cast<W32ControlPeer*>(NodeOf(reinterpret_cast<HWND>(lp)))) {
        peer->Command(HIWORD(wp));
        return true;
    }
    return false;
}

LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* peer = dynamic_cast<W32WindowPeer*>(NodeOf(hwnd));
    switch (msg) {
        case WM_CLOSE:
            // The close box, Alt+F4 and system requests: the model's unload, which may refuse.
            if (peer) Guarded([&] { peer->Model().RequestClose(); });
            // Returning 0 keeps DefWindowProc from destroying the window; only the model decides.
            return 0;
        case WM_ENDSESSION:
            // Logoff or shutdown ends the process after this: the scratch files go first.
            if (wp) platform::RunEndCleanup();
            return 0;
        case kDpiChanged:
            if (peer) {
                // The high word of wp is the new vertical dpi, and lp is the window rectangle
                // Windows suggests.
                peer->DpiChanged(HIWORD(wp), *reinterpret_cast<const RECT*>(lp));
                return 0;
            }
            break;
        case WM_ERASEBKGND:
            // Painting covers the whole client area, so erasing first would only flicker.
            return 1;
        case WM_PAINT:
            if (peer) {
                PaintBuffered(hwnd, [&](HDC dc, const RECT& rc) {
                    PaintContainer(dc, peer->Model(), nullptr, rc);
                });
                return 0;
            }
            break;
        case WM_COMMAND:
            if (ForwardCommand(wp, lp)) return 0;
            break;
        case WM_SETFOCUS:
            if (peer) {
                // When the form gets focus, it is passed on to the model's active control, for
                // example after switching back to the window.
                if (Control* c = peer->Model().ActiveControl())
                    if (c->Peer()) c->Peer()->SetFocus();
            }
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK BoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            const Window* form;
            const PictureBox* box;
            if (ContainerOf(hwnd, form, box)) {
                PaintBuffered(hwnd,
                              [&](HDC dc, const RECT& rc) { PaintContainer(dc, *form, box, rc); });
                return 0;
            }
            break;
        }
        case WM_COMMAND:
            if (ForwardCommand(wp, lp)) return 0;
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK LabelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_ERASEBKGND:
            return 1;
        case WM_NCHITTEST:
            // Mouse input passes through labels to whatever lies under them.
            return HTTRANSPARENT;
        case WM_SETTEXT: {
            // The default handling stores the text without repainting, so the label is invalidated
            // to show it.
            LRESULT r = DefWindowProcW(hwnd, msg, wp, lp);
            InvalidateRect(hwnd, nullptr, FALSE);
            return r;
        }
        case WM_PAINT: {
            auto* peer = dynamic_cast<W32ControlPeer*>(NodeOf(hwnd));
            if (!peer) break;
            auto& label = static_cast<Label&>(peer->Model());
            PaintBuffered(hwnd, [&](HDC dc, const RECT& rc) {
                if (label.Transparent()) {
                    // Paint the container's background under us, then our text over it.
                    HWND parent = GetParent(hwnd);
                    const Window* form;
                    const PictureBox* box;
                    POINT origin{0, 0};
                    MapWindowPoints(hwnd, parent, &origin, 1);
                    if (ContainerOf(parent, form, box)) {
                        // The viewport is moved by the label's offset in its parent, so the
                        // parent's coordinates land on the label. For a label at (20,30), the area
                        // (20,30)-(20+w,30+h) is painted at (0,0).
                        SetViewportOrgEx(dc, -origin.x, -origin.y, nullptr);
                        RECT area{origin.x, origin.y, origin.x + rc.right, origin.y + rc.bottom};
                        PaintContainer(dc, *form, box, area);
                        SetViewportOrgEx(dc, 0, 0, nullptr);
                    }
                } else {
                    HBRUSH b = CreateSolidBrush(Rgb(label.BackColor()));
                    FillRect(dc, &rc, b);
                    DeleteObject(b);
                }
                HGDIOBJ oldFont =
                    SelectObject(dc, FontOf(label.GetFont(), WindowDpi(label.Parent())));
                SetBkMode(dc, TRANSPARENT);
                SetTextColor(dc, Rgb(label.ForeColor()));
                // DT_NOPREFIX shows ampersands as they are; DT_EDITCONTROL keeps a partly visible
                // last line from being drawn.
                UINT fmt = DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL;
                if (label.GetAlignment() == Alignment::Center) fmt |= DT_CENTER;
                if (label.GetAlignment() == Alignment::Right) fmt |= DT_RIGHT;
                RECT text = rc;
                DrawTextW(dc, DisplayWide(label.Caption()).c_str(), -1, &text, fmt);
                SelectObject(dc, oldFont);
            });
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// ---------------------------------------------------------------------------------------------
// Keys: our own dialog navigation, by the model's tab order. Enter and Escape go to the model
// (default/cancel buttons, nothing otherwise), never to a dialog manager that would press IDOK.

Window* FormOfMessage(const MSG& m) {
    // The root ancestor is used, so keys typed into a child control find their form. Windows
    // without a form peer give null.
    HWND top = m.hwnd ? GetAncestor(m.hwnd, GA_ROOT) : nullptr;
    auto* peer = dynamic_cast<W32WindowPeer*>(NodeOf(top));
    return peer ? &peer->Model() : nullptr;
}

bool IsMultiLineEdit(HWND h) {
    // Class names longer than the buffer are cut short and never match.
    wchar_t cls[16] = {0};
    GetClassNameW(h, cls, 16);
    return lstrcmpiW(cls, L"EDIT") == 0 && (GetWindowLongW(h, GWL_STYLE) & ES_MULTILINE);
}

bool PreTranslate(const MSG& m) {
    if (m.message != WM_KEYDOWN && m.message != WM_SYSCHAR && m.message != WM_CHAR) return false;
    Window* form = FormOfMessage(m);
    if (!form) return false;
    bool handled = false;
    if (m.message == WM_KEYDOWN) {
        bool ctrl = GetKeyState(VK_CONTROL) < 0;
        switch (m.wParam) {
            case VK_TAB:
                // Ctrl+Tab is left to the control.
                if (ctrl) return false;
                Guarded([&] {
                    form->PressKey(GetKeyState(VK_SHIFT) < 0 ? Window::Key::ShiftTab
                                                             : Window::Key::Tab);
                });
                return true;
            case VK_RETURN:
                // Enter stays in a multi-line edit, where it starts a new line.
                if (IsMultiLineEdit(m.hwnd)) return false;
                Guarded([&] { form->PressKey(Window::Key::Enter); });
                return true;
            case VK_ESCAPE:
                Guarded([&] { form->PressKey(Window::Key::Escape); });
                return true;
            default:
                return false;
        }
    }
    if (m.message == WM_CHAR) {
        // The characters of keys handled above: no beep from a single-line edit.
        return m.wParam == '\t' || m.wParam == 27 || (m.wParam == '\r' && !IsMultiLineEdit(m.hwnd));
    }
    // Alt+letter: the button with that access key. Access keys are single characters of the
    // model's UTF-8 captions, so only ASCII letters can be one.
    if (m.wParam >= 0x80) return false;
    Guarded([&] { handled = form->PressAccessKey(static_cast<char>(m.wParam)); });
    return handled;
}

void Dispatch(MSG& m) {
    if (PreTranslate(m)) return;
    TranslateMessage(&m);
    DispatchMessageW(&m);
}

void PumpAll() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        // End runs, and pumping stops with any later messages left in the queue.
        if (m.message == WM_QUIT) {
            End();
            return;
        }
        Dispatch(m);
    }
}

// A list-box message whose text is the model's UTF-8, sent to the Unicode list box: texts given
// go in the wide form; LB_GETTEXTLEN answers the UTF-8 length in bytes and LB_GETTEXT writes the
// UTF-8 text (the caller's buffer holds that length + 1, as for the narrow message).
LRESULT ListMessage(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
        case LB_ADDSTRING:
        case LB_INSERTSTRING:
        case LB_FINDSTRING:
        case LB_FINDSTRINGEXACT:
        case LB_SELECTSTRING:
        case LB_DIR: {
            if (l == 0) break;
            const std::wstring text = DisplayWide(reinterpret_cast<const char*>(l));
            return SendMessageW(hwnd, msg, w, reinterpret_cast<LPARAM>(text.c_str()));
        }
        case LB_GETTEXTLEN:
        case LB_GETTEXT: {
            const LRESULT n = SendMessageW(hwnd, LB_GETTEXTLEN, w, 0);
            // LB_ERR is returned for an index with no item.
            if (n == LB_ERR) return LB_ERR;
            std::wstring item(static_cast<size_t>(n) + 1, L'\0');
            const LRESULT got =
                SendMessageW(hwnd, LB_GETTEXT, w, reinterpret_cast<LPARAM>(&item[0]));
            if (got == LB_ERR) return LB_ERR;
            const std::string text = Utf8(item.data(), static_cast<size_t>(got));
            if (msg == LB_GETTEXT && l != 0) {
                char* out = reinterpret_cast<char*>(l);
                std::copy(text.begin(), text.end(), out);
                out[text.size()] = '\0';
            }
            return static_cast<LRESULT>(text.size());
        }
        default:
            break;
    }
    return SendMessageW(hwnd, msg, w, l);
}

// ---------------------------------------------------------------------------------------------

class Win32Backend : public Backend {
  public:
    Win32Backend() {
        // Registers the three classes with one shared structure: all three use the arrow cursor,
        // and only forms get the default application icon.
        INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&icc);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.hInstance = Instance();
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
        wc.lpfnWndProc = FormProc;
        wc.lpszClassName = kFormClass;
        wc.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
        RegisterClassExW(&wc);
        wc.hIcon = nullptr;
        wc.lpfnWndProc = BoxProc;
        wc.lpszClassName = kBoxClass;
        RegisterClassExW(&wc);
        wc.lpfnWndProc = LabelProc;
        wc.lpszClassName = kLabelClass;
        RegisterClassExW(&wc);
    }
    BackendKind Kind() const override { return BackendKind::Win32; }
    std::unique_ptr<WindowPeer> MakeWindowPeer(Window& w) override {
        return std::make_unique<W32WindowPeer>(w);
    }
    std::unique_ptr<ControlPeer> MakeControlPeer(Control& c) override {
        return std::make_unique<W32ControlPeer>(c);
    }
    void DoEvents() override {
        // At most one pass per display frame: a yield after every small file costs nothing.
        auto now = std::chrono::steady_clock::now();
        // last_ starts at the clock's epoch, so the first call always pumps.
        if (now - last_ < std::chrono::milliseconds(16)) return;
        last_ = now;
        FlushPending();
        PumpAll();
    }
    bool WaitEvents() override {
        FlushPending();
        // Sleeps up to 250 ms or until any input arrives, then handles everything queued.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 250, QS_ALLINPUT);
        PumpAll();
        last_ = std::chrono::steady_clock::now();
        return true;
    }
    int MsgBox(const std::string& text, int flags, const std::string& title,
               Window* owner) override {
        FlushPending();
        // An owner that is hidden is not used as the box's parent.
        HWND h = owner && owner->Visible() ? reinterpret_cast<HWND>(owner->hWnd()) : nullptr;
        // Our flag values are the MB_ values, and the answers the ID values. Without an owner the
        // box is task-modal: every window of ours waits until it is closed.
        UINT type = static_cast<UINT>(flags) | MB_SETFOREGROUND | (h ? 0 : MB_TASKMODAL);
        return MessageBoxW(h, DisplayWide(text).c_str(), DisplayWide(title).c_str(), type);
    }
    std::string PickFolder(const std::string& title, Window* owner) override {
        // COM is initialized once, on the thread of the first call, whatever the result.
        static bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) || true;
        (void)com;
        wchar_t display[MAX_PATH] = {0};
        const std::wstring wtitle = DisplayWide(title);
        BROWSEINFOW bi{};
        bi.hwndOwner = owner ? reinterpret_cast<HWND>(owner->hWnd()) : nullptr;
        bi.pidlRoot = nullptr;
        bi.pszDisplayName = display;  // the picker writes the display name here
        bi.lpszTitle = wtitle.c_str();
        bi.ulFlags = BIF_RETURNONLYFSDIRS;
        bi.lpfn = nullptr;
        LPITEMIDLIST pidl = SHBrowseForFolderW(&bi);
        wchar_t path[MAX_PATH + 1] = {0};  // SHGetPathFromIDListW writes at most MAX_PATH
        // Cancelling, or choosing an item that is not a file-system folder, gives the empty
        // string.
        if (pidl) {
            if (!SHGetPathFromIDListW(pidl, path)) path[0] = L'\0';
            CoTaskMemFree(pidl);
        }
        return Utf8(path);
    }
    std::string PickSaveFile(const std::string& title, const std::string& initialPath,
                             Window* owner) override {
        wchar_t file[4096] = {0};
        std::string name = initialPath, folder;
        // The initial path is split at its last slash or backslash into folder and file name.
        size_t sep = initialPath.find_last_of("\\/");
        if (sep != std::string::npos) {
            folder = initialPath.substr(0, sep);
            name = initialPath.substr(sep + 1);
        }
        const std::wstring wideName = DisplayWide(name);
        const std::wstring wideFolder = DisplayWide(folder);
        const std::wstring wideTitle = DisplayWide(title);
        // The name is put into the buffer only if it fits with its terminator.
        if (wideName.size() < sizeof file / sizeof file[0])
            std::copy(wideName.begin(), wideName.end(), file);
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = owner ? reinterpret_cast<HWND>(owner->hWnd()) : nullptr;
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file / sizeof file[0];
        ofn.lpstrInitialDir = folder.empty() ? nullptr : wideFolder.c_str();
        ofn.lpstrTitle = wideTitle.c_str();
        ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
        // Cancelling or an error gives the empty string.
        if (!GetSaveFileNameW(&ofn)) return "";
        return Utf8(file);
    }
    Color SystemColor(int index) override { return GetSysColor(index); }
    int PixelsPerInch() override {
        if (!ppi_) ppi_ = ScreenPixelsPerInch();
        return ppi_;
    }
    bool SendListMessage(Handle h, unsigned msg, uintptr_t w, intptr_t l,
                         intptr_t& result) override {
        HWND hwnd = reinterpret_cast<HWND>(h);
        // False for a null handle or one that is no longer a window.
        if (!h || !IsWindow(hwnd)) return false;
        result = ListMessage(hwnd, msg, w, l);
        return true;
    }
    bool LockUpdate(Handle h, bool& result) override {
        // A zero handle releases any lock, and false is returned.
        if (h == 0) {
            ::LockWindowUpdate(nullptr);
            return false;  // our own lock is released too
        }
        HWND hwnd = reinterpret_cast<HWND>(h);
        if (!IsWindow(hwnd)) return false;
        result = ::LockWindowUpdate(hwnd) != FALSE;
        return true;
    }

  private:
    std::chrono::steady_clock::time_point last_{};
    int ppi_ = 0;  // asked once: the system's setting holds for the session
};

}  // namespace

BackendKind NativeKind() {
    return BackendKind::Win32;
}

std::unique_ptr<Backend> MakeNativeBackend() {
    return std::make_unique<Win32Backend>();
}

}  // namespace ui::detail
