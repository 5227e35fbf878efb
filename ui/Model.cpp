// The portable model of windows and controls: properties, load/unload, focus and keys. Backends
// only mirror it (ui/Backend.h).
#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "ui/Backend.h"
#include "ui/Runtime.h"
#include "ui/Ui.h"

namespace ui {

// Multiplies the absolute value in 64 bits so twips * ppi cannot overflow int, then restores the
// sign. At 96 ppi: 7 twips gives (672 + 720) / 1440 = 0, 8 twips gives (768 + 720) / 1440 = 1, and
// -8 twips gives -1.
int TwipsToPixels(int twips, int pixelsPerInch) {
    // Nearest pixel, halves away from zero: pixels = twips * ppi / 1440.
    long long scaled = static_cast<long long>(twips < 0 ? -twips : twips) * pixelsPerInch;
    int pixels = static_cast<int>((scaled + kTwipsPerInch / 2) / kTwipsPerInch);
    return twips < 0 ? -pixels : pixels;
}

int TwipsToPixels(int twips) {
    // Always converts at kDefaultPixelsPerInch, whatever a window's display scaling is.
    return TwipsToPixels(twips, kDefaultPixelsPerInch);
}

// ---------------------------------------------------------------------------------------------
// Control

Control::Control(ControlKind kind, Window& window, PictureBox* container, std::string name,
                 int left, int top, int width, int height)
    : kind_(kind),
      window_(&window),
      container_(container),
      name_(std::move(name)),
      left_(left),
      top_(top),
      width_(width),
      height_(height) {}

Control::~Control() = default;

// The one path by which a control's model changes reach the backend; before Load or after Unload
// there is no peer, and the change stays in the model only.
void Control::Changed(Prop p) {
    if (peer_) peer_->Update(p);
}

void Control::SetLeft(int v) {
    // Each single-coordinate setter goes through Move, so it shares Move's no-change check and the
    // update of a picture box's children.
    Move(v, top_, width_, height_);
}
void Control::SetTop(int v) {
    Move(left_, v, width_, height_);
}
void Control::SetWidth(int v) {
    Move(left_, top_, v, height_);
}
void Control::SetHeight(int v) {
    Move(left_, top_, width_, v);
}

void Control::Move(int left, int top, int width, int height) {
    // The early return compares the raw arguments, so width -5 with width_ already 0 still
    // notifies. Width and height are clamped at 0, while left and top may be negative.
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    left_ = left;
    top_ = top;
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    Changed(Prop::Geometry);
    // Children of a picture box move with it.
    if (kind_ == ControlKind::PictureBox) {
        // Children only need a Geometry notification: their own coordinates are relative to the
        // box, so none of their values change.
        for (auto& c : window_->Controls())
            if (c->Container() == this) c->Changed(Prop::Geometry);
    }
}

int Control::PixelLeft() const {
    // Top-level controls store twips and are converted at the window's ppi. Children of a picture
    // box store pixels inside its border: for a box at 1440 twips, 96 ppi and a BorderPixels of 2,
    // a child with left 10 lands at 96 + 2 + 10 = 108.
    if (!container_) return TwipsToPixels(left_, window_->PixelsPerInch());
    return container_->PixelLeft() + container_->BorderPixels() + left_;
}
int Control::PixelTop() const {
    if (!container_) return TwipsToPixels(top_, window_->PixelsPerInch());
    return container_->PixelTop() + container_->BorderPixels() + top_;
}
int Control::PixelWidth() const {
    // Size follows the same rule: twips at top level, plain pixels inside a picture box.
    return container_ ? width_ : TwipsToPixels(width_, window_->PixelsPerInch());
}
int Control::PixelHeight() const {
    return container_ ? height_ : TwipsToPixels(height_, window_->PixelsPerInch());
}

void Control::SetVisible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    // Hiding the focused control clears the window's focus before the peer hears of it; no other
    // control is given the focus automatically.
    if (!v && window_->ActiveControl() == this) window_->SetActive(nullptr);
    Changed(Prop::Visible);
}

void Control::SetEnabled(bool v) {
    if (v == enabled_) return;
    enabled_ = v;
    // Disabling the focused control clears focus in the same way as hiding it.
    if (!v && window_->ActiveControl() == this) window_->SetActive(nullptr);
    Changed(Prop::Enabled);
}

bool Control::Focusable() const {
    // Labels, picture boxes and shapes never take the focus, so SetFocus and TabOrder skip them.
    return kind_ == ControlKind::TextBox || kind_ == ControlKind::Button ||
           kind_ == ControlKind::ListBox || kind_ == ControlKind::CheckBox;
}

void Control::SetFocus() {
    // Returns silently when the control cannot take the focus; otherwise SetActive moves the model
    // focus and then tells the peer.
    if (!Focusable() || !visible_ || !enabled_) return;
    // A control inside a hidden picture box cannot take the focus either.
    for (PictureBox* p = container_; p; p = p->Container())
        if (!p->Visible()) return;
    window_->SetActive(this);
}

bool Control::HasFocus() const {
    return window_->ActiveControl() == this;
}

// ---------------------------------------------------------------------------------------------
// Label, TextBox, Button

void Label::SetCaption(const std::string& text) {
    // Setting an equal text returns before notifying, so onChange_ fires only on a real change.
    if (text == caption_) return;
    caption_ = text;
    Changed(Prop::Caption);
    if (onChange_) onChange_();
}
void Label::SetFont(const Font& f) {
    font_ = f;
    Changed(Prop::Font);
}
void Label::SetForeColor(Color c) {
    foreColor_ = c;
    Changed(Prop::Colors);
}
void Label::SetBackColor(Color c) {
    backColor_ = c;
    Changed(Prop::Colors);
}
void Label::SetTransparent(bool t) {
    transparent_ = t;
    Changed(Prop::Colors);
}
void Label::SetAlignment(Alignment a) {
    alignment_ = a;
    // Alignment is reported as a Caption change, so the peer lays out the text again.
    Changed(Prop::Caption);
}

void TextBox::SetText(const std::string& text) {
    // Peers call SetText when the user types, so the same guard and onChange_ serve edits by the
    // user and by the program.
    if (text == text_) return;
    text_ = text;
    Changed(Prop::Text);
    if (onChange_) onChange_();
}
void TextBox::SetPasswordChar(char c) {
    passwordChar_ = c;
    // These settings reshape the control, so the peer is sent Prop::All instead of a single
    // property.
    Changed(Prop::All);
}
void TextBox::SetMultiLine(bool m) {
    multiLine_ = m;
    Changed(Prop::All);
}
void TextBox::SetScrollBars(ScrollBars s) {
    scrollBars_ = s;
    Changed(Prop::All);
}
void TextBox::SetFont(const Font& f) {
    font_ = f;
    Changed(Prop::Font);
}

void Button::SetCaption(const std::string& text) {
    // There is no equality check here: setting the same caption still notifies the peer.
    caption_ = text;
    Changed(Prop::Caption);
}
void Button::SetFont(const Font& f) {
    font_ = f;
    Changed(Prop::Font);
}

char AccessKeyOf(const std::string& caption) {
    // Returns the upper-cased character after the first single '&', skipping '&&' pairs. "Save &&
    // &Quit" gives 'Q'; "Quit&" gives 0, since a trailing '&' has no character after it.
    for (size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (caption[i + 1] == '&') {
            ++i;  // "&&" is a literal ampersand
            continue;
        }
        return static_cast<char>(std::toupper(static_cast<unsigned char>(caption[i + 1])));
    }
    return 0;
}

char Button::AccessKey() const {
    return AccessKeyOf(caption_);
}

void Button::Click() {
    // Only runs the handler; callers such as PressKey and PressAccessKey make their own visibility
    // and enabled checks.
    if (onClick_) onClick_();
}

// ---------------------------------------------------------------------------------------------
// PictureBox, Shape

void PictureBox::SetBackColor(Color c) {
    backColor_ = c;
    Changed(Prop::Colors);
}
void PictureBox::SetForeColor(Color c) {
    foreColor_ = c;
    Changed(Prop::Colors);
}
void PictureBox::SetFillColor(Color c) {
    fillColor_ = c;
    Changed(Prop::Colors);
}
void PictureBox::SetBordered(bool b) {
    bordered_ = b;
    Changed(Prop::All);
    // The border changes the inner area the children are placed in, so each child's peer is told
    // to recompute its geometry.
    for (auto& c : Parent().Controls())
        if (c->Container() == this) c->Peer() ? c->Peer()->Update(Prop::Geometry) : void();
}
int PictureBox::ScaleWidth() const {
    // The inner size in pixels excludes the border on both sides and is never negative.
    return std::max(0, PixelWidth() - 2 * BorderPixels());
}
int PictureBox::ScaleHeight() const {
    return std::max(0, PixelHeight() - 2 * BorderPixels());
}

void Shape::SetBackColor(Color c) {
    backColor_ = c;
    Changed(Prop::Colors);
}
void Shape::SetOpaque(bool o) {
    opaque_ = o;
    Changed(Prop::Colors);
}
void Shape::SetBorderColor(Color c) {
    borderColor_ = c;
    Changed(Prop::Colors);
}
void Shape::SetFillColor(Color c) {
    fillColor_ = c;
    Changed(Prop::Colors);
}

// ---------------------------------------------------------------------------------------------
// Window

Window::Window(std::string name) : name_(std::move(name)) {}

Window::~Window() {
    // Destroy the real windows, without asking anybody.
    if (loaded_) {
        // Peers are released in reverse creation order, so children go before the picture boxes
        // that hold them and the window goes last; no Unload handler runs.
        for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) (*it)->peer_.reset();
        peer_.reset();
        detail::ForgetWindow(this);
    }
}

void Window::SetCaption(const std::string& text) {
    caption_ = text;
    if (peer_) peer_->Update(Prop::Caption);
}
void Window::SetBorderStyle(BorderStyle b) {
    border_ = b;
    if (peer_) peer_->Update(Prop::All);
}
void Window::SetControlBox(bool b) {
    controlBox_ = b;
    if (peer_) peer_->Update(Prop::All);
}
void Window::SetMinButton(bool b) {
    minButton_ = b;
    if (peer_) peer_->Update(Prop::All);
}
void Window::SetMaxButton(bool b) {
    maxButton_ = b;
    if (peer_) peer_->Update(Prop::All);
}
void Window::SetClientSize(int w, int h) {
    // Sizes are clamped at 0; unlike Control::Move, every call notifies the peer.
    clientWidth_ = std::max(0, w);
    clientHeight_ = std::max(0, h);
    if (peer_) peer_->Update(Prop::Geometry);
}
void Window::SetScalesWithDisplay(bool s) {
    // Toggling changes the ppi at which every top-level control is converted, so the window and
    // each control get a Geometry update when a peer exists.
    if (s == scalesWithDisplay_) return;
    scalesWithDisplay_ = s;
    if (!peer_) return;
    peer_->Update(Prop::Geometry);
    for (auto& c : controls_) c->Changed(Prop::Geometry);
}
int Window::PixelsPerInch() const {
    return scalesWithDisplay_ ? DisplayPixelsPerInch() : kDefaultPixelsPerInch;
}
void Window::SetShowInTaskbar(bool s) {
    showInTaskbar_ = s;
    if (peer_) peer_->Update(Prop::All);
}
void Window::SetIcon(std::shared_ptr<const Icon> icon) {
    icon_ = std::move(icon);
    if (peer_) peer_->Update(Prop::Picture);
}
void Window::SetBackColor(Color c) {
    backColor_ = c;
    if (peer_) peer_->Update(Prop::Colors);
}
void Window::SetPicture(std::shared_ptr<const platform::Picture> pic) {
    picture_ = std::move(pic);
    if (peer_) peer_->Update(Prop::Picture);
}

template <class T>
T& Window::Add(T* control) {
    // The pointer is stored in controls_ before the container check. A control added to a loaded
    // window gets its peer at once; controls added earlier get theirs in Load.
    controls_.emplace_back(control);
    if (control->Container() && &control->Container()->Parent() != this)
        throw std::logic_error("container belongs to another window");
    if (loaded_ && detail::CurrentBackend())
        control->peer_ = detail::CurrentBackend()->MakeControlPeer(*control);
    return *control;
}

Label& Window::AddLabel(const std::string& name, int l, int t, int w, int h, PictureBox* in) {
    return Add(new Label(ControlKind::Label, *this, in, name, l, t, w, h));
}
TextBox& Window::AddTextBox(const std::string& name, int l, int t, int w, int h, PictureBox* in) {
    return Add(new TextBox(ControlKind::TextBox, *this, in, name, l, t, w, h));
}
Button& Window::AddButton(const std::string& name, int l, int t, int w, int h, PictureBox* in) {
    return Add(new Button(ControlKind::Button, *this, in, name, l, t, w, h));
}
PictureBox& Window::AddPictureBox(const std::string& name, int l, int t, int w, int h,
                                  PictureBox* in) {
    return Add(new PictureBox(ControlKind::PictureBox, *this, in, name, l, t, w, h));
}
Shape& Window::AddShape(const std::string& name, int l, int t, int w, int h, PictureBox* in) {
    return Add(new Shape(ControlKind::Shape, *this, in, name, l, t, w, h));
}
ListBoxControl& Window::AddListBox(const std::string& name, int l, int t, int w, int h,
                                   PictureBox* in) {
    return Add(new ListBoxControl(*this, in, name, l, t, w, h));
}
CheckBox& Window::AddCheckBox(const std::string& name, int l, int t, int w, int h, PictureBox* in) {
    return Add(new CheckBox(ControlKind::CheckBox, *this, in, name, l, t, w, h));
}

Control* Window::FindControl(const std::string& name) const {
    // Returns the first control with that name in creation order, or null when none matches.
    for (auto& c : controls_)
        if (c->Name() == name) return c.get();
    return nullptr;
}

void Window::Load() {
    // Loading twice does nothing. The window peer is made before the control peers, which follow
    // creation order, and onLoad_ runs after them whether or not a backend exists.
    if (loaded_) return;
    loaded_ = true;
    detail::RememberWindow(this);
    if (detail::Backend* b = detail::CurrentBackend()) {
        peer_ = b->MakeWindowPeer(*this);
        for (auto& c : controls_) c->peer_ = b->MakeControlPeer(*c);
    }
    if (onLoad_) onLoad_();
}

bool Window::Unload() {
    if (!loaded_) return true;
    // The handler returns true to refuse. If it throws, the re-entry flag is reset and the
    // exception passes on. If loaded_ became false during the handler, that counts as success with
    // no second teardown; otherwise the window is hidden, its peers are dropped in reverse order
    // and the focus is cleared.
    if (unloading_) return false;  // an Unload handler asking for its own window again
    unloading_ = true;
    bool refused = false;
    try {
        refused = onUnload_ && onUnload_();
    } catch (...) {
        unloading_ = false;
        throw;
    }
    unloading_ = false;
    if (refused || !loaded_) return !loaded_;
    Hide();
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) (*it)->peer_.reset();
    peer_.reset();
    loaded_ = false;
    active_ = nullptr;
    detail::ForgetWindow(this);
    return true;
}

void Window::Show(bool modal) {
    Load();
    // Catches an onLoad handler that unloaded the window. Focus returns to the previous active
    // control while it is visible, and otherwise goes to the first control in tab order; a modal
    // call then blocks in RunModal.
    if (!loaded_) return;
    if (!visible_) {
        visible_ = true;
        if (peer_) peer_->SetShown(true, centered_);
    }
    if (!active_ || !active_->Visible())
        FocusFirst();
    else if (active_->Peer())
        active_->Peer()->SetFocus();
    if (modal) detail::RunModal(*this);
}

void Window::Hide() {
    if (!visible_) return;
    visible_ = false;
    if (peer_) peer_->SetShown(false, false);
}

std::vector<Control*> Window::TabOrder() const {
    // Keeps controls that can take the focus now, meaning a tab stop that is visible and enabled
    // with every enclosing picture box visible. stable_sort by TabIndex keeps creation order among
    // equal indexes.
    std::vector<Control*> order;
    for (auto& c : controls_) {
        if (!c->Focusable() || !c->TabStop() || !c->Visible() || !c->Enabled()) continue;
        bool shown = true;
        for (PictureBox* p = c->Container(); p; p = p->Container())
            if (!p->Visible()) shown = false;
        if (shown) order.push_back(c.get());
    }
    std::stable_sort(order.begin(), order.end(),
                     [](Control* a, Control* b) { return a->TabIndex() < b->TabIndex(); });
    return order;
}

void Window::SetActive(Control* c) {
    // Focus moves in the model first, then the peer is asked. The old control's lost-focus handler
    // runs only when focus moves to another control, not when it is cleared with null.
    if (c == active_) return;
    Control* left = active_;
    active_ = c;
    if (c && c->Peer()) c->Peer()->SetFocus();
    if (left && c && left->onLostFocus_) left->onLostFocus_();
}

void Window::FocusFirst() {
    auto order = TabOrder();
    SetActive(order.empty() ? nullptr : order.front());
}

bool Window::PressKey(Key key) {
    switch (key) {
        case Key::Tab:
        case Key::ShiftTab: {
            auto order = TabOrder();
            // With nothing focusable, the key is reported as unused.
            if (order.empty()) return false;
            auto it = std::find(order.begin(), order.end(), active_);
            size_t n = order.size();
            size_t next;
            if (it == order.end()) {
                next = key == Key::Tab ? 0 : n - 1;
            } else {
                size_t i = static_cast<size_t>(it - order.begin());
                // Both keys wrap around the order: with 3 controls and focus on index 0, Shift+Tab
                // gives (0 + 3 - 1) % 3 = 2. A control missing from the order starts Tab at the
                // first control and Shift+Tab at the last.
                next = key == Key::Tab ? (i + 1) % n : (i + n - 1) % n;
            }
            SetActive(order[next]);
            return true;
        }
        case Key::Enter: {
            // A focused button takes Enter as a click; otherwise only a default button does.
            if (active_ && active_->Kind() == ControlKind::Button) {
                static_cast<Button*>(active_)->Click();
                return true;
            }
            // The search for a default button runs in creation order among visible, enabled
            // buttons, and the first one found wins.
            for (auto& c : controls_) {
                if (c->Kind() != ControlKind::Button || !c->Visible() || !c->Enabled()) continue;
                auto* b = static_cast<Button*>(c.get());
                if (b->Default()) {
                    b->Click();
                    return true;
                }
            }
            return false;
        }
        case Key::Escape:
            // Escape clicks the first visible, enabled button marked Cancel, in creation order.
            for (auto& c : controls_) {
                if (c->Kind() != ControlKind::Button || !c->Visible() || !c->Enabled()) continue;
                auto* b = static_cast<Button*>(c.get());
                if (b->Cancel()) {
                    b->Click();
                    return true;
                }
            }
            return false;  // never closes the window
    }
    return false;
}

bool Window::PressAccessKey(char letter) {
    // Only controls in the tab order can answer, and they are tried in that order. A check box
    // gets the focus and toggles; a button gets the focus and is clicked.
    char up = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (!up) return false;
    for (Control* c : TabOrder()) {
        if (c->Kind() == ControlKind::CheckBox && static_cast<CheckBox*>(c)->AccessKey() == up) {
            c->SetFocus();
            static_cast<CheckBox*>(c)->Toggle();
            return true;
        }
        if (c->Kind() != ControlKind::Button) continue;
        auto* b = static_cast<Button*>(c);
        if (b->AccessKey() == up) {
            b->SetFocus();
            b->Click();
            return true;
        }
    }
    return false;
}

Handle Window::hWnd() const {
    // 0 before Load, after Unload, when the backend made no peer, or when the peer reports no real
    // window.
    return peer_ ? peer_->NativeHandle() : 0;
}

// ---------------------------------------------------------------------------------------------
// ListBoxControl: the items live in the model, except on a backend whose list box is a real
// window (win32), where the native list is the one SendMessageA fills and these read it.

namespace {
Handle NativeOf(const Control& c) {
    // The real list window's handle, or 0 when the items are kept in the model.
    return c.Peer() ? c.Peer()->NativeHandle() : 0;
}
intptr_t Native(Handle h, unsigned msg, uintptr_t w, intptr_t l) {
    // Stays -1 (LB_ERR) unless a backend exists and sets the result.
    intptr_t result = -1;
    if (detail::Backend* b = detail::CurrentBackend()) b->SendListMessage(h, msg, w, l, result);
    return result;
}
constexpr unsigned kLB_RESETCONTENT = 0x184;
constexpr unsigned kLB_GETTEXT = 0x189;
constexpr unsigned kLB_GETTEXTLEN = 0x18A;
constexpr unsigned kLB_GETCOUNT = 0x18B;
constexpr unsigned kLB_GETHORIZONTALEXTENT = 0x193;
}  // namespace

ListBoxControl::ListBoxControl(Window& window, PictureBox* container, std::string name, int left,
                               int top, int width, int height)
    : Control(ControlKind::ListBox, window, container, std::move(name), left, top, width, height),
      handle_(detail::NewHandle()) {
    // SendMessageA reaches this callback under handle_. When the backend has a real list window
    // the message is passed on to it, so both routes fill the same list.
    detail::RegisterListBox(handle_, [this](unsigned msg, uintptr_t w, intptr_t l) -> intptr_t {
        if (Handle h = NativeOf(*this)) return Native(h, msg, w, l);
        if (msg == kLB_ADDSTRING) {
            // A null lParam adds an empty item; each added item or extent change notifies the peer
            // with Prop::Items.
            items_.push_back(l ? reinterpret_cast<const char*>(l) : "");
            Changed(Prop::Items);
            return static_cast<intptr_t>(items_.size() - 1);
        }
        if (msg == kLB_SETHORIZONTALEXTENT) {
            extent_ = static_cast<int>(w);
            Changed(Prop::Items);
            return 0;
        }
        return -1;
    });
}

ListBoxControl::~ListBoxControl() {
    detail::UnregisterListBox(handle_);
}

void ListBoxControl::AddItem(const std::string& text) {
    // With a real list window the items are kept there only, so items_ stays untouched and no
    // Items notification is sent.
    if (Handle h = NativeOf(*this)) {
        Native(h, kLB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
        return;
    }
    items_.push_back(text);
    Changed(Prop::Items);
}

void ListBoxControl::Clear() {
    // The selection is reset on both paths, without a Value notification and without calling
    // onClick_.
    listIndex_ = -1;
    if (Handle h = NativeOf(*this)) {
        Native(h, kLB_RESETCONTENT, 0, 0);
        return;
    }
    items_.clear();
    Changed(Prop::Items);
}

int ListBoxControl::ListCount() const {
    if (Handle h = NativeOf(*this)) return static_cast<int>(Native(h, kLB_GETCOUNT, 0, 0));
    return static_cast<int>(items_.size());
}

std::string ListBoxControl::List(int index) const {
    if (Handle h = NativeOf(*this)) {
        // Asks for the text length first, fetches into a buffer one byte longer for the
        // terminating NUL, then trims the buffer to that length; a negative length (an index
        // outside the list) gives "".
        intptr_t len = Native(h, kLB_GETTEXTLEN, static_cast<uintptr_t>(index), 0);
        if (len < 0) return "";
        std::string s(static_cast<size_t>(len) + 1, '\0');
        Native(h, kLB_GETTEXT, static_cast<uintptr_t>(index), reinterpret_cast<intptr_t>(&s[0]));
        s.resize(static_cast<size_t>(len));
        return s;
    }
    if (index < 0 || index >= static_cast<int>(items_.size())) return "";
    return items_[static_cast<size_t>(index)];
}

int ListBoxControl::HorizontalExtent() const {
    if (Handle h = NativeOf(*this))
        return static_cast<int>(Native(h, kLB_GETHORIZONTALEXTENT, 0, 0));
    return extent_;
}

Handle ListBoxControl::hWnd() const {
    // Callers get the real window when there is one, and otherwise the registry handle, which
    // SendMessageA also answers.
    Handle h = NativeOf(*this);
    return h ? h : handle_;
}

}  // namespace ui
