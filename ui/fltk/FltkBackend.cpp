// The FLTK backend (POSIX with an X display). Must contain only FLTK and X11 calls; the rules for
// focus, keys and unload live in the model, which this file only feeds.
//
// Coordinates: FLTK places every widget in window pixels, so a control's place is the model's
// PixelLeft/PixelTop (picture-box offsets included). Text: the model and FLTK both hold UTF-8.
// clang-format off
// Our headers first: X11's headers define macros (None, Window) that our names would meet.
#include "ui/Backend.h"
#include "ui/Runtime.h"
#include "ui/fltk/DisplayLibraries.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Secret_Input.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Editor.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fontconfig/fontconfig.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <map>
#include <thread>

// X11 names "None" as a macro; our enums use it as a name.
#undef None

namespace ui::detail {
namespace {

// ---------------------------------------------------------------------------------------------
// Text: the model's texts are UTF-8, as FLTK's are: they pass unchanged.

std::string FromFl(const char* text) {
    return text ? std::string(text) : std::string();
}

// ---------------------------------------------------------------------------------------------
// The X connection. MakeNativeBackend opens it (it must know whether there is a display at all)
// and FLTK is given that same connection when the first window shows: never a second one. By
// then we know whether that window takes typed text; only then is the input method opened (the
// locale's compose table and the input context's font set cost more than the rest of the set-up).

Display* pendingDisplay = nullptr;  // opened, not yet FLTK's

void QuietWarning(const char*, ...) {}

int ReportXError(Display* d, XErrorEvent* e) {
    char text[128];
    XGetErrorText(d, e->error_code, text, sizeof text);
    Fl::warning("X error: %s (request %d, resource 0x%lx)", text, e->request_code, e->resourceid);
    return 0;
}

int ReportXConnectionLost(Display*) {
    Fl::fatal("X I/O error");
    return 0;
}

// Opens the display as FLTK's own opening does (locale, modifiers, error handlers), without
// handing it to FLTK yet. False when there is no display.
bool OpenDisplay() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    if (!LoadDisplayLibraries()) return false;
    XSetIOErrorHandler(ReportXConnectionLost);
    XSetErrorHandler(ReportXError);
    pendingDisplay = XOpenDisplay(nullptr);
    if (!pendingDisplay) return false;
    std::setlocale(LC_CTYPE, "");
    XSetLocaleModifiers("");
    // The first text drawn needs fontconfig's configuration (some forty files read and parsed):
    // read it beside the start-up (the book's table is checked meanwhile). Fontconfig sets up
    // its configuration once, whichever thread asks first.
    try {
        std::thread([] { FcInit(); }).detach();
    } catch (const std::exception&) {
        // No thread to spare: the first text drawn reads the configuration itself.
    }
    return true;
}

// FLTK interns these atoms one by one as it takes the display, each a round trip to the X
// server; the last is ours (SkipTaskbar). Asked for together they cost one, and Xlib keeps the
// answers, where FLTK's own calls then find them.
void InternAtomsAtOnce(Display* d) {
    // clang-format off
    static const char* const names[] = {
        "WM_DELETE_WINDOW", "WM_PROTOCOLS", "_MOTIF_WM_HINTS", "TARGETS", "CLIPBOARD",
        "TIMESTAMP", "PRIMARY_TIMESTAMP", "CLIPBOARD_TIMESTAMP", "XdndAware", "XdndSelection",
        "XdndEnter", "XdndTypeList", "XdndPosition", "XdndLeave", "XdndDrop", "XdndStatus",
        "XdndActionCopy", "XdndFinished", "text/uri-list", "text/plain;charset=UTF-8",
        "text/plain;charset=utf-8", "text/plain", "TEXT", "COMPOUND_TEXT", "UTF8_STRING",
        "image/bmp", "image/png", "INCR", "_NET_WM_PID", "_NET_WM_NAME", "_NET_WM_ICON_NAME",
        "_NET_SUPPORTING_WM_CHECK", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN",
        "_NET_WM_FULLSCREEN_MONITORS", "_NET_WORKAREA", "_NET_WM_ICON", "_NET_ACTIVE_WINDOW",
        "_NET_WM_STATE_SKIP_TASKBAR"};
    // clang-format on
    constexpr int count = static_cast<int>(sizeof names / sizeof names[0]);
    Atom atoms[count];
    XInternAtoms(d, const_cast<char**>(names), count, False, atoms);
}

// Gives FLTK the connection, once. While no window takes typed text, the input method asked for
// is one no server answers to: opening it fails at once, as do FLTK's further tries (each time
// the pointer enters a window), and keys arrive as the plain key symbols FLTK reads without one.
// The first window with a text entry asks for the usual input method again; FLTK opens it the
// next time it tries.
void StartFltk(bool inputMethod) {
    static bool usual = false;
    if (inputMethod && !usual) {
        XSetLocaleModifiers("");
        usual = true;
    }
    if (fl_display || !pendingDisplay) return;
    Display* d = pendingDisplay;
    pendingDisplay = nullptr;
    InternAtomsAtOnce(d);
    if (usual) {
        fl_open_display(d);
        return;
    }
    XSetLocaleModifiers("@im=quorvelin-none");
    auto warning = Fl::warning;
    Fl::warning = QuietWarning;  // FLTK's "XOpenIM() failed": the failure asked for
    fl_open_display(d);
    Fl::warning = warning;
}

// Whether a window holds a text entry the user can reach: shown, enabled, at least partly
// inside the window.
bool TakesText(Fl_Group& g, int winW, int winH) {
    for (int i = 0; i < g.children(); ++i) {
        Fl_Widget* w = g.child(i);
        if (!w->visible() || !w->active()) continue;
        bool entry = dynamic_cast<Fl_Input_*>(w) || dynamic_cast<Fl_Text_Editor*>(w);
        bool inside = w->x() < winW && w->y() < winH && w->x() + w->w() > 0 && w->y() + w->h() > 0;
        if (entry && inside) return true;
        if (Fl_Group* sub = w->as_group(); sub && !entry && TakesText(*sub, winW, winH))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Colours and fonts

Fl_Color FlColor(Color c) {
    Color r = ResolveColor(c);
    return fl_rgb_color(RedOf(r), GreenOf(r), BlueOf(r));
}

int FontPixels(const Font& f) {
    return static_cast<int>(std::lround(f.Size * 96.0 / 72.0));
}

Fl_Font FlFont(const Font& f) {
    if (f.Name.empty()) return f.Bold ? FL_HELVETICA_BOLD : FL_HELVETICA;
    static std::map<std::string, Fl_Font> fonts;
    static int next = FL_FREE_FONT;
    // FLTK's X11 font names: the first character is the style (' ' plain, 'B' bold).
    std::string key = std::string(f.Bold ? "B" : " ") + f.Name;
    auto it = fonts.find(key);
    if (it != fonts.end()) return it->second;
    auto* name = new std::string(key);  // FLTK keeps the pointer
    Fl::set_font(static_cast<Fl_Font>(next), name->c_str());
    return fonts[key] = static_cast<Fl_Font>(next++);
}

// Where a control goes among its parent's children: drawn things first (shapes, then labels),
// windows on top, as in the system this imitates.
int Layer(Fl_Widget* w);

void InsertByLayer(Fl_Group* parent, Fl_Widget* w) {
    int index = parent->children();
    for (int i = 0; i < parent->children(); ++i) {
        if (Layer(parent->child(i)) > Layer(w)) {
            index = i;
            break;
        }
    }
    parent->insert(*w, index);
}

// Redraws the part of the window under a rectangle (for drawn, see-through controls).
void DamageUnder(Fl_Widget* w) {
    if (!w) return;
    if (Fl_Window* win = w->window()) win->damage(FL_DAMAGE_ALL, w->x(), w->y(), w->w(), w->h());
}

// Runs a model call from an FLTK callback: exceptions never cross FLTK's C-style dispatch.
template <class F>
void Guarded(F&& f) {
    try {
        f();
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------------------------
// Widgets

class QvWindow : public Fl_Double_Window {
  public:
    QvWindow(Window& model, int w, int h) : Fl_Double_Window(w, h), model_(model) {
        end();
        resizable(nullptr);
        callback(
            [](Fl_Widget*, void* self) {
                // Escape reaches a window's callback in FLTK; here it never closes a window.
                if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
                Guarded([&] { static_cast<QvWindow*>(self)->model_.RequestClose(); });
            },
            this);
    }
    void SetPicture(std::shared_ptr<const platform::Picture> pic) {
        picture_ = std::move(pic);
        image_.reset();
        rgb_.clear();
        if (picture_ && picture_->Width > 0 && picture_->Height > 0) image_ = MakeImage();
        redraw();
    }
    bool inputEnabled = true;

    void draw() override {
        // Only a child asked for a redraw: the background stays, the child redraws itself.
        if (damage() & ~FL_DAMAGE_CHILD) {
            fl_color(FlColor(model_.BackColor()));
            fl_rectf(0, 0, w(), h());
            if (image_) image_->draw(0, 0);
        }
        draw_children();
    }

    int handle(int event) override {
        if (!inputEnabled) {
            switch (event) {
                case FL_PUSH:
                case FL_RELEASE:
                case FL_DRAG:
                case FL_KEYBOARD:
                case FL_SHORTCUT:
                    return 1;
                default:
                    break;
            }
        }
        if (event == FL_KEYBOARD || event == FL_SHORTCUT) {
            int key = Fl::event_key();
            bool done = false;
            if (key == FL_Tab && !(Fl::event_state() & (FL_CTRL | FL_ALT))) {
                Guarded([&] {
                    done = model_.PressKey(Fl::event_state(FL_SHIFT) ? Window::Key::ShiftTab
                                                                     : Window::Key::Tab);
                });
                return 1;
            }
            if (key == FL_Enter || key == FL_KP_Enter) {
                Guarded([&] { done = model_.PressKey(Window::Key::Enter); });
                return 1;
            }
            if (key == FL_Escape) {
                Guarded([&] { done = model_.PressKey(Window::Key::Escape); });
                return 1;  // consumed either way: Escape never closes the window
            }
        }
        return Fl_Double_Window::handle(event);
    }

  private:
    // An opaque picture (every alpha 255, as a decoded JPEG, BMP or RGB PNG is) goes to FLTK
    // without its alpha: FLTK then copies it as it is, where with an alpha channel it would
    // premultiply it and blend it over the window each time it draws.
    std::unique_ptr<Fl_RGB_Image> MakeImage() {
        const platform::Picture& p = *picture_;
        const size_t pixels = static_cast<size_t>(p.Width) * static_cast<size_t>(p.Height);
        if (p.Rgba.size() < pixels * 4) return nullptr;
        for (size_t i = 0; i < pixels; ++i)
            if (p.Rgba[i * 4 + 3] != 255)
                return std::make_unique<Fl_RGB_Image>(p.Rgba.data(), p.Width, p.Height, 4);
        rgb_.resize(pixels * 3);
        for (size_t i = 0; i < pixels; ++i) {
            rgb_[i * 3] = p.Rgba[i * 4];
            rgb_[i * 3 + 1] = p.Rgba[i * 4 + 1];
            rgb_[i * 3 + 2] = p.Rgba[i * 4 + 2];
        }
        return std::make_unique<Fl_RGB_Image>(rgb_.data(), p.Width, p.Height, 3);
    }

    Window& model_;
    std::shared_ptr<const platform::Picture> picture_;
    std::vector<unsigned char> rgb_;  // the opaque picture's pixels, 3 bytes each
    std::unique_ptr<Fl_RGB_Image> image_;
};

// Tells the model when the user moves the focus to a widget.
template <class Base>
class Focusing : public Base {
  public:
    template <class... A>
    explicit Focusing(Control& c, A... a) : Base(a...), control_(c) {}
    int handle(int event) override {
        int r = Base::handle(event);
        if (event == FL_FOCUS && r) Guarded([&] { control_.SetFocus(); });
        return r;
    }

  private:
    Control& control_;
};

// A multi-line text box. Its buffer joins it once FLTK has the display: joining measures the
// font, which would otherwise have FLTK open a display connection of its own (and the font
// measured would be FLTK's default, not the box's).
class QvEditor : public Focusing<Fl_Text_Editor> {
  public:
    QvEditor(Control& c, Fl_Text_Buffer& text)
        : Focusing<Fl_Text_Editor>(c, 0, 0, 1, 1), text_(text) {
        if (fl_display) JoinBuffer();
    }
    void JoinBuffer() {
        if (!buffer()) buffer(&text_);
    }

  private:
    Fl_Text_Buffer& text_;
};

// Joins the buffers of a window's multi-line text boxes (see QvEditor).
void JoinBuffers(Fl_Group& g) {
    for (int i = 0; i < g.children(); ++i) {
        if (auto* e = dynamic_cast<QvEditor*>(g.child(i)))
            e->JoinBuffer();
        else if (Fl_Group* sub = g.child(i)->as_group())
            JoinBuffers(*sub);
    }
}

class QvLabel : public Fl_Widget {
  public:
    explicit QvLabel(Label& m) : Fl_Widget(0, 0, 1, 1), model_(m), text_(m.Caption()) {}
    void SetText(const std::string& text) { text_ = text; }
    const std::string& Text() const { return text_; }
    void draw() override {
        fl_push_clip(x(), y(), w(), h());
        if (!model_.Transparent()) {
            fl_color(FlColor(model_.BackColor()));
            fl_rectf(x(), y(), w(), h());
        }
        fl_font(FlFont(model_.GetFont()), FontPixels(model_.GetFont()));
        fl_color(FlColor(model_.ForeColor()));
        Fl_Align align = FL_ALIGN_INSIDE | FL_ALIGN_TOP | FL_ALIGN_WRAP;
        if (model_.GetAlignment() == Alignment::Left) align |= FL_ALIGN_LEFT;
        if (model_.GetAlignment() == Alignment::Right) align |= FL_ALIGN_RIGHT;
        // No symbols ("@...") and no "&" underlining: a label shows its text as it is.
        fl_draw(text_.c_str(), x(), y(), w(), h(), align, nullptr, 0);
        fl_pop_clip();
    }

  private:
    Label& model_;
    std::string text_;  // UTF-8
};

class QvShape : public Fl_Widget {
  public:
    explicit QvShape(Shape& m) : Fl_Widget(0, 0, 1, 1), model_(m) {}
    void draw() override {
        if (w() <= 0 || h() <= 0) return;
        if (model_.Opaque()) {
            fl_color(FlColor(model_.BackColor()));
            fl_rectf(x(), y(), w(), h());
        }
        fl_color(FlColor(model_.BorderColor()));
        fl_rect(x(), y(), w(), h());
    }

  private:
    Shape& model_;
};

class QvPictureBox : public Fl_Group {
  public:
    explicit QvPictureBox(PictureBox& m) : Fl_Group(0, 0, 1, 1), model_(m) {
        end();
        resizable(nullptr);
    }
    void draw() override {
        int b = model_.BorderPixels();
        if (!(damage() & ~FL_DAMAGE_CHILD)) {
            fl_push_clip(x() + b, y() + b, w() - 2 * b, h() - 2 * b);
            draw_children();
            fl_pop_clip();
            return;
        }
        fl_color(FlColor(model_.BackColor()));
        fl_rectf(x() + b, y() + b, w() - 2 * b, h() - 2 * b);
        if (b == 2) {
            // The sunken client edge: grey and dark grey above and left, white and light below.
            fl_color(fl_rgb_color(128, 128, 128));
            fl_xyline(x(), y(), x() + w() - 2);
            fl_yxline(x(), y(), y() + h() - 2);
            fl_color(fl_rgb_color(64, 64, 64));
            fl_xyline(x() + 1, y() + 1, x() + w() - 3);
            fl_yxline(x() + 1, y() + 1, y() + h() - 3);
            fl_color(fl_rgb_color(255, 255, 255));
            fl_xyline(x(), y() + h() - 1, x() + w() - 1);
            fl_yxline(x() + w() - 1, y(), y() + h() - 1);
            fl_color(fl_rgb_color(212, 208, 200));
            fl_xyline(x() + 1, y() + h() - 2, x() + w() - 2);
            fl_yxline(x() + w() - 2, y() + 1, y() + h() - 2);
        }
        fl_push_clip(x() + b, y() + b, w() - 2 * b, h() - 2 * b);
        draw_children();
        fl_pop_clip();
    }
    int handle(int event) override {
        // Keyboard navigation is the window's (tab order), not the group's.
        if (event == FL_KEYBOARD) {
            int k = Fl::event_key();
            if (k == FL_Tab || k == FL_Left || k == FL_Right || k == FL_Up || k == FL_Down)
                return 0;
        }
        return Fl_Group::handle(event);
    }

  private:
    PictureBox& model_;
};

int Layer(Fl_Widget* w) {
    if (dynamic_cast<QvShape*>(w)) return 0;
    if (dynamic_cast<QvLabel*>(w)) return 1;
    return 2;
}

// ---------------------------------------------------------------------------------------------
// Window titles. A shown window's title is four X properties, each answered by an event; the
// progress window retitles itself for every entry it writes. So a shown window's new title is
// FLTK's at once and the X server's once per frame (SendTitles), before events are read.

std::vector<Fl_Window*>& StaleTitles() {
    static std::vector<Fl_Window*> windows;
    return windows;
}

void SendTitles() {
    // Fl_Window::label with the title it already holds: no copy, only the X properties.
    for (Fl_Window* w : StaleTitles()) w->label(w->label(), w->iconlabel());
    StaleTitles().clear();
}

void ForgetTitle(Fl_Window* w) {
    auto& stale = StaleTitles();
    stale.erase(std::remove(stale.begin(), stale.end(), w), stale.end());
}

// ---------------------------------------------------------------------------------------------
// Peers

class FlWindowPeer : public WindowPeer {
  public:
    explicit FlWindowPeer(Window& m)
        : model_(m),
          win_(new QvWindow(m, std::max(1, m.ScaleWidthPixels()),
                            std::max(1, m.ScaleHeightPixels()))),
          handle_(NewHandle()) {
        Update(Prop::All);
    }
    ~FlWindowPeer() override {
        ForgetTitle(win_);
        win_->hide();
        Fl::delete_widget(win_);
    }
    QvWindow* FlWin() const { return win_; }

    void Update(Prop p) override {
        if (p == Prop::All || p == Prop::Caption) SetTitle(model_.Caption());
        if (p == Prop::All || p == Prop::Geometry) {
            int w = std::max(1, model_.ScaleWidthPixels()),
                h = std::max(1, model_.ScaleHeightPixels());
            win_->size(w, h);
            win_->size_range(w, h, w, h);  // not resizable
        }
        if (p == Prop::All) {
            if (model_.GetBorderStyle() == BorderStyle::None)
                win_->clear_border();
            else
                win_->border(1);
        }
        if (p == Prop::All || p == Prop::Picture) {
            win_->SetPicture(model_.Picture() ? std::shared_ptr<const platform::Picture>(
                                                    std::shared_ptr<void>(), model_.Picture())
                                              : nullptr);
            SetIcon();
        }
        if (p == Prop::Colors) win_->redraw();
    }

    void SetShown(bool shown, bool centre) override {
        if (!shown) {
            win_->hide();
            return;
        }
        StartFltk(TakesText(*win_, win_->w(), win_->h()));
        JoinBuffers(*win_);
        if (centre) {
            int X, Y, W, H;
            Fl::screen_work_area(X, Y, W, H, 0);
            win_->position(X + (W - win_->w()) / 2, Y + (H - win_->h()) / 2);
        }
        win_->show();
        if (!model_.ShowInTaskbar()) SkipTaskbar();
    }
    Handle NativeHandle() const override { return handle_; }
    void SetInputEnabled(bool enabled) override { win_->inputEnabled = enabled; }
    std::string NativeCaption() const override { return FromFl(win_->label()); }
    void NativeClientSize(int& w, int& h) const override {
        w = win_->w();
        h = win_->h();
    }

  private:
    void SetTitle(const std::string& title) {
        if (!win_->shown()) {
            win_->copy_label(title.c_str());
            return;
        }
        win_->Fl_Widget::copy_label(title.c_str());  // FLTK's copy only: SendTitles tells X
        if (std::find(StaleTitles().begin(), StaleTitles().end(), win_) == StaleTitles().end())
            StaleTitles().push_back(win_);
    }
    void SetIcon() {
        icons_.clear();
        const Icon* icon = model_.GetIcon();
        if (!icon) return;
        std::vector<const Fl_RGB_Image*> list;
        for (const platform::Picture& p : icon->Images) {
            icons_.push_back(std::make_unique<Fl_RGB_Image>(p.Rgba.data(), p.Width, p.Height, 4));
            list.push_back(icons_.back().get());
        }
        if (!list.empty()) win_->icons(list.data(), static_cast<int>(list.size()));
    }
    // EWMH: ask the window manager to leave the window out of the task bar.
    void SkipTaskbar() {
        Window_ xid = fl_xid(win_);
        if (!xid) return;
        Atom state = XInternAtom(fl_display, "_NET_WM_STATE", False);
        Atom skip = XInternAtom(fl_display, "_NET_WM_STATE_SKIP_TASKBAR", False);
        XChangeProperty(fl_display, xid, state, XA_ATOM, 32, PropModeAppend,
                        reinterpret_cast<unsigned char*>(&skip), 1);
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = xid;
        e.xclient.message_type = state;
        e.xclient.format = 32;
        e.xclient.data.l[0] = 1;  // add
        e.xclient.data.l[1] = static_cast<long>(skip);
        e.xclient.data.l[3] = 1;
        XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &e);
    }
    using Window_ = ::Window;

    Window& model_;
    QvWindow* win_;
    Handle handle_;
    std::vector<std::unique_ptr<Fl_RGB_Image>> icons_;
};

class FlControlPeer : public ControlPeer {
  public:
    explicit FlControlPeer(Control& c) : c_(c) { Build(); }
    ~FlControlPeer() override {
        if (!w_) return;
        DamageUnder(w_);
        if (Fl_Group* g = w_->parent()) g->remove(w_);
        Fl::delete_widget(w_);
    }

    void Update(Prop p) override {
        if (p == Prop::All) {
            Rebuild();
            return;
        }
        switch (p) {
            case Prop::Geometry:
                Place();
                break;
            case Prop::Visible:
                if (c_.Visible())
                    w_->show();
                else
                    w_->hide();
                DamageUnder(w_);
                break;
            case Prop::Enabled:
                if (c_.Enabled())
                    w_->activate();
                else
                    w_->deactivate();
                break;
            case Prop::Text:
                PushText();
                break;
            case Prop::Caption:
                if (c_.Kind() == ControlKind::Button)
                    w_->copy_label(static_cast<Button&>(c_).Caption().c_str());
                if (c_.Kind() == ControlKind::CheckBox)
                    w_->copy_label(static_cast<CheckBox&>(c_).Caption().c_str());
                if (auto* l = dynamic_cast<QvLabel*>(w_))
                    l->SetText(static_cast<Label&>(c_).Caption());
                DamageUnder(w_);
                break;
            case Prop::Items:
                PushItems();
                break;
            case Prop::Value:
                PushValue();
                break;
            default:
                ApplyLook();
                DamageUnder(w_);
                break;
        }
    }

    void SetFocus() override {
        if (w_ && Fl::focus() != w_ && w_->visible_r()) w_->take_focus();
    }
    std::string NativeText() const override {
        if (auto* l = dynamic_cast<QvLabel*>(w_)) return l->Text();
        if (buffer_) {
            char* t = buffer_->text();
            std::string s = FromFl(t);
            std::free(t);
            return s;
        }
        if (auto* in = dynamic_cast<Fl_Input*>(w_)) return FromFl(in->value());
        if (c_.Kind() == ControlKind::Button || c_.Kind() == ControlKind::CheckBox)
            return FromFl(w_->label());
        return "";
    }
    // FLTK's secret input shows a bullet (U+2022, 0x95 in Windows-1252) for each character.
    char NativeMask() const override {
        auto* in = dynamic_cast<Fl_Input*>(w_);
        return in && in->input_type() == FL_SECRET_INPUT ? '\x95' : 0;
    }

  private:
    Fl_Group* ParentGroup() {
        if (PictureBox* box = c_.Container())
            if (auto* peer = static_cast<FlControlPeer*>(box->Peer()))
                return static_cast<Fl_Group*>(peer->w_);
        return static_cast<FlWindowPeer*>(c_.Parent().Peer())->FlWin();
    }

    void Build() {
        switch (c_.Kind()) {
            case ControlKind::Label:
                w_ = new QvLabel(static_cast<Label&>(c_));
                break;
            case ControlKind::Shape:
                w_ = new QvShape(static_cast<Shape&>(c_));
                break;
            case ControlKind::PictureBox:
                w_ = new QvPictureBox(static_cast<PictureBox&>(c_));
                break;
            case ControlKind::Button: {
                auto* b = new Focusing<Fl_Button>(c_, 0, 0, 1, 1);
                b->copy_label(static_cast<Button&>(c_).Caption().c_str());
                b->callback(
                    [](Fl_Widget*, void* p) {
                        auto& button = static_cast<Button&>(static_cast<FlControlPeer*>(p)->c_);
                        Guarded([&] {
                            button.SetFocus();
                            button.Click();
                        });
                    },
                    this);
                w_ = b;
                break;
            }
            case ControlKind::TextBox:
                BuildText();
                break;
            case ControlKind::ListBox: {
                auto* b = new Focusing<Fl_Hold_Browser>(c_, 0, 0, 1, 1);
                b->has_scrollbar(Fl_Browser_::BOTH);
                // A selection by the user (FLTK's lines count from 1).
                b->callback(
                    [](Fl_Widget* w, void* p) {
                        auto* self = static_cast<FlControlPeer*>(p);
                        if (self->pushing_) return;
                        int line = static_cast<Fl_Hold_Browser*>(w)->value();
                        Guarded(
                            [&] { static_cast<ListBoxControl&>(self->c_).SetListIndex(line - 1); });
                    },
                    this);
                w_ = b;
                break;
            }
            case ControlKind::CheckBox: {
                auto* b = new Focusing<Fl_Check_Button>(c_, 0, 0, 1, 1);
                b->copy_label(static_cast<CheckBox&>(c_).Caption().c_str());
                b->callback(
                    [](Fl_Widget* w, void* p) {
                        auto* self = static_cast<FlControlPeer*>(p);
                        if (self->pushing_) return;
                        bool on = static_cast<Fl_Check_Button*>(w)->value() != 0;
                        Guarded([&] {
                            self->c_.SetFocus();
                            static_cast<CheckBox&>(self->c_).SetValue(on);
                        });
                    },
                    this);
                w_ = b;
                break;
            }
        }
        InsertByLayer(ParentGroup(), w_);
        Place();
        ApplyLook();
        if (!c_.Visible()) w_->hide();
        if (!c_.Enabled()) w_->deactivate();
        PushText();
        PushItems();
        PushValue();
    }

    void BuildText() {
        auto& t = static_cast<TextBox&>(c_);
        if (t.MultiLine()) {
            buffer_ = std::make_unique<Fl_Text_Buffer>();
            auto* e = new QvEditor(c_, *buffer_);
            buffer_->add_modify_callback(
                [](int, int, int, int, const char*, void* p) {
                    auto* self = static_cast<FlControlPeer*>(p);
                    if (self->pushing_) return;
                    char* text = self->buffer_->text();
                    std::string typed = FromFl(text);
                    std::free(text);
                    Guarded([&] { static_cast<TextBox&>(self->c_).SetText(typed); });
                },
                this);
            if (t.GetScrollBars() == ScrollBars::None || t.GetScrollBars() == ScrollBars::Vertical)
                e->wrap_mode(Fl_Text_Display::WRAP_AT_BOUNDS, 0);
            e->scrollbar_align(t.GetScrollBars() == ScrollBars::None ? 0 : FL_ALIGN_BOTTOM_RIGHT);
            w_ = e;
            return;
        }
        Fl_Input* in = t.PasswordChar()
                           ? static_cast<Fl_Input*>(new Focusing<Fl_Secret_Input>(c_, 0, 0, 1, 1))
                           : static_cast<Fl_Input*>(new Focusing<Fl_Input>(c_, 0, 0, 1, 1));
        in->when(FL_WHEN_CHANGED);
        in->callback(
            [](Fl_Widget* w, void* p) {
                auto* self = static_cast<FlControlPeer*>(p);
                if (self->pushing_) return;
                std::string typed = FromFl(static_cast<Fl_Input*>(w)->value());
                Guarded([&] { static_cast<TextBox&>(self->c_).SetText(typed); });
            },
            this);
        w_ = in;
    }

    void Rebuild() {
        Fl_Group* parent = w_->parent();
        int index = parent ? parent->find(w_) : 0;
        std::vector<Fl_Widget*> kids;
        if (auto* g = dynamic_cast<QvPictureBox*>(w_)) {
            while (g->children()) {
                kids.push_back(g->child(0));
                g->remove(0);
            }
        }
        DamageUnder(w_);
        if (parent) parent->remove(w_);
        Fl::delete_widget(w_);
        w_ = nullptr;
        buffer_.reset();
        Build();
        if (parent) {
            parent->remove(w_);
            parent->insert(*w_, index);
        }
        if (auto* g = dynamic_cast<QvPictureBox*>(w_))
            for (Fl_Widget* k : kids) g->add(k);
    }

    void Place() {
        DamageUnder(w_);
        w_->resize(c_.PixelLeft(), c_.PixelTop(), c_.PixelWidth(), c_.PixelHeight());
        DamageUnder(w_);
    }

    void ApplyLook() {
        const Font* font = nullptr;
        switch (c_.Kind()) {
            case ControlKind::Button:
                font = &static_cast<Button&>(c_).GetFont();
                break;
            case ControlKind::TextBox:
                font = &static_cast<TextBox&>(c_).GetFont();
                break;
            case ControlKind::CheckBox:
                font = &static_cast<CheckBox&>(c_).GetFont();
                break;
            default:
                break;
        }
        if (!font) return;
        if (c_.Kind() == ControlKind::TextBox && static_cast<TextBox&>(c_).MultiLine()) {
            auto* e = static_cast<Fl_Text_Editor*>(w_);
            e->textfont(FlFont(*font));
            e->textsize(FontPixels(*font));
        } else if (c_.Kind() == ControlKind::TextBox) {
            auto* in = static_cast<Fl_Input*>(w_);
            in->textfont(FlFont(*font));
            in->textsize(FontPixels(*font));
        } else {
            w_->labelfont(FlFont(*font));
            w_->labelsize(FontPixels(*font));
        }
    }

    void PushText() {
        if (c_.Kind() != ControlKind::TextBox) return;
        auto& t = static_cast<TextBox&>(c_);
        std::string utf8 = t.Text();
        pushing_ = true;
        if (buffer_) {
            char* cur = buffer_->text();
            if (utf8 != cur) buffer_->text(utf8.c_str());
            std::free(cur);
        } else {
            auto* in = static_cast<Fl_Input*>(w_);
            if (utf8 != in->value()) in->value(utf8.c_str());
        }
        pushing_ = false;
    }

    void PushItems() {
        if (c_.Kind() != ControlKind::ListBox) return;
        auto& l = static_cast<ListBoxControl&>(c_);
        auto* b = static_cast<Fl_Hold_Browser*>(w_);
        int n = l.ListCount();
        if (b->size() > n) b->clear();
        for (int i = b->size(); i < n; ++i) b->add(l.List(i).c_str());
        PushValue();
    }

    // A check box's state, a list box's selected line.
    void PushValue() {
        pushing_ = true;
        if (c_.Kind() == ControlKind::CheckBox) {
            static_cast<Fl_Check_Button*>(w_)->value(static_cast<CheckBox&>(c_).Value() ? 1 : 0);
        } else if (c_.Kind() == ControlKind::ListBox) {
            auto* b = static_cast<Fl_Hold_Browser*>(w_);
            int index = static_cast<ListBoxControl&>(c_).ListIndex();
            if (index >= 0 && index < b->size()) {
                b->value(index + 1);
                b->make_visible(index + 1);
            } else {
                b->deselect();
            }
        }
        pushing_ = false;
    }

    Control& c_;
    Fl_Widget* w_ = nullptr;
    std::unique_ptr<Fl_Text_Buffer> buffer_;
    bool pushing_ = false;
};

// ---------------------------------------------------------------------------------------------
// The message box: a small modal window of our own, so title, icon and buttons are exactly the
// requested ones. Enter and Escape dismiss it, as a system message box does.

class MessageBox : public Fl_Double_Window {
  public:
    MessageBox(const std::string& text, int flags, const std::string& title)
        : Fl_Double_Window(360, 130), flags_(flags) {
        copy_label(title.c_str());
        text_ = text;
        int icon = flags & kIconMask;
        int textLeft = icon ? 64 : 16;
        fl_font(FL_HELVETICA, 12);
        int tw = 320 - textLeft, th = 0;
        fl_measure(text_.c_str(), tw, th, 0);
        int width = std::max(240, std::min(560, textLeft + tw + 24));
        int height = std::max(icon ? 56 : 24, th + 24) + 56;
        size(width, height);
        auto* msg = new Fl_Box(textLeft, 16, width - textLeft - 16, height - 72);
        msg->label(text_.c_str());
        msg->labelsize(12);
        msg->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_WRAP);
        int buttons = flags & kButtonsMask;
        std::vector<std::pair<const char*, int>> list;
        if (buttons == vbOKCancel)
            list = {{"OK", vbOK}, {"Cancel", vbCancel}};
        else if (buttons == vbYesNo)
            list = {{"&Yes", vbYes}, {"&No", vbNo}};
        else
            list = {{"OK", vbOK}};
        int bw = 80, gap = 8;
        int x = (width - static_cast<int>(list.size()) * (bw + gap) + gap) / 2;
        for (auto& b : list) {
            auto* button = new Fl_Button(x, height - 40, bw, 26, b.first);
            add(button);  // owned by the box, deleted with it (already its child: stays last)
            button->user_data(reinterpret_cast<void*>(static_cast<intptr_t>(b.second)));
            button->callback([](Fl_Widget* w, void*) {
                auto* box = static_cast<MessageBox*>(w->window());
                box->answer_ = static_cast<int>(reinterpret_cast<intptr_t>(w->user_data()));
                box->hide();
            });
            if (!first_) first_ = button;
            x += bw + gap;
        }
        answer_ = list.back().second;  // closing the box: the last button (OK / Cancel / No)
        end();
        set_modal();
    }
    void draw() override {
        Fl_Double_Window::draw();
        int icon = flags_ & kIconMask;
        if (!icon) return;
        Fl_Color fill = icon == vbCritical      ? fl_rgb_color(200, 30, 30)
                        : icon == vbExclamation ? fl_rgb_color(230, 180, 0)
                                                : fl_rgb_color(30, 80, 200);
        fl_color(fill);
        fl_pie(16, 16, 32, 32, 0, 360);
        fl_color(FL_WHITE);
        fl_font(FL_HELVETICA_BOLD, 20);
        const char* mark = icon == vbCritical      ? "X"
                           : icon == vbQuestion    ? "?"
                           : icon == vbExclamation ? "!"
                                                   : "i";
        fl_draw(mark, 16, 16, 32, 32, FL_ALIGN_CENTER, nullptr, 0);
    }
    int handle(int event) override {
        if (event == FL_KEYBOARD || event == FL_SHORTCUT) {
            int k = Fl::event_key();
            if (k == FL_Enter || k == FL_KP_Enter) {
                if (Fl_Widget* f = Fl::focus(); f && f->window() == this && f != this)
                    f->do_callback();
                else if (first_)
                    first_->do_callback();
                return 1;
            }
            if (k == FL_Escape && (flags_ & kButtonsMask) == vbOKOnly) {
                answer_ = vbOK;
                hide();
                return 1;
            }
        }
        return Fl_Double_Window::handle(event);
    }
    int Run() {
        int X, Y, W, H;
        Fl::screen_work_area(X, Y, W, H, 0);
        position(X + (W - w()) / 2, Y + (H - h()) / 2);
        show();
        if (first_) first_->take_focus();
        while (shown()) Fl::wait();
        return answer_;
    }

  private:
    int flags_;
    std::string text_;
    Fl_Button* first_ = nullptr;
    int answer_ = vbOK;
};

// ---------------------------------------------------------------------------------------------

class FltkBackend : public Backend {
  public:
    FltkBackend() {
        Color face = ClassicSysColor(15);
        Fl::background(RedOf(face), GreenOf(face), BlueOf(face));
        Fl::visible_focus(1);
    }
    BackendKind Kind() const override { return BackendKind::Fltk; }
    std::unique_ptr<WindowPeer> MakeWindowPeer(Window& w) override {
        return std::make_unique<FlWindowPeer>(w);
    }
    std::unique_ptr<ControlPeer> MakeControlPeer(Control& c) override {
        return std::make_unique<FlControlPeer>(c);
    }
    void DoEvents() override {
        // At most one pass per display frame: a yield after every small file costs nothing.
        auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::milliseconds(16)) return;
        last_ = now;
        SendTitles();
        Fl::check();
    }
    bool WaitEvents() override {
        SendTitles();
        Fl::wait(0.25);
        last_ = std::chrono::steady_clock::now();
        return true;
    }
    int MsgBox(const std::string& text, int flags, const std::string& title, Window*) override {
        StartFltk(false);  // before the box measures its text
        SendTitles();
        MessageBox box(text, flags, title);
        return box.Run();
    }
    std::string PickFolder(const std::string& title, Window*) override {
        StartFltk(true);  // the chooser has a file name entry
        SendTitles();
        Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_DIRECTORY);
        chooser.title(title.c_str());
        if (chooser.show() != 0 || !chooser.filename()) return "";
        return FromFl(chooser.filename());
    }
    std::string PickSaveFile(const std::string& title, const std::string& initialPath,
                             Window*) override {
        StartFltk(true);
        SendTitles();
        Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_SAVE_FILE);
        chooser.title(title.c_str());
        chooser.options(Fl_Native_File_Chooser::SAVEAS_CONFIRM);
        const std::string& initial = initialPath;
        size_t slash = initial.rfind('/');
        std::string folder = slash == std::string::npos ? "" : initial.substr(0, slash);
        std::string name = slash == std::string::npos ? initial : initial.substr(slash + 1);
        if (!folder.empty()) chooser.directory(folder.c_str());
        if (!name.empty()) chooser.preset_file(name.c_str());
        if (chooser.show() != 0 || !chooser.filename()) return "";
        return FromFl(chooser.filename());
    }
    Color SystemColor(int index) override { return ClassicSysColor(index); }

  private:
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace

BackendKind NativeKind() {
    return BackendKind::Fltk;
}

std::unique_ptr<Backend> MakeNativeBackend() {
    // FLTK ends the process when the display cannot be opened, so we open it ourselves.
    if (!OpenDisplay()) return nullptr;
    return std::make_unique<FltkBackend>();
}

}  // namespace ui::detail
