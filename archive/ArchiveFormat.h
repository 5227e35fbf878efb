// The on-disk container format: the 74-byte header, the 271-byte entry record, the Kind code
// taken from a name, the password hash, and the fixed messages of the archive's error codes.
//
// Layout (positions are 1-based and absolute within the file that holds the archive):
//   header at S (74 bytes), then for each entry its record (271 bytes) directly followed by its
//   data (Length / 10,000 bytes; none for a folder entry, whose name ends in "\").
// Readers walk records by Length, never by DataPos; DataPos only locates an entry's data.
// Numbers are little-endian; records are encoded field by field (no struct copies), so the
// layout does not depend on the compiler's packing or the host's byte order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Numeric.h"

namespace archive {

constexpr size_t kSignatureWidth = 64;
constexpr size_t kFileNameWidth = 256;

// Header: Signature(64) Passworded(2) PasswordHash(4) FileCount(4).
constexpr size_t kHeaderSize = kSignatureWidth + 2 + 4 + 4;
// Entry: FileName(256) Active(2) Kind(1) Length(8) DataPos(4).
constexpr size_t kEntrySize = kFileNameWidth + 2 + 1 + 8 + 4;
static_assert(kHeaderSize == 74, "the header is 74 bytes on disk, packed");
static_assert(kEntrySize == 271, "an entry record is 271 bytes on disk, packed");

// Field offsets inside the records.
constexpr size_t kOffPassworded = 64;
constexpr size_t kOffPasswordHash = 66;
constexpr size_t kOffFileCount = 70;
constexpr size_t kOffActive = 256;
constexpr size_t kOffKind = 258;
constexpr size_t kOffLength = 259;
constexpr size_t kOffDataPos = 267;

// The signature every saved archive carries (padded with spaces to 64). Readers ignore it.
constexpr const char* kSignature = "Quorvelin";
// Separator of the folders inside an entry name, on every platform.
constexpr char kNameSep = '\\';
// Chunk size of every data copy.
constexpr int32_t kChunkSize = 32768;

// Kind codes.
constexpr uint8_t kKindText = 4;  // "txt"
constexpr uint8_t kKindPacked =
    0;  // already compressed media: jpg jpeg gif png mpg mpeg zip; folders
constexpr uint8_t kKindOther = 2;

struct ArchiveHeader {
    std::string Signature;     // held padded to 64 characters
    bool Passworded = false;   // on disk -1 / 0; any non-zero reads as true
    int32_t PasswordHash = 0;  // HashPassword of the password when Passworded, else 0
    int32_t FileCount = 0;     // number of entry records
};

struct ArchiveEntry {
    std::string FileName;       // "\" separates folders; held without the record's padding
    platform::Currency Length;  // byte count x 10,000
    int32_t DataPos = 0;        // absolute 1-based position of the first data byte
    bool Active = false;        // on disk -1 / 0; false marks an entry removed in memory
    uint8_t Kind = 0;
};

using HeaderBytes = std::array<uint8_t, kHeaderSize>;
using EntryBytes = std::array<uint8_t, kEntrySize>;

// Text fields: the bytes of the text (Windows-1252), padded with spaces or cut to width.
std::string FixedText(const std::string& Text, size_t Width);
// Removes trailing spaces, and only spaces.
std::string TrimRightSpaces(const std::string& Text);

HeaderBytes EncodeHeader(const ArchiveHeader& Header);
ArchiveHeader DecodeHeader(const uint8_t* Bytes);  // reads kHeaderSize bytes
EntryBytes EncodeEntry(const ArchiveEntry& Entry);
ArchiveEntry DecodeEntry(const uint8_t* Bytes);  // reads kEntrySize bytes

// Kind from a name: the text after the last "." anywhere in the name (folders included), or
// "NONE" without a ".", lower-cased: "txt" -> 4; jpg jpeg gif png mpg mpeg zip -> 0; else 2.
// Folder entries are not given a Kind by this (they get 0).
uint8_t KindFromName(const std::string& Name);

// Starting value of the password hash. With 1, v after k bytes is at most 2^(k+7) - 1 (each
// step gives at most 2v | 0xFF, reached by the byte that sets the low eight bits), and the hash
// fails when v >= 2^30 before a step. So every password of up to kLongestSurePassword bytes
// hashes, whatever its bytes; after the worst 24 bytes v is 2^31 - 1 and any 25th byte fails.
// (Longer passwords may hash when their bytes keep v small: 25 letters "z" do, 26 do not.)
constexpr int32_t kHashStart = 1;
constexpr int kLongestSurePassword = 24;

// v = kHashStart; per byte b: v = ((v * 2) | (v >> 24)) ^ b, the doubling overflow-checked.
// Throws platform::RuntimeError 6 (overflow) when the password is too long for the hash.
int32_t HashPassword(const std::string& Text);

// Error codes of the archive and their fixed messages ("" for an unknown code).
namespace code {
constexpr int32_t kNotInArchive = 1;
constexpr int32_t kFolderMissing = 2;
constexpr int32_t kReadOnly = 3;
constexpr int32_t kPassworded = 4;
constexpr int32_t kInvalidPassword = 5;
constexpr int32_t kNoFileOpened = 6;
constexpr int32_t kCorrupt = 7;
constexpr int32_t kInvalidPicture = 8;
constexpr int32_t kNotWritten = 9;
}  // namespace code
std::string ErrorMessage(int32_t Code);

}  // namespace archive
