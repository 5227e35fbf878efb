#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Picture.h"

using namespace platform;

namespace {

// A 2x2 24-bit BMP, written out byte by byte: top row red, green; bottom row blue, white.
const uint8_t kBmp[] = {
    0x42, 0x4D, 0x46, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00,  // file
                                                                                         // header
    0x28, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00,  // info
                                                                                         // header
    0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x13, 0x0B, 0x00, 0x00, 0x13, 0x0B,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
    0x00, 0x00,                                      // bottom row (BGR): blue, white, padding
    0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00,  // top row: red, green, padding
};

// A 2x2 RGBA PNG: top row red (opaque), green (alpha 128); bottom row blue, white (alpha 0).
const uint8_t kPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xB6, 0x0D,
    0x24, 0x00, 0x00, 0x00, 0x15, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0,
    0x1F, 0x08, 0x1B, 0x18, 0x80, 0x34, 0x08, 0x30, 0x00, 0x00, 0x43, 0xD3, 0x08, 0x79, 0xC9, 0x15,
    0x1C, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82,
};

std::vector<uint8_t> Rgb(const Picture& p) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < p.Rgba.size(); i += 4)
        out.insert(out.end(), {p.Rgba[i], p.Rgba[i + 1], p.Rgba[i + 2]});
    return out;
}

}  // namespace

TEST(Pictures, DecodesABitmapTopRowFirst) {
    const auto pic = LoadPicture(kBmp, sizeof kBmp);
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->Width, 2);
    EXPECT_EQ(pic->Height, 2);
    ASSERT_EQ(pic->Rgba.size(), 16u);
    EXPECT_EQ(Rgb(*pic), (std::vector<uint8_t>{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}));
    for (size_t i = 3; i < pic->Rgba.size(); i += 4) EXPECT_EQ(pic->Rgba[i], 255) << i;
}

#ifndef _WIN32
// OleLoadPicture reads no PNG on Windows; the POSIX decoder does.
TEST(Pictures, DecodesAPngWithAlpha) {
    const auto pic = LoadPicture(kPng, sizeof kPng);
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->Width, 2);
    EXPECT_EQ(pic->Height, 2);
    EXPECT_EQ(pic->Rgba, (std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 255,
                                               255, 255, 0}));
}
#endif

TEST(Pictures, BadDataGivesNoPicture) {
    const std::string garbage = "this is not a picture at all, just text bytes";
    EXPECT_EQ(LoadPicture(reinterpret_cast<const uint8_t*>(garbage.data()), garbage.size()),
              nullptr);
    EXPECT_EQ(LoadPicture(kBmp, 20), nullptr);  // truncated header
    EXPECT_EQ(LoadPicture(kPng, 40), nullptr);  // truncated PNG
    EXPECT_EQ(LoadPicture(nullptr, 0), nullptr);
}
