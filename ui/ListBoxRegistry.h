// The registry behind ui::SendMessageA and ui::LockWindowUpdate: list boxes answering under
// handles of ours, and the hook through which the UI library adds the native side (real windows
// of a backend). Only ui/ and its backends include this header.
#pragma once

#include <cstdint>
#include <functional>

#include "ui/ListBox.h"

namespace ui::detail {

// Handles of our own (non-win32 windows and list boxes): distinct numbers that never look like
// small HWNDs.
Handle NewHandle();

// List boxes answering ui::SendMessageA under a handle of ours.
using ListMessageFn = std::function<intptr_t(unsigned msg, uintptr_t wParam, intptr_t lParam)>;
void RegisterListBox(Handle h, ListMessageFn fn);
void UnregisterListBox(Handle h);

// The native side, asked for handles the registry does not hold. Each member may be empty.
struct NativeListBoxes {
    // SendMessageA to a real window: true when the handle is the backend's (result set).
    std::function<bool(Handle, unsigned, uintptr_t, intptr_t, intptr_t& result)> Send;
    // LockWindowUpdate done by the backend itself: true when it took the call (result set).
    std::function<bool(Handle, bool& result)> Lock;
    // True when the handle is a loaded window's, which LockWindowUpdate may lock.
    std::function<bool(Handle)> IsWindow;
};
void SetNativeListBoxes(NativeListBoxes native);

}  // namespace ui::detail
