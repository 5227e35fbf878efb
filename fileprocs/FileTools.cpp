// modFileSystem: byte transforms and file tools.
#include "fileprocs/FileTools.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "fileprocs/modFileSystem.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Numeric.h"
#include "platform/Owned.h"
#include "platform/Process.h"
#include "platform/Random.h"

namespace modFileSystem {

namespace {

constexpr size_t kCopyBuffer = 1048576;  // CopyFileChunked: one 1 MiB buffer
constexpr int64_t kRangeChunk = 32768;   // CopyFileRange: 32 KiB per read and write
constexpr size_t kStreamBlock = 65536;   // comparing and wiping go through memory in blocks

// Reads exactly n bytes at pos; a file that ends sooner is error 62, never zeros passed off as
// data.
void ReadExactly(int16_t num, int64_t pos, void* buffer, size_t n) {
    // Positions are 1-based, which is why callers pass off + 1.
    if (platform::GetBytes(num, pos, buffer, n) != n) {
        platform::Raise(platform::err::kInputPastEnd, "Input past end of file");
    }
}

std::string WithoutTrailingSep(const std::string& path) {
    // The size > 1 test keeps a lone separator (a root) as it is. For example, "C:\dir\" becomes
    // "C:\dir".
    if (path.size() > 1 && EndsWithBackslash(path)) return path.substr(0, path.size() - 1);
    return path;
}

}  // namespace

// For example, "Ma" gives n 2 and one group. With b2 = 0 the four indices are 19, 22, 4 and 0,
// which gives "TWEA", and the single padding byte turns the last character into "=", so the result
// is "TWE=".
std::string EncodeBase64(const std::string& Text) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const size_t n = Text.size();
    if (n == 0) return std::string();
    // groups is n / 3 rounded up, and pad below is 0, 1 or 2.
    const size_t groups = (n + 2) / 3;
    std::string out(groups * 4, '=');
    for (size_t g = 0; g < groups; ++g) {
        const auto at = [&](size_t i) -> unsigned {
            return i < n ? static_cast<unsigned char>(Text[i]) : 0u;
        };
        const unsigned b0 = at(3 * g), b1 = at(3 * g + 1), b2 = at(3 * g + 2);
        out[4 * g] = kAlphabet[b0 >> 2];
        out[4 * g + 1] = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        out[4 * g + 2] = kAlphabet[((b1 & 15) << 2) | (b2 >> 6)];
        out[4 * g + 3] = kAlphabet[b2 & 63];
    }
    // The padding bytes of the last group become "=".
    const size_t pad = groups * 3 - n;
    for (size_t k = 0; k < pad; ++k) out[out.size() - 1 - k] = '=';
    return out;
}

// The seed is the key's byte sum kept to 24 bits, and it reseeds the platform generator to fill a
// 2048-byte table. The table is built before the empty checks, so the generator is reseeded even
// for empty Data. An empty Key with non-empty Data raises error 9.
void ScrambleBytes(ByteArray& Data, const ByteArray& Key) {
    uint32_t seed = 0;
    for (uint8_t b : Key) seed = (seed + b) & 0xFFFFFFu;
    platform::Randomize(static_cast<double>(seed));
    uint8_t table[2048];
    for (uint8_t& entry : table) {
        entry = static_cast<uint8_t>(static_cast<double>(platform::Rnd()) * 256.0);
    }
    if (Data.empty()) return;
    if (Key.empty()) platform::Raise(platform::err::kSubscriptOutOfRange, "Subscript out of range");

    size_t j = 0;
    size_t p = 0;
    // The XOR stream depends only on Key, i and p, never on Data. Applying it twice restores the
    // input, which is why the scramble and unscramble calls are the same.
    for (size_t i = 0; i < Data.size(); ++i) {
        const uint8_t t = table[Key[j]];
        Data[i] = static_cast<uint8_t>(Data[i] ^ t ^ table[p]);
        // Key bytes index 0 to 255 of the table, and the mask keeps p within 0 to 2047.
        p = ((i + p) ^ t) & 2047;
        if (++j == Key.size()) j = 0;
    }
}

void ScrambleData(ByteArray& Data, const ByteArray& Key) {
    ScrambleBytes(Data, Key);
}

void UnscrambleData(ByteArray& Data, const ByteArray& Key) {
    ScrambleBytes(Data, Key);
}

int32_t rotateleft1(int32_t& Value) {
    // The rotation works on the unsigned bit pattern, and memcpy stores that pattern back. For
    // example, 0x80000001 becomes 0x00000003.
    const uint32_t v = static_cast<uint32_t>(Value);
    const uint32_t r = (v << 1) | (v >> 31);
    std::memcpy(&Value, &r, sizeof Value);
    return Value;
}

void StampChecksum(const std::string& Source, const std::string& Dest) {
    ByteArray bytes;
    ReadFileBytes(Source, bytes);
    if (bytes.size() < 16) {
        platform::Raise(platform::err::kSubscriptOutOfRange,
                        "Subscript out of range: a stamped file has at least 16 bytes");
    }
    // Bytes 12 to 15 are zeroed before summing, so the stored checksum is not part of its own
    // input.
    std::fill(bytes.begin() + 12, bytes.begin() + 16, uint8_t{0});
    int32_t sum = 0;
    // Each byte rotates the sum left by one and then adds the byte. For example, bytes 1 and 2
    // give 0 then 1, then 2 + 2 = 4.
    for (uint8_t b : bytes) {
        rotateleft1(sum);
        sum = platform::CheckedAdd32(sum, b);
    }
    const uint32_t u = static_cast<uint32_t>(sum);
    // The sum is stored least significant byte first at offsets 12 to 15.
    for (int k = 0; k < 4; ++k) bytes[12 + k] = static_cast<uint8_t>(u >> (8 * k));

    // Dest must exist as a file. It is rewritten in place rather than deleted first, so a
    // failure to write never leaves the caller without the file.
    if (platform::GetAttributes(Dest) & platform::attr::kDirectory) {
        platform::Raise(platform::err::kFileNotFound, "File not found: " + Dest);
    }
    const int16_t num = OpenBinary(Dest, true);
    platform::OwnedFile owned(num);
    platform::PutBytes(num, 1, bytes.data(), bytes.size());
    // This truncation drops the tail of a Dest that was longer than the stamped bytes.
    if (platform::LengthOf(num) > static_cast<int64_t>(bytes.size())) {
        platform::SetLength(num, static_cast<int64_t>(bytes.size()));
    }
    owned.Reset();
}

void ReadFileBytes(const std::string& Path, ByteArray& Bytes) {
    const int16_t num = OpenBinary(Path, false);
    platform::OwnedFile owned(num);
    const int32_t length = platform::ToInt32(platform::LengthOf(num));
    // The bytes are read into a local buffer and moved into Bytes only after the read succeeds, so
    // a failure leaves the caller's Bytes unchanged. A zero length gives an empty array.
    ByteArray bytes(static_cast<size_t>(length));
    if (length > 0) ReadExactly(num, 1, bytes.data(), bytes.size());
    owned.Reset();
    Bytes = std::move(bytes);
}

void WriteFileBytes(const std::string& Path, const ByteArray& Bytes) {
    // Dest is truncated first, so a shorter write leaves no old tail. A failed truncation returns
    // nullopt rather than raising, and the open below then decides.
    TruncateFile(Path);
    const int16_t num = OpenBinary(Path, true);
    platform::OwnedFile owned(num);
    if (!Bytes.empty()) platform::PutBytes(num, 1, Bytes.data(), Bytes.size());
    owned.Reset();
}

std::optional<bool> TruncateFile(const std::string& Path) {
    try {
        const int16_t num = OpenText(Path, true);
        platform::OwnedFile owned(num);
        platform::PrintText(num, std::string());
        // Closing happens inside the try, so a failure to close is also reported as nullopt.
        platform::Close(owned.Release());
        return true;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string ReadTextFile(const std::string& Path) {
    const int16_t num = OpenBinary(Path, false);
    platform::OwnedFile owned(num);
    const int32_t length = platform::ToInt32(platform::LengthOf(num));
    if (length == 0) return std::string();
    std::string text(static_cast<size_t>(length), '\0');
    ReadExactly(num, 1, &text[0], text.size());
    owned.Reset();
    // Embedded NULs become spaces, so the returned text never holds a NUL.
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

void WriteTextFile(const std::string& Text, const std::string& Path) {
    const int16_t num = OpenText(Path, true);
    platform::OwnedFile owned(num);
    platform::PrintText(num, Text);
    owned.Reset();
}

// Each character is written at Pos, followed by a terminating zero, and Pos ends one past that
// zero. For example, "ab" at Pos 10 fills 10, 11 and 12 (the zero), and Pos becomes 13.
void PutZString(int16_t FileNum, int32_t& Pos, const std::string& Text) {
    for (char c : Text) {
        platform::PutBytes(FileNum, Pos, &c, 1);
        Pos = platform::CheckedAdd32(Pos, 1);
    }
    const char zero = 0;
    platform::PutBytes(FileNum, Pos, &zero, 1);
    Pos = platform::CheckedAdd32(Pos, 1);
}

bool CopyFileChunked(const std::string& Source, const std::string& Dest) {
    // The source is opened first, so a missing source does not leave an empty Dest behind.
    const int16_t src = OpenBinary(Source, false);
    platform::OwnedFile srcFile(src);
    const int16_t dst = OpenBinary(Dest, true);
    platform::OwnedFile dstFile(dst);
    const int64_t length = platform::LengthOf(src);

    std::vector<uint8_t> buffer(kCopyBuffer);
    const int64_t full = static_cast<int64_t>(kCopyBuffer);
    int64_t off = 0;
    // Full buffers are copied only while more than one full buffer remains, so the final piece,
    // even a full one, goes through rest. A length of exactly 1 MiB skips the loop with rest 1
    // MiB, and a length of 0 copies nothing.
    while (off + full < length) {
        ReadExactly(src, off + 1, buffer.data(), kCopyBuffer);
        platform::PutBytes(dst, off + 1, buffer.data(), kCopyBuffer);
        off += full;
    }
    const size_t rest = static_cast<size_t>(length - off);
    if (rest > 0) {
        ReadExactly(src, off + 1, buffer.data(), rest);
        platform::PutBytes(dst, off + 1, buffer.data(), rest);
    }
    // A copy holds the source's bytes and nothing else, also over a longer old Dest.
    if (platform::LengthOf(dst) > length) platform::SetLength(dst, length);
    srcFile.Reset();
    dstFile.Reset();
    return true;
}

// A negative rounded count and any std::exception both give false. For example, 70000 bytes go as
// two 32768-byte chunks and then a 4464-byte remainder, and a count of 0 copies nothing and
// returns true.
bool CopyFileRange(int16_t DestFileNum, int32_t DestPos, int16_t SrcFileNum, int32_t SrcPos,
                   platform::Currency ByteCount) {
    try {
        const int64_t count = ByteCount.RoundToInt64();
        if (count < 0) return false;
        int64_t done = 0;
        if (count >= kRangeChunk) {
            std::vector<uint8_t> buffer(static_cast<size_t>(kRangeChunk));
            while (done + kRangeChunk <= count) {
                ReadExactly(SrcFileNum, SrcPos, buffer.data(), buffer.size());
                platform::PutBytes(DestFileNum, DestPos, buffer.data(), buffer.size());
                done += kRangeChunk;
                SrcPos = platform::CheckedAdd32(SrcPos, static_cast<int32_t>(kRangeChunk));
                DestPos = platform::CheckedAdd32(DestPos, static_cast<int32_t>(kRangeChunk));
            }
        }
        if (done != count) {
            std::vector<uint8_t> buffer(static_cast<size_t>(count - done));
            ReadExactly(SrcFileNum, SrcPos, buffer.data(), buffer.size());
            platform::PutBytes(DestFileNum, DestPos, buffer.data(), buffer.size());
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

ByteArray CompareFiles(const std::string& Path1, const std::string& Path2) {
    const int16_t f1 = OpenBinary(Path1, false);
    platform::OwnedFile file1(f1);
    const int16_t f2 = OpenBinary(Path2, false);
    platform::OwnedFile file2(f2);
    const int64_t length = platform::LengthOf(f1);
    // Files of different lengths give an empty array.
    if (length != platform::LengthOf(f2)) return ByteArray();

    const int32_t n = platform::ToInt32(length);
    // The result has n + 1 bytes. Each of the first n is 1 where the files differ, and the last is
    // always 0. For example, 3-byte files that differ only in the middle give {0,1,0,0}, and two
    // empty files give {0}.
    ByteArray result(static_cast<size_t>(platform::CheckedAdd32(n, 1)), 0);
    std::vector<uint8_t> a(kStreamBlock), b(kStreamBlock);
    for (size_t off = 0; off < static_cast<size_t>(n); off += kStreamBlock) {
        const size_t k = std::min(kStreamBlock, static_cast<size_t>(n) - off);
        ReadExactly(f1, static_cast<int64_t>(off) + 1, a.data(), k);
        ReadExactly(f2, static_cast<int64_t>(off) + 1, b.data(), k);
        for (size_t i = 0; i < k; ++i) result[off + i] = a[i] != b[i] ? 1 : 0;
    }
    return result;
}

void WipeFile(const std::string& Path) {
    std::vector<uint8_t> block(kStreamBlock);
    // Each of the six passes reopens the file and overwrites its whole length with fresh random
    // bytes. The file is deleted only after the last pass.
    for (int pass = 0; pass < 6; ++pass) {
        const int16_t num = OpenBinary(Path, true);
        platform::OwnedFile owned(num);
        const int64_t length = platform::LengthOf(num);
        for (int64_t off = 0; off < length; off += static_cast<int64_t>(kStreamBlock)) {
            const size_t k = static_cast<size_t>(std::min<int64_t>(kStreamBlock, length - off));
            for (size_t i = 0; i < k; ++i) {
                block[i] = static_cast<uint8_t>(
                    platform::RoundToInt32(static_cast<double>(platform::Rnd()) * 255.0));
            }
            platform::PutBytes(num, off + 1, block.data(), k);
        }
        owned.Reset();
    }
    platform::Kill(Path);
}

bool CanWriteFile(const std::string& Path) {
    try {
        // Any std::exception from the open or the close gives false.
        const int16_t num = OpenBinary(Path, true);
        CloseFileNumber(num);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TryCopyFile(const std::string& Source, const std::string& Dest) {
    // A failing copy is reported through ResumeNext's result instead of being raised; the rename
    // and delete below work the same way.
    return platform::ResumeNext([&] { platform::CopyFile(Source, Dest); });
}

bool TryRenameFile(const std::string& OldPath, const std::string& NewPath) {
    return platform::ResumeNext([&] { platform::RenamePath(OldPath, NewPath); });
}

bool TryDeleteFile(const std::string& Path) {
    return platform::ResumeNext([&] { platform::Kill(Path); });
}

bool TryRunProgram(const std::string& CommandLine, int32_t WindowStyle) {
    platform::WindowStyle style = platform::WindowStyle::NormalFocus;
    // An unknown style code gives false without starting anything.
    if (!platform::WindowStyleFromCode(WindowStyle, style)) return false;
    return platform::ResumeNext([&] {
        const std::vector<std::string> args = platform::SplitCommandLine(CommandLine);
        // An empty command raises inside ResumeNext, so the caller gets false.
        if (args.empty()) {
            platform::Raise(platform::err::kFileNotFound, "File not found: empty command line");
        }
        // The program goes first; StartProgram makes it argv[0] itself.
        const std::vector<std::string> rest(args.begin() + 1, args.end());
        platform::StartProgram(args[0], rest, style);
    });
}

// ShellExecuteOpen's code is returned unchanged; the Win32 viewer treats a result above 32 as
// success.
int32_t ShellOpen(const std::string& Path) {
    return platform::ShellExecuteOpen(Path, std::string(), std::string(),
                                      platform::WindowStyle::NormalFocus);
}

int32_t ShellOpenDefault(const std::string& Path) {
    return platform::ShellExecuteOpen(Path, std::string(), std::string(),
                                      platform::WindowStyle::ShellDefault);
}

bool DeleteFolderFiles(const std::string& Path) {
    const std::string folder = WithoutTrailingSep(Path);
    // Raises error 76 unless the path, without its trailing separator, is a folder.
    if (!(platform::GetAttributes(folder) & platform::attr::kDirectory)) {
        platform::Raise(platform::err::kPathNotFound, "Path not found: " + folder);
    }
    // folder still ends in a separator only when it is a lone separator kept by
    // WithoutTrailingSep, so the separator is never doubled.
    const std::string pattern =
        EndsWithBackslash(folder) ? folder + "*" : folder + platform::kSep + "*";
    try {
        platform::Kill(pattern);
    } catch (const platform::RuntimeError& e) {
        // A folder without plain files has nothing to delete; that is not a failure.
        if (e.Number() != platform::err::kFileNotFound) throw;
    }
    // Only the folder's plain files are deleted by the wildcard above; RemoveDir then removes the
    // folder itself.
    platform::RemoveDir(folder);
    return true;
}

}  // namespace modFileSystem
