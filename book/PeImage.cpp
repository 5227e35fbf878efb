// Finding a PE image's certificate table: DOS header, "PE\0\0", COFF header, optional header
// (PE32 or PE32+), data directory entry 4. Offsets below count the first byte as 0, as the PE
// format does; reads go through the file table's 1-based positions.
#include "book/PeImage.h"

#include <cstddef>
#include <cstdint>

#include "platform/Error.h"
#include "platform/File.h"

namespace book {

namespace {

constexpr int64_t kDosHeaderSize = 64;
constexpr int64_t kLfanewAt = 0x3C;
constexpr int64_t kCoffHeaderSize = 20;
constexpr int64_t kSizeOfOptionalHeaderAt = 16;  // within the COFF header
constexpr uint16_t kPe32 = 0x10B;
constexpr uint16_t kPe32Plus = 0x20B;
// Within the optional header: NumberOfRvaAndSizes, then the data directories of 8 bytes each.
constexpr int64_t kRvaCountAtPe32 = 92;
constexpr int64_t kRvaCountAtPe32Plus = 108;
constexpr int64_t kSecurityEntry = 4;
constexpr int64_t kDirectoryEntrySize = 8;
constexpr int64_t kWinCertificateHeader = 8;  // dwLength, wRevision, wCertificateType
constexpr int kMaxPadding = 7;

uint32_t U32(const uint8_t* b) {
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}
uint16_t U16(const uint8_t* b) {
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

// Reads n bytes at 0-based offset, all of them inside a file of length bytes, or says no.
bool ReadAt(int16_t num, int64_t length, int64_t offset, uint8_t* buffer, int64_t n) {
    if (offset < 0 || n < 0 || offset > length || n > length - offset) return false;
    return platform::GetBytes(num, offset + 1, buffer, static_cast<size_t>(n)) ==
           static_cast<size_t>(n);
}

// The certificate table's offset when the headers are sound and the table ends at the end of the
// file; -1 otherwise.
int64_t CertificateTableStart(int16_t num, int64_t length) {
    uint8_t dos[kDosHeaderSize];
    if (!ReadAt(num, length, 0, dos, kDosHeaderSize) || dos[0] != 'M' || dos[1] != 'Z') return -1;
    const int64_t lfanew = static_cast<int32_t>(U32(dos + kLfanewAt));
    if (lfanew < kDosHeaderSize) return -1;  // negative, or inside the DOS header

    uint8_t coff[4 + kCoffHeaderSize];
    if (!ReadAt(num, length, lfanew, coff, sizeof coff)) return -1;
    if (coff[0] != 'P' || coff[1] != 'E' || coff[2] != 0 || coff[3] != 0) return -1;
    const int64_t optionalSize = U16(coff + 4 + kSizeOfOptionalHeaderAt);
    const int64_t optional = lfanew + static_cast<int64_t>(sizeof coff);

    uint8_t magicBytes[2];
    if (!ReadAt(num, length, optional, magicBytes, 2)) return -1;
    const uint16_t magic = U16(magicBytes);
    int64_t rvaCountAt = 0;
    if (magic == kPe32) {
        rvaCountAt = kRvaCountAtPe32;
    } else if (magic == kPe32Plus) {
        rvaCountAt = kRvaCountAtPe32Plus;
    } else {
        return -1;
    }
    // The entry must lie inside the optional header as its own size declares it.
    const int64_t entryAt = rvaCountAt + 4 + kSecurityEntry * kDirectoryEntrySize;
    if (entryAt + kDirectoryEntrySize > optionalSize) return -1;

    uint8_t count[4];
    uint8_t entry[kDirectoryEntrySize];
    if (!ReadAt(num, length, optional + rvaCountAt, count, 4) ||
        !ReadAt(num, length, optional + entryAt, entry, kDirectoryEntrySize)) {
        return -1;
    }
    if (U32(count) <= static_cast<uint32_t>(kSecurityEntry)) return -1;

    // Both halves are 32-bit; their sum is taken in 64 bits, so it cannot wrap.
    const int64_t tableAt = U32(entry);
    const int64_t tableSize = U32(entry + 4);
    if (tableSize < kWinCertificateHeader || tableAt + tableSize != length) return -1;
    if (tableAt < optional + entryAt + kDirectoryEntrySize) return -1;  // overlaps the headers

    // The first certificate's own length must fit the table.
    uint8_t first[4];
    if (!ReadAt(num, length, tableAt, first, 4)) return -1;
    const int64_t firstLength = U32(first);
    if (firstLength < kWinCertificateHeader || firstLength > tableSize) return -1;
    return tableAt;
}

}  // namespace

PeImageEnd ReadPeImageEnd(int16_t FileNum) {
    PeImageEnd result;
    result.Length = platform::LengthOf(FileNum);
    result.End = result.Length;
    int64_t tableAt = -1;
    platform::ResumeNext([&] { tableAt = CertificateTableStart(FileNum, result.Length); });
    if (tableAt < 0) return result;
    result.End = tableAt;
    result.Signed = true;
    if (tableAt % 8 == 0) {
        uint8_t before[kMaxPadding] = {};
        const int64_t n = tableAt < kMaxPadding ? tableAt : kMaxPadding;
        bool read = false;
        platform::ResumeNext(
            [&] { read = ReadAt(FileNum, result.Length, tableAt - n, before, n); });
        if (read) {
            while (result.Padding < n && before[n - 1 - result.Padding] == 0) ++result.Padding;
        }
    }
    return result;
}

int64_t EffectiveEnd(int16_t FileNum) {
    return ReadPeImageEnd(FileNum).End;
}

}  // namespace book
