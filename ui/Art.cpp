/*
 * Turns artwork bytes compiled into the program into pictures: one for the background, and a
 * window icon built from two embedded images.
 */
#include "ui/Art.h"

// The artwork's bytes, compiled in by qv_embed_file.
extern const unsigned char qv_art_background[];
extern const unsigned long qv_art_background_size;
extern const unsigned char qv_art_icon16[];
extern const unsigned long qv_art_icon16_size;
extern const unsigned char qv_art_icon32[];
extern const unsigned long qv_art_icon32_size;

namespace ui {

std::shared_ptr<const platform::Picture> BackgroundPicture() {
    return platform::LoadPicture(qv_art_background, qv_art_background_size);
}

std::shared_ptr<const ui::Icon> WindowIcon() {
    auto icon = std::make_shared<ui::Icon>();
    struct Art {
        const unsigned char* Data;
        unsigned long Size;
    };
    const Art icons[] = {{qv_art_icon16, qv_art_icon16_size}, {qv_art_icon32, qv_art_icon32_size}};
    for (const Art& art : icons) {
        // An image that fails to load is skipped, so the icon holds whichever images did load, in
        // list order.
        if (auto pic = platform::LoadPicture(art.Data, art.Size)) icon->Images.push_back(*pic);
    }
    // Returns null rather than an icon with no images when neither image loads.
    if (icon->Images.empty()) return nullptr;
    return icon;
}

}  // namespace ui
