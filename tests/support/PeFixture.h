// Minimal PE images for tests of signed books: a DOS header, "PE\0\0", a COFF header and an
// optional header (PE32 or PE32+) with 16 data directories, a DOS stub's message between the DOS
// header and "PE" as linkers write it, padded with non-zero filler; and the
// two things a code signer does to a file: pad it with zeros to a multiple of 8, then append a
// certificate table and point the security entry (data directory 4) at it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace petest {

constexpr size_t kLfanew = 0x80;
constexpr size_t kOptional = kLfanew + 24;

inline void PutLE(std::string& b, size_t at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}
inline uint64_t GetLE(const std::string& b, size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<uint64_t>(static_cast<uint8_t>(b[at + static_cast<size_t>(i)])) << (8 * i);
    return v;
}

// Offsets inside a PE image made by MakeImage.
inline size_t RvaCountAt(bool plus) {
    return kOptional + (plus ? 108 : 92);
}
inline size_t SecurityEntryAt(bool plus) {
    return RvaCountAt(plus) + 4 + 4 * 8;
}
constexpr size_t kSizeOfOptionalHeaderAt = kLfanew + 4 + 16;
constexpr size_t kMagicAt = kOptional;

// An image of size bytes (at least 0x200): PE32+ when plus, else PE32; no certificate table.
inline std::string MakeImage(size_t size, bool plus = true) {
    std::string b(size, 'M');
    for (size_t i = 2; i < kOptional + 240 && i < size; ++i) b[i] = '\0';
    b[0] = 'M';
    b[1] = 'Z';
    PutLE(b, 0x3C, kLfanew, 4);
    const std::string stub =
        std::string("\x0E\x1F\xBA\x0E\x00\xB4\x09\xCD\x21\xB8\x01\x4C\xCD\x21", 14) +
        "This program cannot be run in DOS mode.\r\r\n$";
    b.replace(0x40, stub.size(), stub);
    b.replace(kLfanew, 4, std::string("PE\0\0", 4));
    PutLE(b, kLfanew + 4, plus ? 0x8664 : 0x14C, 2);  // Machine
    PutLE(b, kSizeOfOptionalHeaderAt, plus ? 240 : 224, 2);
    PutLE(b, kLfanew + 4 + 18, 0x0102, 2);  // Characteristics: executable, 32-bit
    PutLE(b, kMagicAt, plus ? 0x20B : 0x10B, 2);
    PutLE(b, RvaCountAt(plus), 16, 4);
    return b;
}

// What a signer does: zeros up to a multiple of 8 (when align), then a table of tableSize bytes
// (a WIN_CERTIFICATE header and filler) recorded in the security entry. Returns the table's offset.
inline size_t Sign(std::string& file, bool plus = true, size_t tableSize = 1432,
                   bool align = true) {
    if (align) file.append((8 - file.size() % 8) % 8, '\0');
    const size_t at = file.size();
    std::string table(tableSize, '\x5A');
    PutLE(table, 0, tableSize, 4);  // dwLength
    PutLE(table, 4, 0x0200, 2);     // wRevision
    PutLE(table, 6, 0x0002, 2);     // wCertificateType: PKCS#7 signed data
    file += table;
    PutLE(file, SecurityEntryAt(plus), at, 4);
    PutLE(file, SecurityEntryAt(plus) + 4, tableSize, 4);
    return at;
}

}  // namespace petest
