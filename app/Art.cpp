/*
 * Turns the artwork bytes linked into the program into shared, read-only pictures: the background
 * is decoded on its own, and the window icon is built from two embedded images. Both are decoded
 * afresh on each call.
 */
#include "app/Art.h"

// The artwork's bytes, compiled in by qv_embed_file.
extern const unsigned char qv_art_background[];
extern const unsigned long qv_art_background_size;
extern const unsigned char qv_art_icon16[];
extern const unsigned long qv_art_icon16_size;
extern const unsigned char qv_art_icon32[];
extern const unsigned long qv_art_icon32_size;

namespace app {

std::shared_ptr<const platform::Picture> BackgroundPicture() {
    return platform::LoadPicture(qv_art_background, qv_art_background_size);
}

std::shared_ptr<const ui::Icon> WindowIcon() {
    auto icon = std::make_shared<ui::Icon>();
    for (auto [data, size] : {std::pair{qv_art_icon16, qv_art_icon16_size}, std::pair{qv_art_icon32, qv_art_icon32_size}}) {
        if (auto pic = platform::LoadPicture(data, size)) icon->Images.push_back(*pic);
    }
    // Images that fail to decode are skipped; if none is left, the caller gets null rather than an
    // empty icon.
    if (icon->Images.empty()) return nullptr;
    return icon;
}

}  // namespace app
