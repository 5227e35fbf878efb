// The container's byte layout, Kind codes, password hash and error messages.
#include <gtest/gtest.h>

#include "support/ArchiveTestUtil.h"
#include "archive/ArchiveFormat.h"
#include "platform/Error.h"

using namespace qvtest;
using platform::Currency;

// The header is 74 bytes: the signature padded with spaces to 64, a two-byte flag written as
// 0xFFFF for true, then the hash and the file count, each four bytes with the low byte first.
TEST(ArchiveFormat, HeaderEncodesFieldByFieldLittleEndian) {
    archive::ArchiveHeader h;
    h.Signature = "Quorvelin";
    h.Passworded = true;
    h.PasswordHash = 0x01020304;
    h.FileCount = -2;
    const archive::HeaderBytes b = archive::EncodeHeader(h);
    ASSERT_EQ(b.size(), 74u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 9), "Quorvelin");
    // Bytes 9 to 63 are the space padding after the 9-character signature.
    for (size_t i = 9; i < 64; ++i) EXPECT_EQ(b[i], 0x20) << i;
    EXPECT_EQ(b[64], 0xFF);
    EXPECT_EQ(b[65], 0xFF);
    EXPECT_EQ(b[66], 0x04);
    EXPECT_EQ(b[67], 0x03);
    EXPECT_EQ(b[68], 0x02);
    EXPECT_EQ(b[69], 0x01);
    // FileCount -2 in two's complement is FE FF FF FF, so checking the first and last bytes covers
    // the sign.
    EXPECT_EQ(b[70], 0xFE);
    EXPECT_EQ(b[73], 0xFF);

    const archive::ArchiveHeader back = archive::DecodeHeader(b.data());
    // The decoded signature keeps its padding, so it equals the 64-character padded form rather
    // than the bare string.
    EXPECT_EQ(back.Signature, archive::FixedText("Quorvelin", 64));
    EXPECT_TRUE(back.Passworded);
    EXPECT_EQ(back.PasswordHash, 0x01020304);
    EXPECT_EQ(back.FileCount, -2);
}

// The flag is two bytes wide, so a nonzero value in either byte reads as true: 0x01 in the low
// byte of the header flag, and 0x80 in the high byte of the entry flag at 256..257.
TEST(ArchiveFormat, AnyNonZeroFlagReadsAsTrue) {
    archive::HeaderBytes hb{};
    hb[64] = 0x01;
    EXPECT_TRUE(archive::DecodeHeader(hb.data()).Passworded);
    hb[64] = 0;
    EXPECT_FALSE(archive::DecodeHeader(hb.data()).Passworded);
    archive::EntryBytes eb{};
    eb[257] = 0x80;
    EXPECT_TRUE(archive::DecodeEntry(eb.data()).Active);
}

// An entry record is 271 bytes: a 256-byte name, a two-byte flag at 256, Kind at 258, an 8-byte
// Length at 259 scaled by 10,000, and a 4-byte DataPos at 267.
TEST(ArchiveFormat, EntryEncodesLengthAsFixedPoint) {
    archive::ArchiveEntry e;
    e.FileName = "a.txt";
    e.Active = true;
    e.Kind = 4;
    e.Length = Currency::FromInt(100);
    e.DataPos = 346;
    const archive::EntryBytes b = archive::EncodeEntry(e);
    ASSERT_EQ(b.size(), 271u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 5), "a.txt");
    EXPECT_EQ(b[5], ' ');
    EXPECT_EQ(b[255], ' ');
    EXPECT_EQ(b[256], 0xFF);
    EXPECT_EQ(b[257], 0xFF);
    EXPECT_EQ(b[258], 4);
    // 100 bytes: 1,000,000 = 40 42 0F 00 00 00 00 00
    const uint8_t len[8] = {0x40, 0x42, 0x0F, 0, 0, 0, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(b[259 + i], len[i]) << i;
    EXPECT_EQ(b[267], 0x5A);  // 346 = 0x015A
    EXPECT_EQ(b[268], 0x01);
    EXPECT_EQ(b[269], 0x00);
    EXPECT_EQ(b[270], 0x00);

    const archive::ArchiveEntry back = archive::DecodeEntry(b.data());
    // The name comes back padded to 256 characters, so it is trimmed before comparing.
    EXPECT_EQ(archive::TrimRightSpaces(back.FileName), "a.txt");
    EXPECT_EQ(back.Length, Currency::FromInt(100));
    EXPECT_EQ(back.DataPos, 346);
    EXPECT_EQ(back.Kind, 4);
}

// FixedText pads with spaces or cuts to the width, and TrimRightSpaces strips only ' ', so a
// trailing tab or NUL stays.
TEST(ArchiveFormat, TextFieldsArePaddedCutAndTrimmedOfSpacesOnly) {
    EXPECT_EQ(archive::FixedText("ab", 4), "ab  ");
    EXPECT_EQ(archive::FixedText(std::string(300, 'x'), 256), std::string(256, 'x'));
    EXPECT_EQ(archive::TrimRightSpaces("a b  "), "a b");
    EXPECT_EQ(archive::TrimRightSpaces(std::string("a\t\0 ", 4)), std::string("a\t\0", 3));
    EXPECT_EQ(archive::TrimRightSpaces("   "), "");

    archive::ArchiveEntry e;
    e.FileName = std::string(300, 'n');
    const archive::EntryBytes b = archive::EncodeEntry(e);
    EXPECT_EQ(b[255], 'n');
    EXPECT_EQ(b[256], 0x00);  // Active false: the name did not run into the next field
}

// With no entries the archive is the 74-byte header alone, with a count of 0 at offset 70.
TEST(ArchiveFormat, EmptyArchiveIsTheHeaderAlone) {
    const Bytes a = BuildArchive({});
    ASSERT_EQ(a.size(), 74u);
    EXPECT_EQ(GetLE(a, 70, 4), 0u);
}

// Two entries, a.txt (100 bytes) and b.jpg (2,000 bytes), at S = 1 and at S = P.
TEST(ArchiveFormat, WorkedExampleAtStartAndInsideALargerFile) {
    // Records and data alternate. 74 + 271 = 345, so a.txt's data starts at position 346 and ends
    // at 445. b.jpg's record sits at 446, and its data runs from 717 to 2,716. 74 + 271 + 100 +
    // 271 + 2,000 = 2,716 bytes.
    const Bytes aData = Pattern(100, 1), bData = Pattern(2000, 2);
    const std::vector<TestEntry> entries = {{"a.txt", aData, archive::KindFromName("a.txt")},
                                            {"b.jpg", bData, archive::KindFromName("b.jpg")}};
    const Bytes at1 = BuildArchive(entries, 1);
    ASSERT_EQ(at1.size(), 2716u);  // first position after the archive: 2,717

    // Positions are 1-based; index = position - 1.
    EXPECT_EQ(GetLE(at1, 70, 4), 2u);
    EXPECT_EQ(std::string(at1.begin() + 74, at1.begin() + 79), "a.txt");     // record at 75
    EXPECT_EQ(at1[74 + 258], 4);                                             // Kind
    // The length is in units of 1/10,000 byte: 100 bytes gives 1,000,000 and 2,000 bytes gives
    // 20,000,000.
    EXPECT_EQ(GetLE(at1, 74 + 259, 8), 1000000u);                            // Length
    EXPECT_EQ(GetLE(at1, 74 + 267, 4), 346u);                                // DataPos
    EXPECT_TRUE(std::equal(aData.begin(), aData.end(), at1.begin() + 345));  // 346..445
    EXPECT_EQ(std::string(at1.begin() + 445, at1.begin() + 450), "b.jpg");   // record at 446
    EXPECT_EQ(at1[445 + 258], 0);
    EXPECT_EQ(GetLE(at1, 445 + 259, 8), 20000000u);
    EXPECT_EQ(GetLE(at1, 445 + 267, 4), 717u);
    EXPECT_TRUE(std::equal(bData.begin(), bData.end(), at1.begin() + 716));  // 717..2,716

    // Building at start position P moves only the DataPos fields, each by P - 1. For P = 5001: 346
    // + 5000 = P + 345.
    const int32_t P = 5001;
    const Bytes atP = BuildArchive(entries, P);
    ASSERT_EQ(atP.size(), at1.size());
    for (size_t i = 0; i < at1.size(); ++i) {
        const bool inDataPos = (i >= 74 + 267 && i < 74 + 271) || (i >= 445 + 267 && i < 445 + 271);
        if (!inDataPos) {
            ASSERT_EQ(at1[i], atP[i]) << "byte " << i;
        }
    }
    EXPECT_EQ(GetLE(atP, 74 + 267, 4), static_cast<uint64_t>(P + 345));
    EXPECT_EQ(GetLE(atP, 445 + 267, 4), static_cast<uint64_t>(P + 716));
}

// The kind comes from the text after the last dot anywhere in the name, compared without case. txt
// gives 4 and the listed picture, video and zip extensions give 0. No dot, an empty extension, a
// dot inside a folder part (the text after it then holds a backslash), or an unknown last
// extension such as .bak all give 2.
TEST(ArchiveFormat, KindFromTheLastDotOfTheWholeName) {
    const struct {
        const char* name;
        uint8_t kind;
    } cases[] = {
        {"a.TXT", 4},
        {"notes.txt", 4},
        {"x.jpeg", 0},
        {"x.jpg", 0},
        {"p.GIF", 0},
        {"p.png", 0},
        {"m.mpg", 0},
        {"m.mpeg", 0},
        {"z.zip", 0},
        {"notes", 2},
        {"file.", 2},
        {"my.book\\readme", 2},
        {"Novel\\part.2\\notes", 2},
        {"book\\a.txt", 4},
        {"a.txt.bak", 2},
        {"NONE", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(archive::KindFromName(c.name), c.kind) << c.name;
}

TEST(ArchiveFormat, HashPasswordValues) {
    // v = 1; per byte v = ((2v) | (v >> 24)) ^ b
    EXPECT_EQ(archive::HashPassword(""), 1);
    // For "a": v = 1 becomes 2 | 0 = 2, and 2 ^ 0x61 = 0x63.
    EXPECT_EQ(archive::HashPassword("a"), (2 ^ 0x61));
    EXPECT_EQ(archive::HashPassword("ab"), (((2 ^ 0x61) * 2) ^ 0x62));
    EXPECT_EQ(archive::HashPassword(std::string(24, '\xFF')), 1409286229);
    EXPECT_EQ(archive::HashPassword(std::string(24, 'z')), 687865798);
    EXPECT_NE(archive::HashPassword("secret"), archive::HashPassword("Secret"));
}

// The password that grows the hash fastest: each byte sets the low eight bits of v to 0xFF,
// so v = 2^(k+7) - 1 after k bytes. No 24-byte password gets further than that.
TEST(ArchiveFormat, EveryPasswordUpToTheSureLengthHashes) {
    // Each byte chosen this way makes the low eight bits 0xFF, so after 24 bytes v = 2^31 - 1, the
    // largest int32. Any further byte doubles it past that.
    ASSERT_EQ(archive::kLongestSurePassword, 24);
    std::string worst;
    uint32_t v = 1;
    for (int k = 1; k <= archive::kLongestSurePassword; ++k) {
        // The byte is picked so that XOR with the shifted value leaves the low eight bits at 0xFF.
        const uint32_t low = ((v * 2) | (v >> 24)) & 0xFF;
        const char b = static_cast<char>(low ^ 0xFF);
        worst += b;
        v = ((v * 2) | (v >> 24)) ^ static_cast<uint8_t>(b);
        EXPECT_EQ(archive::HashPassword(worst), static_cast<int32_t>((1u << (k + 7)) - 1)) << k;
    }
    EXPECT_EQ(archive::HashPassword(worst), 0x7FFFFFFF);
    for (int c = 0; c < 256; ++c) {
        // Any 25th byte on the fastest-growing password overflows, whatever its value.
        EXPECT_THROW(archive::HashPassword(worst + static_cast<char>(c)), platform::RuntimeError);
    }
    // Many other passwords of every length up to 24 hash as well.
    uint32_t seed = 12345;
    for (int n = 1; n <= archive::kLongestSurePassword; ++n) {
        for (int i = 0; i < 200; ++i) {
            std::string pw;
            for (int j = 0; j < n; ++j) {
                // A linear congruential step on uint32, whose wrap-around is well defined. Its top
                // byte supplies each password character.
                seed = seed * 1103515245u + 12345u;
                pw += static_cast<char>(seed >> 24);
            }
            EXPECT_NO_THROW(archive::HashPassword(pw)) << n;
        }
    }
}

TEST(ArchiveFormat, TooLongPasswordFailsWithOverflow) {
    try {
        // 25 bytes of 0xFF overflow, and the error carries the overflow number rather than just
        // any RuntimeError.
        archive::HashPassword(std::string(archive::kLongestSurePassword + 1, '\xFF'));
        FAIL() << "expected overflow";
    } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.Number(), platform::err::kOverflow);
    }
    // Ordinary letters grow a little slower: 25 hash, 26 do not.
    EXPECT_NO_THROW(archive::HashPassword(std::string(25, 'z')));
    EXPECT_THROW(archive::HashPassword(std::string(26, 'z')), platform::RuntimeError);
}

TEST(ArchiveFormat, ErrorMessages) {
    const struct {
        int32_t code;
        const char* text;
    } cases[] = {
        {1, "File is not in the archive"},
        {2, "Folder doesn't exist"},
        {3, "File is read only"},
        {4, "Passworded"},
        {5, "Invalid password"},
        {6, "No file opened"},
        {7, "Archive is corrupt"},
        {8, "Invalid picture file"},
        {9, "File could not be written"},
        {0, ""},
        {10, ""},
        {-1, ""},
    };
    // Codes 1 to 9 each have a message, and 0, 10 and negative codes all give an empty string.
    for (const auto& c : cases) EXPECT_EQ(archive::ErrorMessage(c.code), c.text) << c.code;
}
