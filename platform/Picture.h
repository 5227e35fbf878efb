// A decoded picture: what OleLoadPicture / IPicture gives on Windows, stb_image on POSIX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

struct Picture {
    int Width = 0;              // pixels
    int Height = 0;             // pixels
    std::vector<uint8_t> Rgba;  // Width * Height * 4 bytes, top row first
};

// Decodes JPEG, PNG, GIF or BMP bytes (Windows: what OleLoadPicture reads, which is not PNG;
// the picture is rendered on white and every alpha byte is 255. POSIX: alpha as decoded). Returns
// no object for bytes that are not a picture the platform reads. Never raises for bad picture data.
std::unique_ptr<Picture> LoadPicture(const uint8_t* data, size_t size);

}  // namespace platform
