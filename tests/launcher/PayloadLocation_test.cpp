// Payload location on synthetic packaged books: image, stored password, 0 byte, archive, trailer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "launcher/PayloadLocation.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

namespace fs = std::filesystem;

namespace {

// Encodes p as its 32-bit two's-complement value in 4 little-endian bytes, the trailer that ends
// each book. For example, 301 (0x12D) becomes 0x2D 0x01 0x00 0x00, and -5 becomes 0xFB 0xFF 0xFF
// 0xFF.
std::string Trailer(int32_t p) {
    const uint32_t v = static_cast<uint32_t>(p);
    std::string t(4, '\0');
    for (int i = 0; i < 4; ++i) t[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return t;
}

// A launcher image of 300 bytes without zero bytes, except a "xyz" 0 at positions 101..104.
std::string Image() {
    std::string image(300, 'M');
    // Index 100 is 1-based position 101, so the 0 byte sits at position 104. A trailer of 101
    // therefore reads "xyz" and puts the payload at 105.
    image.replace(100, 4, std::string("xyz\0", 4));
    return image;
}

// The bytes of an archive header as far as the payload location cares: anything after the 0.
const std::string kArchive = std::string("ARCHIVE\0\x01\x02", 10) + std::string(64, 'A');

class PayloadLocationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Mixing the random device with the clock makes two runs unlikely to pick the same folder
        // name.
        std::mt19937_64 rng(std::random_device{}() ^
                            static_cast<uint64_t>(
                                std::chrono::steady_clock::now().time_since_epoch().count()));
        root_ = (fs::temp_directory_path() / ("qv_payload_" + std::to_string(rng()))).string();
        fs::create_directories(root_);
        // The trailing separator lets Book append a bare file name.
        root_ += platform::kSep;
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing during teardown.
        fs::remove_all(root_, ec);
    }
    std::string Book(const std::string& name, const std::string& bytes) {
        const std::string path = root_ + name;
        std::ofstream out(path, std::ios::binary);
        out << bytes;
        return path;
    }
    // Runs the location and checks that it left no file open.
    launcher::PayloadInfo Locate(const std::string& path) {
        // The free file number is taken before both calls, so a handle either call leaves open
        // makes the two numbers differ.
        const int16_t freeBefore = platform::FreeFile();
        // These sentinel values make any field the out-parameter overload leaves unset fail the
        // comparison with the struct overload below.
        int32_t offset = 12345;
        std::string password = "stale";
        launcher::LocatePayload(path, offset, password);
        const launcher::PayloadInfo info = launcher::LocatePayload(path);
        EXPECT_EQ(offset, info.Offset);
        EXPECT_EQ(password, info.StoredPassword);
        EXPECT_EQ(platform::FreeFile(), freeBefore) << "a file number was left open";
        EXPECT_FALSE(platform::IsOpen(freeBefore));
        return info;
    }
    std::string root_;
};

TEST_F(PayloadLocationTest, StoredPasswordAndArchivePosition) {
    const std::string image = Image();
    // The trailer holds the 1-based position of the first byte after the image, which is where the
    // stored password begins.
    const int32_t p = static_cast<int32_t>(image.size()) + 1;  // 301
    const struct { std::string password; } cases[] = {
        {""}, {"secret"}, {"caf\xE9 \xFF!"}, {std::string(200, 'k')},
    };
    for (const auto& c : cases) {
        const std::string path =
            Book("book.exe", image + c.password + '\0' + kArchive + Trailer(p));
        const auto info = Locate(path);
        EXPECT_TRUE(info.Opened);
        EXPECT_EQ(info.StoredPassword, c.password);
        // The payload starts just past the password's terminating 0. For example, "secret" gives
        // 301 + 6 + 1 = 308, and the empty password gives 302.
        EXPECT_EQ(info.Offset, p + static_cast<int32_t>(c.password.size()) + 1);
    }
}

TEST_F(PayloadLocationTest, TrailerWithoutAPayload) {
    const std::string image = Image();
    const std::string body = image + "pw" + '\0' + kArchive;
    // This is the full file size including the 4-byte trailer. So length + 1 is one past the last
    // 1-based position.
    const int32_t length = static_cast<int32_t>(body.size()) + 4;
    const struct { int32_t trailer; std::string password; int32_t offset; } cases[] = {
        {0, "", 0},
        {-5, "", -5},
        {INT32_MIN, "", INT32_MIN},
        {length + 1, "", length + 1},      // just past the end
        {length + 1000, "", length + 1000},
        {101, "xyz", 105},                 // into the image: the bytes up to the next 0 count
    };
    for (const auto& c : cases) {
        const auto info = Locate(Book("odd.exe", body + Trailer(c.trailer)));
        EXPECT_TRUE(info.Opened);
        EXPECT_EQ(info.StoredPassword, c.password) << c.trailer;
        EXPECT_EQ(info.Offset, c.offset) << c.trailer;
    }
}

TEST_F(PayloadLocationTest, ShortEmptyAndMissingFiles) {
    // Both inputs are shorter than a trailer, yet the file still opens and falls back to offset 0
    // with no password.
    for (const std::string& bytes : {std::string(), std::string("\x01\x02\x03", 3)}) {
        const auto info = Locate(Book("short.exe", bytes));
        EXPECT_TRUE(info.Opened);
        EXPECT_EQ(info.Offset, 0) << bytes.size() << " bytes";
        EXPECT_EQ(info.StoredPassword, "");
    }
    // A file that cannot be opened reports Opened false and keeps the default offset and password.
    const auto missing = Locate(root_ + "absent.exe");
    EXPECT_FALSE(missing.Opened);
    EXPECT_EQ(missing.Offset, 0);
    EXPECT_EQ(missing.StoredPassword, "");
}

}  // namespace
