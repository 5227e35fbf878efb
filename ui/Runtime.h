// Internal bookkeeping shared by the model and the backends: the chosen backend, the loaded
// windows and modal loops.
#pragma once

#include "ui/Backend.h"
#include "ui/ListBoxRegistry.h"
#include "ui/Ui.h"

namespace ui::detail {

Backend* CurrentBackend();

void RememberWindow(Window* w);
void ForgetWindow(Window* w);

// Serves events until w is hidden or unloaded (or End); other windows take no input meanwhile.
void RunModal(Window& w);

}  // namespace ui::detail
