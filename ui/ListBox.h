// The list box of the UI layer, as the archive and the file utilities use it: add an item, and a
// window handle that takes LB_ADDSTRING and LB_SETHORIZONTALEXTENT through SendMessageA.
// On Windows the handle is a real HWND; the other backends register their list boxes under
// handles of their own that answer these two messages and the update lock.
//
// This part has no backend and no toolkit (library qv_listbox), so the core links without one;
// the UI library installs the native side through SetNativeListBoxes when it chooses a backend.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ui {

using Handle = intptr_t;

constexpr unsigned kLB_ADDSTRING = 384;            // 0x180
constexpr unsigned kLB_SETHORIZONTALEXTENT = 404;  // 0x194

class ListBox {
  public:
    virtual ~ListBox() = default;
    virtual void AddItem(const std::string& text) = 0;
    virtual void Clear() = 0;
    virtual int ListCount() const = 0;
    virtual std::string List(int index) const = 0;
    virtual int HorizontalExtent() const = 0;  // pixels, as set by LB_SETHORIZONTALEXTENT
    virtual Handle hWnd() const = 0;
};

// user32 SendMessageA for list boxes: LB_ADDSTRING (lParam is a const char* to the item text,
// returns the new item's index) and LB_SETHORIZONTALEXTENT (wParam is the width in pixels).
// Other messages, or a handle that names no list box, return -1 (LB_ERR).
intptr_t SendMessageA(Handle hWnd, unsigned msg, uintptr_t wParam, intptr_t lParam);
// user32 LockWindowUpdate: locks drawing of one window (0 unlocks); false when another window
// is already locked.
bool LockWindowUpdate(Handle hWnd);
// The handle locked by LockWindowUpdate among ours (not a native window's), 0 when none.
Handle LockedWindow();

// A list box without a window: keeps its items in memory under a handle of ours, so
// SendMessageA reaches it (for code that fills a list box without a display, and its tests).
// The handle stays valid until the object is destroyed.
std::unique_ptr<ListBox> MakeWindowlessListBox();

}  // namespace ui
