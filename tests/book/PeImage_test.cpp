// Where a code-signed PE image ends: sound PE32 and PE32+ images, the signer's zero padding, and a
// table of damaged headers, each of which must leave the file's length as its end.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "support/BookFixture.h"
#include "support/PeFixture.h"
#include "book/PeImage.h"
#include "platform/File.h"

namespace {

using petest::PutLE;

class PeImageTest : public ::testing::Test {
  protected:
    // Writes bytes to a file and reads its end the way the launcher does; checks no file is left
    // open.
    book::PeImageEnd EndOf(const std::string& bytes) {
        const auto path = dir_.Fs() / "image.exe";
        booktest::WriteFile(path, bytes);
        const int16_t num = platform::FreeFile();
        platform::OpenFile(num, path.string(), platform::OpenMode::Binary, platform::Access::Read);
        book::PeImageEnd end;
        try {
            end = book::ReadPeImageEnd(num);
            EXPECT_EQ(book::EffectiveEnd(num), end.End);
        } catch (...) {
            platform::Close(num);
            throw;
        }
        platform::Close(num);
        return end;
    }
    qvtest::TempDir dir_;
};

TEST_F(PeImageTest, SignedImagesEndWhereTheTableStarts) {
    for (const bool plus : {true, false}) {
        for (const size_t size : {0x400u, 0x401u, 0x407u}) {
            std::string file = petest::MakeImage(size, plus);
            file += "payload";
            file += std::string("\x11\x22\x33\x44", 4);  // a trailer whose last byte is not 0
            const size_t unsignedSize = file.size();
            const size_t table = petest::Sign(file, plus);
            const auto end = EndOf(file);
            EXPECT_TRUE(end.Signed) << plus << " " << size;
            EXPECT_EQ(end.Length, static_cast<int64_t>(file.size()));
            EXPECT_EQ(end.End, static_cast<int64_t>(table));
            EXPECT_EQ(end.Padding, static_cast<int>(table - unsignedSize))
                << "the zeros the signer added";
        }
    }
}

TEST_F(PeImageTest, PaddingCountsOnlyZerosBeforeAnAlignedTable) {
    // The trailer's own high bytes are zero too: up to 7 zeros are counted, never more.
    std::string file = petest::MakeImage(0x400);
    file += std::string(20, '\0');
    petest::Sign(file);
    EXPECT_EQ(EndOf(file).Padding, 7);

    // A table that does not start at a multiple of 8 was not aligned by padding.
    std::string odd = petest::MakeImage(0x400);
    odd += std::string(5, '\0') + "x";
    const size_t table = petest::Sign(odd, true, 1000, false);
    ASSERT_NE(table % 8, 0u);
    const auto end = EndOf(odd);
    EXPECT_TRUE(end.Signed);
    EXPECT_EQ(end.End, static_cast<int64_t>(table));
    EXPECT_EQ(end.Padding, 0);
}

TEST_F(PeImageTest, UnsignedAndForeignFilesEndAtTheirLength) {
    const std::string cases[] = {
        "",
        "MZ",
        petest::MakeImage(0x400),  // a PE image without a table
        petest::MakeImage(0x400, false),
        std::string("\x7F"
                    "ELF",
                    4) +
            std::string(600, '\x01'),
        std::string(4096, '\0'),
    };
    for (const std::string& bytes : cases) {
        const auto end = EndOf(bytes);
        EXPECT_FALSE(end.Signed) << bytes.size();
        EXPECT_EQ(end.End, static_cast<int64_t>(bytes.size()));
        EXPECT_EQ(end.Length, static_cast<int64_t>(bytes.size()));
        EXPECT_EQ(end.Padding, 0);
    }
}

TEST_F(PeImageTest, DamagedHeadersLeaveTheRuleOut) {
    const size_t entry = petest::SecurityEntryAt(true);
    // Each case damages a signed PE32+ image of 0x400 bytes plus a payload; table at `table`.
    struct Case {
        const char* What;
        std::function<void(std::string&, size_t table)> Damage;
    };
    const Case cases[] = {
        {"truncated DOS header", [](std::string& f, size_t) { f.resize(40); }},
        {"no MZ", [](std::string& f, size_t) { f[1] = 'X'; }},
        {"e_lfanew past the end", [](std::string& f, size_t) { PutLE(f, 0x3C, f.size() + 16, 4); }},
        {"e_lfanew near the end", [](std::string& f, size_t) { PutLE(f, 0x3C, f.size() - 10, 4); }},
        {"e_lfanew negative", [](std::string& f, size_t) { PutLE(f, 0x3C, 0x80000000u, 4); }},
        {"e_lfanew -1", [](std::string& f, size_t) { PutLE(f, 0x3C, 0xFFFFFFFFu, 4); }},
        {"e_lfanew inside the DOS header", [](std::string& f, size_t) { PutLE(f, 0x3C, 0x10, 4); }},
        {"bad PE signature", [](std::string& f, size_t) { f[petest::kLfanew + 3] = '\x01'; }},
        {"unknown optional header magic",
         [](std::string& f, size_t) { PutLE(f, petest::kMagicAt, 0x107, 2); }},
        {"PE32 magic on a PE32+ layout",
         [](std::string& f, size_t) { PutLE(f, petest::kMagicAt, 0x10B, 2); }},
        {"NumberOfRvaAndSizes 4",
         [](std::string& f, size_t) { PutLE(f, petest::RvaCountAt(true), 4, 4); }},
        {"NumberOfRvaAndSizes 0",
         [](std::string& f, size_t) { PutLE(f, petest::RvaCountAt(true), 0, 4); }},
        {"optional header too small for entry 4",
         [](std::string& f, size_t) { PutLE(f, petest::kSizeOfOptionalHeaderAt, 140, 2); }},
        {"table does not end at the end", [](std::string& f, size_t) { f += "tail"; }},
        {"table runs past the end",
         [entry](std::string& f, size_t) {
             PutLE(f, entry + 4, petest::GetLE(f, entry + 4, 4) + 8, 4);
         }},
        {"security entry pointing elsewhere",
         [entry](std::string& f, size_t) { PutLE(f, entry, 0x300, 4); }},
        {"size 0",
         [entry](std::string& f, size_t) {
             PutLE(f, entry, f.size(), 4);
             PutLE(f, entry + 4, 0, 4);
         }},
        {"offset + size wraps to the length in 32 bits",
         [entry](std::string& f, size_t) {
             PutLE(f, entry, 0xFFFFFFF8u, 4);
             PutLE(f, entry + 4, f.size() + 8, 4);
         }},
        {"table over the headers",
         [entry](std::string& f, size_t) {
             PutLE(f, entry, 0x40, 4);
             PutLE(f, entry + 4, f.size() - 0x40, 4);
         }},
        {"certificate longer than the table",
         [](std::string& f, size_t table) { PutLE(f, table, f.size() - table + 1, 4); }},
        {"certificate shorter than its own header",
         [](std::string& f, size_t table) { PutLE(f, table, 4, 4); }},
    };
    for (const Case& c : cases) {
        std::string file = petest::MakeImage(0x400);
        file += "payload\x01\x02\x03\x04";
        const size_t table = petest::Sign(file);
        ASSERT_TRUE(EndOf(file).Signed) << "the sound image first";
        c.Damage(file, table);
        const auto end = EndOf(file);
        EXPECT_FALSE(end.Signed) << c.What;
        EXPECT_EQ(end.End, static_cast<int64_t>(file.size())) << c.What;
        EXPECT_EQ(end.Padding, 0) << c.What;
    }
}

// Random damage to the headers never crashes the reading and never makes up a table: the end is
// either the length or the one table there is.
TEST_F(PeImageTest, RandomHeaderDamageGivesTheLengthOrTheRealTable) {
    std::mt19937 rng(20261212);
    std::string sound = petest::MakeImage(0x400, true);
    sound += "payload\x01\x02\x03\x04";
    const size_t table = petest::Sign(sound);
    int signedCount = 0, unsignedCount = 0;
    for (int round = 0; round < 400; ++round) {
        std::string file = sound;
        const int changes = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < changes; ++i) {
            file[rng() % 0x200] = static_cast<char>(rng() & 0xFF);
        }
        const auto end = EndOf(file);
        if (end.Signed) {
            ++signedCount;
            EXPECT_EQ(end.End, static_cast<int64_t>(table)) << "round " << round;
        } else {
            ++unsignedCount;
            EXPECT_EQ(end.End, static_cast<int64_t>(file.size())) << "round " << round;
        }
    }
    // Both outcomes occurred, so the damage reached the fields that matter and some that do not.
    EXPECT_GT(signedCount, 0);
    EXPECT_GT(unsignedCount, 0);
}

}  // namespace
