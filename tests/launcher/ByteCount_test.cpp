// The size the launcher's first check writes (FormatByteCount: no C library, no heap) is the
// size the launcher's windows write (ByteCountText), on both sides of every unit, decimal and
// rounding boundary, and over a sweep of sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "launcher/ByteCount.h"
#include "launcher/frmDirectory.h"

namespace {

std::string Formatted(int64_t Bytes) {
    char text[launcher::kByteCountChars];
    return std::string(text, launcher::FormatByteCount(Bytes, text));
}

TEST(ByteCount, WordsSizesAsTheWindowsDo) {
    const int64_t KiB = 1024, MiB = KiB * KiB, GiB = MiB * KiB, TiB = GiB * KiB;
    const std::vector<std::pair<int64_t, std::string>> cases = {
        {0, "0 bytes"},     {1, "1 byte"},         {2, "2 bytes"},           {1023, "1023 bytes"},
        {1024, "1.0 KiB"},  {1280, "1.2 KiB"},                         // 1.25: the even digit
        {1331, "1.3 KiB"},  {1408, "1.4 KiB"},     {1792, "1.8 KiB"},  // 1.75: even, up
        {10188, "9.9 KiB"}, {10189, "10.0 KiB"},   {10240, "10 KiB"},        {10752, "10 KiB"},
        {11776, "12 KiB"},  {MiB - 1, "1024 KiB"}, {MiB, "1.0 MiB"},         {1992294, "1.9 MiB"},
        {GiB, "1.0 GiB"},   {TiB, "1.0 TiB"},      {1500 * TiB, "1500 TiB"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(Formatted(bytes), text) << bytes;
        EXPECT_EQ(launcher::ByteCountText(bytes), text) << bytes;
    }
}

TEST(ByteCount, SameTextAsTheWindowsOverASweep) {
    std::vector<int64_t> sizes;
    // Every size a cut inside a launcher can end at, in steps that meet every rounding case.
    for (int64_t b = 0; b < 4 * 1024 * 1024; b += 97) sizes.push_back(b);
    // Around each power of 1024 times 1, 9.95, 10 and 1023.5.
    for (int64_t unit = 1024; unit <= (int64_t{1} << 40); unit *= 1024)
        for (int64_t at : {unit, unit * 995 / 100, unit * 10, unit * 10235 / 10})
            for (int64_t d = -3; d <= 3; ++d) sizes.push_back(at + d);
    for (int64_t b : sizes) ASSERT_EQ(Formatted(b), launcher::ByteCountText(b)) << b;
}

}  // namespace
