// Internal bookkeeping shared by the model and the backends: the chosen backend, the loaded
// windows, modal loops and the registry of list-box handles.
#pragma once

#include <cstdint>
#include <functional>

#include "ui/Backend.h"
#include "ui/Ui.h"

namespace ui::detail {

Backend* CurrentBackend();

void RememberWindow(Window* w);
void ForgetWindow(Window* w);

// Serves events until w is hidden or unloaded (or End); other windows take no input meanwhile.
void RunModal(Window& w);

// List boxes answering ui::SendMessageA under a handle of ours.
using ListMessageFn = std::function<intptr_t(unsigned msg, uintptr_t wParam, intptr_t lParam)>;
void RegisterListBox(Handle h, ListMessageFn fn);
void UnregisterListBox(Handle h);

}  // namespace ui::detail
