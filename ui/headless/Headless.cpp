// The headless backend: no windows at all. The model alone is the state; tests drive it through
// ui/Headless.h. In console mode (the launcher without a display) message boxes and the windows'
// status lines go to stderr. Portable code only: terminal access lives in headless/<platform>/.
#include "ui/Headless.h"

#include <chrono>
#include <cstdio>
#include <deque>

#include "ui/Backend.h"
#include "ui/ListBoxRegistry.h"
#include "ui/Runtime.h"

namespace ui {
namespace headless {
namespace {

// Every message box shown since the last ClearMsgBoxes, in order. It is allocated once and never
// deleted, so it stays usable during static destruction; the two answer queues below are kept the
// same way.
std::vector<MsgBoxRecord>& Records() {
    static auto* v = new std::vector<MsgBoxRecord>();
    return *v;
}
// Answers queued by tests for message boxes, first in first out, one answer used per box.
std::deque<int>& Answers() {
    static auto* q = new std::deque<int>();
    return *q;
}
std::deque<std::string>& PickAnswers() {
    static auto* q = new std::deque<std::string>();
    return *q;
}
// An empty queue gives the empty string, the same value the picker functions return for no choice.
std::string NextPickAnswer() {
    if (PickAnswers().empty()) return "";
    std::string a = PickAnswers().front();
    PickAnswers().pop_front();
    return a;
}

// The answer a message box gives when no answer is queued: the first button of the set chosen by
// the button bits of flags. For example, button bits 5 give 4, and unknown bits give vbOK.
int FirstButton(int flags) {
    switch (flags & kButtonsMask) {
        case 2:
            return 3;  // Abort, Retry, Ignore
        case 3:
        case 4:
            return vbYes;  // Yes/No(/Cancel)
        case 5:
            return 4;  // Retry, Cancel
        default:
            return vbOK;
    }
}

class HeadlessBackend;
// The most recently constructed headless backend. A destructor clears it only if it still points
// at that backend, so destroying an older backend leaves a newer one in place.
HeadlessBackend* g_current = nullptr;
// Shared by every headless backend and changed only through SetDisplayPixelsPerInch.
int g_pixelsPerInch = kDefaultPixelsPerInch;

class HeadlessBackend : public detail::Backend {
  public:
    explicit HeadlessBackend(bool console) : console_(console) { g_current = this; }
    ~HeadlessBackend() override {
        if (g_current == this) g_current = nullptr;
    }
    bool Console() const { return console_; }

    BackendKind Kind() const override { return BackendKind::Headless; }

    std::unique_ptr<detail::WindowPeer> MakeWindowPeer(Window& w) override {
        return std::make_unique<Peer>(*this, w);
    }
    // Controls get no peer, so their whole state lives in the model.
    std::unique_ptr<detail::ControlPeer> MakeControlPeer(Control&) override { return nullptr; }

    void DoEvents() override {
        if (!console_) return;
        auto now = std::chrono::steady_clock::now();
        // The status line is redrawn at most once every 50 ms. last_ starts at the clock's epoch,
        // so the first call always redraws it.
        if (now - last_ < std::chrono::milliseconds(50)) return;
        last_ = now;
        RefreshStatus();
    }
    bool WaitEvents() override {
        DoEvents();
        return false;  // nobody can ever click here
    }

    int MsgBox(const std::string& text, int flags, const std::string& title, Window*) override {
        // Recorded whether or not console mode is on, so tests can inspect boxes shown by the
        // headless backend.
        Records().push_back(MsgBoxRecord{text, title, flags});
        if (console_) {
            // The status line is erased and shownStatus_ cleared before the message is printed, so
            // the next RefreshStatus writes the status again below the message.
            StatusLine("");
            shownStatus_.clear();
            std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
            std::fflush(stderr);
        }
        if (!Answers().empty()) {
            int a = Answers().front();
            Answers().pop_front();
            return a;
        }
        return FirstButton(flags);
    }
    std::string PickFolder(const std::string&, Window*) override { return NextPickAnswer(); }
    std::string PickSaveFile(const std::string&, const std::string&, Window*) override {
        return NextPickAnswer();
    }
    Color SystemColor(int index) override { return detail::ClassicSysColor(index); }
    int PixelsPerInch() override { return g_pixelsPerInch; }

    // Joins the non-empty ConsoleStatus of each visible loaded window with two spaces (for example
    // "a" and "b" give "a  b"). It writes to the terminal only when the result differs from what
    // is already shown.
    void RefreshStatus() {
        if (!console_) return;
        std::string line;
        for (Window* w : LoadedWindows()) {
            if (!w->Visible()) continue;
            std::string s = w->ConsoleStatus();
            if (s.empty()) continue;
            if (!line.empty()) line += "  ";
            line += s;
        }
        if (line != shownStatus_) {
            StatusLine(line);
            shownStatus_ = line;
        }
    }

  private:
    class Peer : public detail::WindowPeer {
      public:
        Peer(HeadlessBackend& b, Window&) : backend_(b), handle_(detail::NewHandle()) {}
        void Update(Prop) override {}
        // Showing or hiding a window changes which statuses make up the line.
        void SetShown(bool, bool) override { backend_.RefreshStatus(); }
        Handle NativeHandle() const override { return handle_; }
        void SetInputEnabled(bool) override {}

      private:
        HeadlessBackend& backend_;
        Handle handle_;
    };

    bool console_;
    std::chrono::steady_clock::time_point last_{};
    std::string shownStatus_;
};

// A control counts as shown only if it is visible and enabled, its form is visible, and every
// picture box around it is visible. The test actions below do nothing when this is false.
bool Shown(const Control& c) {
    if (!c.Visible() || !c.Enabled() || !c.Parent().Visible()) return false;
    for (PictureBox* p = c.Container(); p; p = p->Container())
        if (!p->Visible()) return false;
    return true;
}

}  // namespace

bool ConsoleMode() {
    // True only while the current headless backend is also the active backend and was made for
    // console mode.
    return g_current && g_current->Console() && detail::CurrentBackend() == g_current;
}

bool Click(Button& button) {
    if (!Shown(button)) return false;
    // Focus comes first, as with a real click, so focus handlers run before the click.
    button.SetFocus();
    button.Click();
    return true;
}

bool Type(TextBox& box, const std::string& text) {
    if (!Shown(box)) return false;
    box.SetFocus();
    // The text is appended to what the box already holds, as typing at its end would do.
    box.SetText(box.Text() + text);
    return true;
}

bool Click(CheckBox& box) {
    if (!Shown(box)) return false;
    box.SetFocus();
    box.Toggle();
    return true;
}

bool Select(ListBoxControl& list, int index) {
    // The index must lie in 0 to ListCount() - 1; for example, index 3 of a three-item list is
    // refused.
    if (!Shown(list) || index < 0 || index >= list.ListCount()) return false;
    list.SetFocus();
    list.SetListIndex(index);
    return true;
}

void SetDisplayPixelsPerInch(int ppi) {
    g_pixelsPerInch = ppi;
}

void QueuePickAnswer(const std::string& path) {
    PickAnswers().push_back(path);
}

bool CloseBox(Window& window) {
    // No visibility check is made here; the model's unload decides and may refuse.
    return window.RequestClose();
}

bool PressKey(Window& window, Window::Key key) {
    if (!window.Visible()) return false;
    return window.PressKey(key);
}

const std::vector<MsgBoxRecord>& MsgBoxes() {
    return Records();
}
void ClearMsgBoxes() {
    Records().clear();
}
void QueueMsgBoxAnswer(int answer) {
    Answers().push_back(answer);
}

}  // namespace headless

namespace detail {
std::unique_ptr<Backend> MakeHeadlessBackend(bool consoleMode) {
    return std::make_unique<headless::HeadlessBackend>(consoleMode);
}
}  // namespace detail

}  // namespace ui
