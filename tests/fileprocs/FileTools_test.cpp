// Byte transforms and file tools of modFileSystem, on real files in a fresh temporary folder.
// Chunk boundaries are checked with the file table's fault injection: the write after the last
// expected one must never happen.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "fileprocs/modFileSystem.h"
#include "platform/Error.h"
#include "platform/Faults.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Numeric.h"
#include "platform/Process.h"
#include "platform/Random.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using namespace modFileSystem;
using platform::faults::Op;

namespace {

const char S = platform::kSep;

// Runs f and returns the number of the RuntimeError it raised, 0 when it raised none.
template <class F>
int ErrorOf(F&& f) {
    try {
        f();
    } catch (const platform::RuntimeError& e) {
        return e.Number();
    }
    return 0;
}

ByteArray Pattern(size_t n, unsigned salt = 0) {
    ByteArray b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 7 + 3 + salt) % 251);
    return b;
}

class FileToolsTest : public ::testing::Test {
  protected:
    void SetUp() override { root_ = tmp_.Path() + S; }
    void TearDown() override { platform::faults::Reset(); }
    std::string Path(const std::string& name) const { return root_ + name; }
    void Write(const std::string& path, const ByteArray& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    ByteArray Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return ByteArray(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    qvtest::TempDir tmp_;
    std::string root_;
};

TEST(EncodeBase64, StandardVectorsWithoutLineBreaks) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"M", "TQ=="},
        {"Ma", "TWE="},
        {"Man", "TWFu"},
        {"\xff\xfe\xfd", "//79"},
        {"\xe9t\xe9", "6XTp"},
    };
    for (const auto& c : cases) EXPECT_EQ(EncodeBase64(c.in), c.out) << c.in;

    // 57 characters are one full line of 76 in the MIME layout: no break, no padding.
    const std::string text = "The quick brown fox jumps over the lazy dog, twice: ok!!!";
    ASSERT_EQ(text.size(), 57u);
    const std::string out = EncodeBase64(text);
    EXPECT_EQ(out, "VGhlIHF1aWNrIGJyb3duIGZveCBqdW1wcyBvdmVyIHRoZSBsYXp5IGRvZywgdHdpY2U6IG9rISEh");
    EXPECT_EQ(out.size(), 76u);
    EXPECT_EQ(out.find_first_of("\r\n="), std::string::npos);
    // A longer text still has no line break.
    EXPECT_EQ(EncodeBase64(std::string(300, 'a')).find_first_of("\r\n"), std::string::npos);
}

TEST(ScrambleBytes, KnownAnswerForAFixedKey) {
    // Fixes the generator and the key stream: data scrambled by any build, on any platform,
    // must unscramble with this one.
    const std::string text = "Quorvelin scrambles bytes.";
    ByteArray data(text.begin(), text.end());
    ScrambleData(data, ByteArray{0x51, 0x76, 0x21, 0x07});
    const ByteArray expected = {0x01, 0x23, 0x13, 0xdc, 0xb6, 0x64, 0x9d, 0x51, 0x75,
                                0xcd, 0xcb, 0x1d, 0x1c, 0x72, 0x93, 0xe1, 0x31, 0xc8,
                                0x0f, 0xa4, 0x33, 0xa4, 0xf9, 0x96, 0x85, 0x07};
    EXPECT_EQ(data, expected);

    // A long key stream, where the table index runs over the whole table: its last bytes and the
    // FNV-1a hash of all 4096.
    ByteArray stream(4096, 0);
    ScrambleBytes(stream, ByteArray{0x51, 0x76, 0x21, 0x07});
    EXPECT_EQ(ByteArray(stream.end() - 16, stream.end()),
              (ByteArray{0xf2, 0x6d, 0x27, 0xac, 0x88, 0x1d, 0x34, 0xa8, 0xa3, 0xf0, 0xee, 0x99,
                         0x6b, 0xfd, 0xd8, 0x98}));
    uint32_t hash = 0x811c9dc5u;
    for (uint8_t b : stream) hash = (hash ^ b) * 0x01000193u;
    EXPECT_EQ(hash, 0xc27d5ccfu);
}

TEST(ScrambleBytes, RoundTripsAndKeyStreamIgnoresTheData) {
    const ByteArray keys[] = {{0x2a}, {1, 2, 3}, Pattern(300, 9), {255, 255, 255, 0}};
    for (const ByteArray& key : keys) {
        SCOPED_TRACE(key.size());
        const ByteArray original = Pattern(5000, static_cast<unsigned>(key.size()));
        ByteArray data = original;
        ScrambleData(data, key);
        EXPECT_NE(data, original);
        UnscrambleData(data, key);
        EXPECT_EQ(data, original);

        // The key stream is what scrambling zeros gives; any data is XORed with that same stream.
        ByteArray stream(original.size(), 0);
        ScrambleBytes(stream, key);
        ByteArray scrambled = original;
        ScrambleBytes(scrambled, key);
        for (size_t i = 0; i < original.size(); ++i) {
            ASSERT_EQ(scrambled[i], original[i] ^ stream[i]) << i;
        }
    }
    // Another key gives another stream.
    ByteArray a(64, 0), b(64, 0);
    ScrambleBytes(a, {1, 2, 3});
    ScrambleBytes(b, {1, 2, 4});
    EXPECT_NE(a, b);
}

TEST(ScrambleBytes, EmptyKeyAndEmptyData) {
    ByteArray empty;
    ScrambleBytes(empty, {1, 2});  // nothing to do
    EXPECT_TRUE(empty.empty());
    ByteArray data = {1, 2, 3};
    EXPECT_EQ(ErrorOf([&] { ScrambleBytes(data, {}); }), platform::err::kSubscriptOutOfRange);
    EXPECT_EQ(data, (ByteArray{1, 2, 3}));
}

TEST(RotateLeft1, RotatesThirtyTwoBits) {
    const struct {
        uint32_t in, out;
    } cases[] = {{0, 0},
                 {1, 2},
                 {0x80000000u, 1},
                 {0x80000001u, 3},
                 {0x40000000u, 0x80000000u},
                 {0xBFFFFFFFu, 0x7FFFFFFFu},
                 {0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (const auto& c : cases) {
        int32_t v;
        std::memcpy(&v, &c.in, sizeof v);
        const int32_t r = rotateleft1(v);
        uint32_t got;
        std::memcpy(&got, &v, sizeof got);
        EXPECT_EQ(got, c.out) << std::hex << c.in;
        EXPECT_EQ(r, v);
    }
}

TEST_F(FileToolsTest, StampChecksumOfTheSixteenByteExample) {
    // First byte 1, the rest 0: 1 rotated fifteen times is 32768, stored low byte first. The
    // old contents of positions 13 to 16 play no part.
    ByteArray bytes(16, 0);
    bytes[0] = 1;
    bytes[12] = 0xAA;
    bytes[13] = 0xBB;
    bytes[14] = 0xCC;
    bytes[15] = 0xDD;
    const std::string file = Path("book.bin");
    Write(file, bytes);
    StampChecksum(file, file);  // in place
    ByteArray expected(16, 0);
    expected[0] = 1;
    expected[13] = 0x80;
    EXPECT_EQ(Read(file), expected);

    // Into another, longer file: it ends up holding exactly the stamped bytes.
    const std::string dest = Path("dest.bin");
    Write(dest, ByteArray(100, 0x55));
    StampChecksum(file, dest);
    EXPECT_EQ(Read(dest), expected);
}

TEST_F(FileToolsTest, StampChecksumOverflowAndOtherErrorsLeaveDestAlone) {
    // 16 zero bytes, then the bits of 0xBFFFFFFF, highest first: the sum becomes 0xBFFFFFFF, and
    // one more rotation gives 0x7FFFFFFF, the largest value that does not overflow.
    ByteArray bytes(16, 0);
    for (int k = 31; k >= 0; --k) bytes.push_back(static_cast<uint8_t>((0xBFFFFFFFu >> k) & 1));
    const std::string source = Path("source.bin");
    const std::string dest = Path("dest.bin");
    const ByteArray destBefore = Pattern(40);

    // Adding 0 after the last rotation still fits: 0x7FFFFFFF, stored as FF FF FF 7F.
    bytes.push_back(0);
    Write(source, bytes);
    Write(dest, destBefore);
    StampChecksum(source, dest);
    ByteArray stamped = Read(dest);
    ASSERT_EQ(stamped.size(), bytes.size());
    EXPECT_EQ((ByteArray(stamped.begin() + 12, stamped.begin() + 16)),
              (ByteArray{0xFF, 0xFF, 0xFF, 0x7F}));

    // Adding 255 instead overflows: error 6, nothing written.
    bytes.back() = 255;
    Write(source, bytes);
    Write(dest, destBefore);
    EXPECT_EQ(ErrorOf([&] { StampChecksum(source, dest); }), platform::err::kOverflow);
    EXPECT_EQ(Read(dest), destBefore);

    // Shorter than 16 bytes, or empty: error 9.
    Write(source, ByteArray(15, 1));
    EXPECT_EQ(ErrorOf([&] { StampChecksum(source, dest); }), platform::err::kSubscriptOutOfRange);
    Write(source, ByteArray());
    EXPECT_EQ(ErrorOf([&] { StampChecksum(source, dest); }), platform::err::kSubscriptOutOfRange);
    EXPECT_EQ(Read(dest), destBefore);

    // A missing Dest is an error and is not created; a missing Source too.
    Write(source, ByteArray(16, 1));
    EXPECT_EQ(ErrorOf([&] { StampChecksum(source, Path("nodest.bin")); }),
              platform::err::kFileNotFound);
    EXPECT_FALSE(fs::exists(Path("nodest.bin")));
    EXPECT_EQ(ErrorOf([&] { StampChecksum(Path("nosource.bin"), dest); }),
              platform::err::kFileNotFound);
    EXPECT_EQ(Read(dest), destBefore);
}

TEST_F(FileToolsTest, WholeFileBytesAndText) {
    const std::string file = Path("data.bin");
    Write(file, Pattern(10));
    WriteFileBytes(file, {1, 2});  // over a longer file: exactly the new bytes
    EXPECT_EQ(Read(file), (ByteArray{1, 2}));
    WriteFileBytes(file, {7});
    EXPECT_EQ(Read(file), (ByteArray{7}));
    ByteArray got;
    ReadFileBytes(file, got);
    EXPECT_EQ(got, (ByteArray{7}));

    Write(file, ByteArray());
    got = {9, 9};
    ReadFileBytes(file, got);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(ErrorOf([&] { ReadFileBytes(Path("missing"), got); }), platform::err::kFileNotFound);

    Write(file, {0x41, 0x00, 0x42});
    EXPECT_EQ(ReadTextFile(file), "A B");
    Write(file, ByteArray());
    EXPECT_EQ(ReadTextFile(file), "");

    WriteTextFile("caf\xe9\nline", file);
    EXPECT_EQ(Read(file), (ByteArray{'c', 'a', 'f', 0xe9, '\n', 'l', 'i', 'n', 'e'}));
    EXPECT_EQ(ReadTextFile(file), "caf\xe9\nline");

    // No file number stays open after any of these, also after an error.
    const int16_t before = platform::FreeFile();
    EXPECT_NE(ErrorOf([&] { ReadTextFile(Path("missing")); }), 0);
    EXPECT_EQ(platform::FreeFile(), before);
}

TEST_F(FileToolsTest, TruncateFileAnswersTrueOrNothing) {
    const std::string file = Path("t.bin");
    Write(file, Pattern(10));
    const std::optional<bool> cut = TruncateFile(file);
    ASSERT_TRUE(cut.has_value());
    EXPECT_TRUE(*cut);
    EXPECT_EQ(fs::file_size(file), 0u);
    EXPECT_TRUE(TruncateFile(Path("new.bin")).value_or(false));
    EXPECT_TRUE(fs::exists(Path("new.bin")));
    EXPECT_FALSE(TruncateFile(Path(std::string("nofolder") + S + "x.bin")).has_value());
}

TEST_F(FileToolsTest, PutZStringWritesBytesAndZero) {
    const std::string file = Path("z.bin");
    const int16_t num = OpenBinary(file, true);
    int32_t pos = 10;
    PutZString(num, pos, "AB");
    EXPECT_EQ(pos, 13);
    PutZString(num, pos, "");
    EXPECT_EQ(pos, 14);
    CloseFileNumber(num);
    ByteArray expected(13, 0);
    expected[9] = 'A';
    expected[10] = 'B';
    EXPECT_EQ(Read(file), expected);

    const int16_t in = OpenBinary(file, false);
    int32_t readPos = 10;
    EXPECT_EQ(ReadZString(in, readPos), "AB");
    EXPECT_EQ(readPos, 13);
    CloseFileNumber(in);
}

TEST_F(FileToolsTest, CopyFileRangeAtTheChunkBoundaries) {
    const std::string srcPath = Path("src.bin");
    const std::string dstPath = Path("dst.bin");
    const ByteArray src = Pattern(100000);
    Write(srcPath, src);
    const ByteArray dstBefore(120000, 0xEE);

    const struct {
        int64_t count;
        int32_t srcPos, dstPos;
    } cases[] = {{0, 1, 1},     {1, 5, 9},           {32767, 1, 2},       {32768, 3, 1},
                 {32769, 1, 1}, {65536, 100, 50000}, {65537 + 1000, 2, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const int writes = static_cast<int>(c.count / 32768 + (c.count % 32768 != 0));
        for (int attempt = 0; attempt < 3; ++attempt) {
            // 0: no fault; 1: the write after the last expected one fails (never reached);
            // 2: the last expected write fails.
            Write(dstPath, dstBefore);
            platform::faults::Reset();
            if (attempt == 1) platform::faults::FailNth(Op::Write, writes + 1);
            if (attempt == 2) {
                if (writes == 0) continue;
                platform::faults::FailNth(Op::Write, writes);
            }
            const int16_t dst = OpenBinary(dstPath, true);
            const int16_t srcNum = OpenBinary(srcPath, false);
            const bool ok = CopyFileRange(dst, c.dstPos, srcNum, c.srcPos,
                                          platform::Currency::FromInt(c.count));
            platform::faults::Reset();
            CloseFileNumber(srcNum);
            CloseFileNumber(dst);
            const ByteArray got = Read(dstPath);
            ASSERT_EQ(got.size(), dstBefore.size());
            // Copied: every byte of the range (attempt 2: all but the last chunk, which failed).
            const int64_t copied = attempt == 2 ? (writes - 1) * int64_t{32768} : c.count;
            EXPECT_EQ(ok, attempt != 2);
            for (int64_t i = 0; i < c.count; ++i) {
                const uint8_t want = i < copied ? src[static_cast<size_t>(c.srcPos - 1 + i)] : 0xEE;
                ASSERT_EQ(got[static_cast<size_t>(c.dstPos - 1 + i)], want)
                    << "attempt " << attempt << " byte " << i;
            }
            // Nothing outside the range changed.
            for (int64_t i = 0; i < c.dstPos - 1; ++i) ASSERT_EQ(got[static_cast<size_t>(i)], 0xEE);
            for (size_t i = static_cast<size_t>(c.dstPos - 1 + c.count); i < got.size(); ++i)
                ASSERT_EQ(got[i], 0xEE);
        }
    }
}

TEST_F(FileToolsTest, CopyFileRangeFailures) {
    const std::string srcPath = Path("src.bin");
    const std::string dstPath = Path("dst.bin");
    const ByteArray src = Pattern(100000);
    Write(srcPath, src);
    Write(dstPath, ByteArray(100000, 0xEE));
    const int16_t dst = OpenBinary(dstPath, true);
    const int16_t srcNum = OpenBinary(srcPath, false);
    // The source ends inside the second piece: false, the first chunk stays written.
    EXPECT_FALSE(CopyFileRange(dst, 1, srcNum, 60001, platform::Currency::FromInt(50000)));
    EXPECT_FALSE(CopyFileRange(dst, 1, srcNum, 1, platform::Currency::FromInt(-1)));
    EXPECT_FALSE(CopyFileRange(dst, 0, srcNum, 1, platform::Currency::FromInt(1)));  // position 0
    EXPECT_FALSE(CopyFileRange(srcNum, 1, dst, 1, platform::Currency::FromInt(1)));  // wrong modes
    // A count of 10.5 bytes is 10 whole bytes (halves to even).
    EXPECT_TRUE(CopyFileRange(dst, 90001, srcNum, 1, platform::Currency::FromRaw(105000)));
    CloseFileNumber(srcNum);
    CloseFileNumber(dst);
    const ByteArray got = Read(dstPath);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 32768, src.begin() + 60000));
    EXPECT_EQ(got[32768], 0xEE);
    EXPECT_TRUE(std::equal(got.begin() + 90000, got.begin() + 90010, src.begin()));
    EXPECT_EQ(got[90010], 0xEE);
}

TEST_F(FileToolsTest, CopyFileChunkedInOneMebibytePieces) {
    const size_t MiB = 1048576;
    const struct {
        size_t size;
        int writes;
    } cases[] = {{0, 0}, {MiB, 1}, {MiB + 1, 2}, {MiB * 5 / 2, 3}};
    const std::string source = Path("source.bin");
    const std::string dest = Path("dest.bin");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const ByteArray bytes = Pattern(c.size, 1);
        Write(source, bytes);
        // The write after the expected ones is never reached.
        fs::remove(dest);
        platform::faults::FailNth(Op::Write, c.writes + 1);
        EXPECT_TRUE(CopyFileChunked(source, dest));
        platform::faults::Reset();
        EXPECT_TRUE(Read(dest) == bytes);
        if (c.writes > 0) {
            // The last expected write fails: the error goes to the caller.
            fs::remove(dest);
            platform::faults::FailNth(Op::Write, c.writes);
            EXPECT_EQ(ErrorOf([&] { CopyFileChunked(source, dest); }), platform::err::kDiskFull);
            platform::faults::Reset();
        }
    }
    // Over a longer existing file the copy holds exactly the source's bytes.
    Write(source, Pattern(1000, 2));
    Write(dest, ByteArray(5000, 0xEE));
    EXPECT_TRUE(CopyFileChunked(source, dest));
    EXPECT_EQ(Read(dest), Pattern(1000, 2));
    // A missing source is an error and leaves no destination behind.
    const int16_t before = platform::FreeFile();
    EXPECT_EQ(ErrorOf([&] { CopyFileChunked(Path("missing"), Path("made.bin")); }),
              platform::err::kFileNotFound);
    EXPECT_FALSE(fs::exists(Path("made.bin")));
    EXPECT_EQ(platform::FreeFile(), before);
}

TEST_F(FileToolsTest, CompareFilesMarksDifferingPositions) {
    const std::string a = Path("a.bin");
    const std::string b = Path("b.bin");
    Write(a, {1, 2, 3, 4, 5});
    Write(b, {1, 2, 3, 4});
    EXPECT_TRUE(CompareFiles(a, b).empty());
    Write(b, {1, 2, 3, 4, 5});
    EXPECT_EQ(CompareFiles(a, b), (ByteArray{0, 0, 0, 0, 0, 0}));
    Write(b, {9, 2, 3, 4, 8});
    EXPECT_EQ(CompareFiles(a, b), (ByteArray{1, 0, 0, 0, 1, 0}));
    Write(a, ByteArray());
    Write(b, ByteArray());
    EXPECT_EQ(CompareFiles(a, b), (ByteArray{0}));

    // Across the reading blocks.
    ByteArray big = Pattern(70000);
    Write(a, big);
    big[65535] ^= 1;
    big[65536] ^= 1;
    Write(b, big);
    const ByteArray diff = CompareFiles(a, b);
    ASSERT_EQ(diff.size(), 70001u);
    for (size_t i = 0; i < diff.size(); ++i) {
        ASSERT_EQ(diff[i], (i == 65535 || i == 65536) ? 1 : 0) << i;
    }
    EXPECT_EQ(ErrorOf([&] { CompareFiles(a, Path("missing")); }), platform::err::kFileNotFound);
}

TEST_F(FileToolsTest, WipeFileOverwritesSixTimesThenDeletes) {
    const std::string file = Path("secret.bin");
    const size_t n = 1000;
    Write(file, ByteArray(n, 0xAA));
    // Stop before the sixth pass: the file then holds what the fifth pass wrote, the generator's
    // values 4n..5n-1 after the seed, each times 255 rounded to the nearest whole number.
    platform::Randomize(7);
    platform::faults::FailNth(Op::Open, 6);
    EXPECT_NE(ErrorOf([&] { WipeFile(file); }), 0);
    platform::faults::Reset();
    platform::Randomize(7);
    for (size_t i = 0; i < 4 * n; ++i) platform::Rnd();
    ByteArray expected(n);
    for (uint8_t& b : expected)
        b = static_cast<uint8_t>(platform::RoundToInt32(platform::Rnd() * 255.0));
    EXPECT_EQ(Read(file), expected);

    WipeFile(file);
    EXPECT_FALSE(fs::exists(file));
    // A missing file is created empty, wiped and deleted.
    WipeFile(Path("never.bin"));
    EXPECT_FALSE(fs::exists(Path("never.bin")));
}

TEST_F(FileToolsTest, CanWriteFileCreatesAMissingFile) {
    EXPECT_TRUE(CanWriteFile(Path("new.bin")));
    ASSERT_TRUE(fs::exists(Path("new.bin")));
    EXPECT_EQ(fs::file_size(Path("new.bin")), 0u);
    EXPECT_FALSE(CanWriteFile(Path(std::string("nofolder") + S + "x.bin")));
}

TEST_F(FileToolsTest, TryProceduresReportFailureAsFalse) {
    const std::string a = Path("a.txt");
    Write(a, {1, 2, 3});
    EXPECT_FALSE(TryCopyFile(Path("missing"), Path("copy.txt")));
    EXPECT_TRUE(TryCopyFile(a, Path("copy.txt")));
    EXPECT_EQ(Read(Path("copy.txt")), (ByteArray{1, 2, 3}));

    EXPECT_FALSE(TryRenameFile(Path("missing"), Path("x.txt")));
    EXPECT_FALSE(TryRenameFile(a, Path("copy.txt")));  // the target exists
    EXPECT_TRUE(TryRenameFile(a, Path("moved.txt")));
    EXPECT_TRUE(fs::exists(Path("moved.txt")));
    EXPECT_FALSE(fs::exists(a));

    EXPECT_FALSE(TryDeleteFile(Path("*.nomatch")));
    EXPECT_TRUE(TryDeleteFile(Path("*.txt")));
    EXPECT_FALSE(fs::exists(Path("moved.txt")));
    EXPECT_FALSE(fs::exists(Path("copy.txt")));

    EXPECT_FALSE(TryRunProgram("", 1));
    EXPECT_FALSE(TryRunProgram(Path("no-such-program") + " arg", 1));
    // This test program itself, told to list no tests.
    const std::string self =
        "\"" + platform::ExecutablePath() + "\" --gtest_list_tests --gtest_filter=None.None";
    EXPECT_FALSE(TryRunProgram(self, 5));  // not a window style
    EXPECT_TRUE(TryRunProgram(self, 0));
}

TEST_F(FileToolsTest, DeleteFolderFilesEmptiesAndRemovesTheFolder) {
    const std::string folder = Path("docs");
    fs::create_directories(folder);
    Write(folder + S + "one.txt", {1});
    Write(folder + S + "two.dat", {2});
    EXPECT_TRUE(DeleteFolderFiles(folder));
    EXPECT_FALSE(fs::exists(folder));

    fs::create_directories(folder);  // without files, with the trailing separator
    EXPECT_TRUE(DeleteFolderFiles(folder + S));
    EXPECT_FALSE(fs::exists(folder));

    // A subfolder keeps the folder: the files go, the error comes back.
    fs::create_directories(folder + S + "inner");
    Write(folder + S + "one.txt", {1});
    EXPECT_NE(ErrorOf([&] { DeleteFolderFiles(folder); }), 0);
    EXPECT_FALSE(fs::exists(folder + S + "one.txt"));
    EXPECT_TRUE(fs::exists(folder + S + "inner"));

    EXPECT_NE(ErrorOf([&] { DeleteFolderFiles(Path("missing")); }), 0);
}

// Sets PATH through putenv, which keeps the text it is given: each step uses its own slot, so
// the text in use is never the one being replaced.
void SetPath(int slot, const std::string& value) {
    static std::string slots[3];
    slots[slot] = "PATH=" + value;
    putenv(&slots[slot][0]);
}

// Waits up to five seconds for a file to appear.
bool WaitForFile(const std::string& path) {
    for (int i = 0; i < 100; ++i) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST_F(FileToolsTest, ShellOpenStartsTheOpenerWithThePath) {
    if (S == '\\') GTEST_SKIP() << "Windows opens documents with the real shell";
    // A stand-in opener first on PATH records what it was given instead of opening anything.
    const std::string bin = Path("bin");
    fs::create_directories(bin);
    const std::string record = Path("record.txt");
    {
        std::ofstream script(bin + "/xdg-open", std::ios::binary);
        script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record << ".tmp' && mv '" << record
               << ".tmp' '" << record << "'\n";
    }
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    const char* oldPath = std::getenv("PATH");
    const std::string saved = oldPath ? oldPath : "";
    SetPath(0, bin + ":" + saved);

    const std::string doc = Path("my book.html");
    Write(doc, {'<', 'p', '>'});
    EXPECT_GT(ShellOpen(doc), 32);
    ASSERT_TRUE(WaitForFile(record));
    const std::string line = doc + "\n";
    EXPECT_EQ(Read(record), ByteArray(line.begin(), line.end()));
    fs::remove(record);
    EXPECT_GT(ShellOpenDefault(doc), 32);
    ASSERT_TRUE(WaitForFile(record));

    // A missing document: file not found (2), the opener is not started.
    fs::remove(record);
    EXPECT_EQ(ShellOpen(Path("missing.html")), 2);
    // No opener on PATH: no associated program (31).
    SetPath(1, Path("empty-bin"));
    EXPECT_EQ(ShellOpen(doc), 31);
    SetPath(2, saved);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(record));
}

}  // namespace
