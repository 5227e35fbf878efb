// Backend selection, the message loop, message boxes, colours, and the native side of list boxes.
#include "ui/Runtime.h"

#include <algorithm>
#include <vector>

#include "platform/Error.h"
#include "platform/Process.h"
#include "ui/Headless.h"

namespace ui {
namespace detail {
namespace {

// The backend lives until the process ends: windows held in globals may be destroyed after
// main returns, and their peers still need it then.
Backend* g_backend = nullptr;
// Set by End and cleared by each Install; RunMessageLoop and RunModal stop serving events once it
// is true.
bool g_ended = false;
// MsgBox uses this title whenever its caller passes an empty one.
std::string g_appTitle = "quorvelin";
// Never destroyed: a window held in a global may unload itself after main returns.
std::vector<Window*>& g_loaded = *new std::vector<Window*>();

// Scans the loaded windows in order, comparing handles; list box code uses it to tell whether a
// handle belongs to a live window.
bool IsLoadedWindow(Handle h) {
    for (Window* w : g_loaded)
        if (w->hWnd() == h) return true;
    return false;
}

// The swap is refused only when windows are loaded and a backend is already installed. A first
// install always succeeds, even if windows were loaded against the model beforehand.
void Install(std::unique_ptr<Backend> b) {
    if (!g_loaded.empty() && g_backend)
        platform::Raise(platform::err::kInvalidProcedureCall,
                        "The user-interface backend cannot change while windows are loaded");
    // Deletes the old backend after the check passes, so a refused call leaves the current backend
    // in place.
    delete g_backend;
    g_backend = b.release();
    // Clears the flag so that an End from the previous backend does not make the new backend's
    // loops return at once.
    g_ended = false;
    platform::SetDoEventsHook([] { ui::DoEvents(); });
    NativeListBoxes native;
    // These capture-less callbacks read g_backend on every call, so they keep following later
    // Installs. They return false when no backend exists.
    native.Send = [](Handle h, unsigned msg, uintptr_t w, intptr_t l, intptr_t& result) {
        return g_backend && g_backend->SendListMessage(h, msg, w, l, result);
    };
    native.Lock = [](Handle h, bool& result) {
        return g_backend && g_backend->LockUpdate(h, result);
    };
    native.IsWindow = IsLoadedWindow;
    SetNativeListBoxes(std::move(native));
}

// When no backend has been chosen, installs a headless one that is not in console mode, so message
// boxes and loops still work. Install's refusal cannot fire here because g_backend is null.
Backend& Ensure() {
    if (!g_backend) Install(MakeHeadlessBackend(false));
    return *g_backend;
}

}  // namespace

Backend* CurrentBackend() {
    return g_backend;
}

// A window that is already present is not added again, so it keeps its original load order.
void RememberWindow(Window* w) {
    if (std::find(g_loaded.begin(), g_loaded.end(), w) == g_loaded.end()) g_loaded.push_back(w);
}
void ForgetWindow(Window* w) {
    g_loaded.erase(std::remove(g_loaded.begin(), g_loaded.end(), w), g_loaded.end());
}

// Disables input only on other windows that have a peer, and records exactly those windows so that
// only they are re-enabled afterwards.
void RunModal(Window& w) {
    Backend& b = Ensure();
    std::vector<Window*> disabled;
    for (Window* other : g_loaded) {
        if (other != &w && other->Peer()) {
            other->Peer()->SetInputEnabled(false);
            disabled.push_back(other);
        }
    }
    // Leaves when End is called, when w is unloaded or hidden, or when the backend's WaitEvents
    // reports it can wait no longer.
    while (!g_ended && w.Loaded() && w.Visible()) {
        if (!b.WaitEvents()) break;
    }
    for (Window* other : disabled) {
        // A window may unload during the modal loop, so it is re-enabled only if it is still
        // loaded and still has a peer.
        if (std::find(g_loaded.begin(), g_loaded.end(), other) != g_loaded.end() && other->Peer())
            other->Peer()->SetInputEnabled(true);
    }
}

Color ClassicSysColor(int index) {
    // The classic Windows scheme (0x00BBGGRR), indexed by COLOR_* numbers.
    static const Color table[] = {
        0xC8D0D4, 0xA56E3A, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000, 0x000000,
        0x000000, 0xFFFFFF, 0xC8D0D4, 0xC8D0D4, 0x808080, 0x6A240A, 0xFFFFFF, 0xC8D0D4,
        0x808080, 0x808080, 0x000000, 0xC8D0D4, 0xFFFFFF, 0x404040, 0xC8D0D4, 0x000000,
        0xE1FFFF, 0xB5B5B5, 0x800000, 0xF0CAA6, 0xC0C0C0, 0xFF9933, 0xF0F0F0};
    // The table has 31 entries, so any index outside 0..30 gives 0.
    if (index < 0 || index >= static_cast<int>(sizeof(table) / sizeof(table[0]))) return 0;
    return table[index];
}

}  // namespace detail

Backend& Init(BackendKind kind) {
    using namespace detail;
    if (kind == BackendKind::Headless) {
        Install(MakeHeadlessBackend(false));
    } else if (kind == NativeKind()) {
        auto b = MakeNativeBackend();
        if (!b)
            platform::Raise(platform::err::kInvalidProcedureCall,
                            "No display is available for windows");
        Install(std::move(b));
    } else {
        platform::Raise(platform::err::kInvalidProcedureCall,
                        "This build has no such user-interface backend");
    }
    return *g_backend;
}

Backend& InitAuto() {
    using namespace detail;
    auto b = MakeNativeBackend();
    // Prefers the native backend; otherwise falls back to headless with console mode on.
    Install(b ? std::move(b) : MakeHeadlessBackend(true));
    return *g_backend;
}

Backend& UseHeadless() {
    return Init(BackendKind::Headless);
}

BackendKind CurrentKind() {
    return detail::g_backend ? detail::g_backend->Kind() : BackendKind::Headless;
}
bool HaveBackend() {
    return detail::g_backend != nullptr;
}

int DisplayPixelsPerInch() {
    // A backend that reports zero or a negative value is treated as 96.
    int ppi = detail::g_backend ? detail::g_backend->PixelsPerInch() : kDefaultPixelsPerInch;
    return ppi > 0 ? ppi : kDefaultPixelsPerInch;
}

void DoEvents() {
    if (detail::g_backend) detail::g_backend->DoEvents();
}

void RunMessageLoop() {
    detail::Backend& b = detail::Ensure();
    // Returns once the last window unloads, on End, or when WaitEvents fails.
    while (!detail::g_ended && !detail::g_loaded.empty()) {
        if (!b.WaitEvents()) break;
    }
}

void End() {
    detail::g_ended = true;
}
bool Ended() {
    return detail::g_ended;
}

void SetAppTitle(const std::string& title) {
    detail::g_appTitle = title;
}
const std::string& AppTitle() {
    return detail::g_appTitle;
}

int MsgBox(const std::string& text, int flags, const std::string& title, Window* owner) {
    return detail::Ensure().MsgBox(text, flags, title.empty() ? detail::g_appTitle : title, owner);
}

std::string PickFolder(const std::string& title, Window* owner) {
    return detail::Ensure().PickFolder(title, owner);
}

std::string PickSaveFile(const std::string& title, const std::string& initialPath, Window* owner) {
    return detail::Ensure().PickSaveFile(title, initialPath, owner);
}

Color ResolveColor(Color c) {
    // The low byte is the system colour index. For example, 0x8000000F looks up index 15 and
    // 0xFF123456 becomes 0x123456.
    if (c & kSysColorFlag) {
        int index = static_cast<int>(c & 0xFF);
        return (detail::g_backend ? detail::g_backend->SystemColor(index)
                                  : detail::ClassicSysColor(index)) &
               0xFFFFFF;
    }
    return c & 0xFFFFFF;
}

std::vector<Window*> LoadedWindows() {
    // Returns a copy, so the caller can unload windows while iterating over it.
    return detail::g_loaded;
}

Window* FindWindowByCaption(const std::string& caption) {
    // With duplicate captions, the window loaded earliest wins.
    for (Window* w : detail::g_loaded)
        if (w->Caption() == caption) return w;
    return nullptr;
}

}  // namespace ui
