// The launcher's artwork, built into the executable: the progress window's background and the
// password window's icon.
#pragma once

#include <memory>

#include "platform/Picture.h"
#include "ui/Ui.h"

namespace ui {

// The 375 x 279 background of the progress window; none when it cannot be decoded.
std::shared_ptr<const platform::Picture> BackgroundPicture();
// The 16 x 16 and 32 x 32 images of the window icon; none when they cannot be decoded.
std::shared_ptr<const ui::Icon> WindowIcon();

}  // namespace ui
