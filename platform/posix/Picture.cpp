// POSIX: pictures decoded with stb_image (JPEG, PNG, GIF, BMP) from memory.
//
// This file must contain only generic POSIX code.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb_image.h>

#include <climits>
#include <cstring>

#include "platform/Picture.h"

namespace platform {

std::unique_ptr<Picture> LoadPicture(const uint8_t* data, size_t size) {
    if (!data || size == 0 || size > static_cast<size_t>(INT_MAX)) return nullptr;
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4);
    if (!pixels) return nullptr;
    std::unique_ptr<Picture> pic;
    if (w > 0 && h > 0) {
        pic = std::make_unique<Picture>();
        pic->Width = w;
        pic->Height = h;
        const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
        pic->Rgba.assign(pixels, pixels + bytes);
    }
    stbi_image_free(pixels);
    return pic;
}

}  // namespace platform
