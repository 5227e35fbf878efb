// The list-box handle registry, SendMessageA and LockWindowUpdate, and the windowless list box.
// No backend here: the UI library adds the native side through SetNativeListBoxes.
#include "ui/ListBox.h"

#include <map>
#include <utility>
#include <vector>

#include "ui/ListBoxRegistry.h"

namespace ui {
namespace detail {
namespace {

// Never destroyed: list boxes held in globals may unregister after main returns.
std::map<Handle, ListMessageFn>& ListBoxes() {
    // Lookups by handle run on every SendMessageA and LockWindowUpdate call, and the registry is
    // checked before the native side.
    static auto* m = new std::map<Handle, ListMessageFn>();
    return *m;
}
// Every member starts empty, so SendMessageA and LockWindowUpdate rely on the registry alone until
// SetNativeListBoxes runs.
NativeListBoxes& Native() {
    static auto* n = new NativeListBoxes();
    return *n;
}
// The handle locked by LockWindowUpdate, whether a registry handle or one the IsWindow hook
// accepted; 0 means nothing is locked.
Handle g_locked = 0;
Handle g_nextHandle = 0x51000000;

}  // namespace

// Each call adds 4 before returning, so handles never repeat within a run and the first one handed
// out is 0x51000004.
Handle NewHandle() {
    g_nextHandle += 4;
    return g_nextHandle;
}

// Registering a handle that is already present replaces its callback.
void RegisterListBox(Handle h, ListMessageFn fn) {
    ListBoxes()[h] = std::move(fn);
}
// Dropping a handle that holds the update lock also releases the lock, so a destroyed list box
// cannot keep it.
void UnregisterListBox(Handle h) {
    ListBoxes().erase(h);
    if (g_locked == h) g_locked = 0;
}

// Replaces the whole set at once; a member left empty turns off that part of the native side.
void SetNativeListBoxes(NativeListBoxes native) {
    Native() = std::move(native);
}

}  // namespace detail

intptr_t SendMessageA(Handle hWnd, unsigned msg, uintptr_t wParam, intptr_t lParam) {
    auto& boxes = detail::ListBoxes();
    auto it = boxes.find(hWnd);
    if (it != boxes.end()) {
        // Registry handles answer only the two documented messages; any other message returns -1
        // (LB_ERR) without reaching the callback.
        if (msg != kLB_ADDSTRING && msg != kLB_SETHORIZONTALEXTENT) return -1;
        return it->second(msg, wParam, lParam);
    }
    intptr_t result = -1;
    const auto& native = detail::Native();
    // Handles outside the registry go to the backend's Send hook; when it is absent or declines
    // the handle, the result is -1.
    if (native.Send && native.Send(hWnd, msg, wParam, lParam, result)) return result;
    return -1;
}

bool LockWindowUpdate(Handle hWnd) {
    const auto& native = detail::Native();
    bool result = false;
    // The backend's Lock hook decides first. When it declines, the local lock applies: 0 unlocks,
    // a second lock is refused until the first is released, and only registry handles or handles
    // the IsWindow hook accepts can be locked.
    if (native.Lock && native.Lock(hWnd, result)) return result;
    if (hWnd == 0) {
        detail::g_locked = 0;
        return true;
    }
    if (detail::g_locked != 0) return false;
    bool known = detail::ListBoxes().count(hWnd) != 0 || (native.IsWindow && native.IsWindow(hWnd));
    if (!known) return false;
    detail::g_locked = hWnd;
    return true;
}

Handle LockedWindow() {
    return detail::g_locked;
}

namespace {

class WindowlessListBox : public ListBox {
  public:
    WindowlessListBox() : handle_(detail::NewHandle()) {
        // The callback captures this, so the destructor must unregister it before the object is
        // gone; copying is deleted so that two objects never share one handle.
        detail::RegisterListBox(handle_, [this](unsigned msg, uintptr_t w, intptr_t l) -> intptr_t {
            if (msg == kLB_ADDSTRING) {
                // A null lParam adds an empty item; otherwise lParam is read as a NUL-terminated
                // string and copied.
                items_.emplace_back(l ? reinterpret_cast<const char*>(l) : "");
                return static_cast<intptr_t>(items_.size() - 1);
            }
            if (msg == kLB_SETHORIZONTALEXTENT) {
                extent_ = static_cast<int>(w);
                return 0;
            }
            return -1;
        });
    }
    ~WindowlessListBox() override { detail::UnregisterListBox(handle_); }
    WindowlessListBox(const WindowlessListBox&) = delete;
    WindowlessListBox& operator=(const WindowlessListBox&) = delete;

    // Adding directly bypasses SendMessageA but fills the same items_ vector the callback fills.
    void AddItem(const std::string& text) override { items_.push_back(text); }
    void Clear() override { items_.clear(); }
    int ListCount() const override { return static_cast<int>(items_.size()); }
    std::string List(int index) const override {
        // Indexes out of range, negative ones included, give an empty string.
        if (index < 0 || index >= ListCount()) return "";
        return items_[static_cast<size_t>(index)];
    }
    int HorizontalExtent() const override { return extent_; }
    Handle hWnd() const override { return handle_; }

  private:
    std::vector<std::string> items_;
    int extent_ = 0;
    Handle handle_;
};

}  // namespace

std::unique_ptr<ListBox> MakeWindowlessListBox() {
    return std::make_unique<WindowlessListBox>();
}

}  // namespace ui
