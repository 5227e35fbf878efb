// Encoding and decoding of the container's records, Kind codes, the password hash and the
// error messages. Pure logic: no file access here.
#include "archive/ArchiveFormat.h"

#include "platform/Error.h"
#include "platform/Text.h"

namespace archive {

namespace {

// Writes the low Width bytes of value, least significant first: 0x0102 at width 2 gives 02 01, and
// higher bytes are dropped.
void PutLE(uint8_t* out, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The inverse of PutLE: byte i supplies bits 8i to 8i+7, so 02 01 reads back as 0x0102.
uint64_t GetLE(const uint8_t* in, size_t width) {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) value |= static_cast<uint64_t>(in[i]) << (8 * i);
    return value;
}

// The field always fills exactly width bytes, because FixedText cuts or space-pads the text first.
void PutText(uint8_t* out, const std::string& text, size_t width) {
    const std::string fixed = FixedText(text, width);
    for (size_t i = 0; i < width; ++i) out[i] = static_cast<uint8_t>(fixed[i]);
}

// A true flag is -1 on disk, so its two bytes are FF FF.
int16_t FlagValue(bool flag) {
    return flag ? int16_t(-1) : int16_t(0);
}

}  // namespace

// "abc" at width 5 becomes "abc" plus two spaces; a text longer than Width loses its tail.
std::string FixedText(const std::string& Text, size_t Width) {
    std::string fixed = Text.substr(0, Width);
    fixed.resize(Width, ' ');
    return fixed;
}

// Only ' ' is trimmed, so tabs stay; an empty or all-space text gives "".
std::string TrimRightSpaces(const std::string& Text) {
    const size_t last = Text.find_last_not_of(' ');
    return last == std::string::npos ? std::string() : Text.substr(0, last + 1);
}

HeaderBytes EncodeHeader(const ArchiveHeader& Header) {
    HeaderBytes b{};
    PutText(b.data(), Header.Signature, kSignatureWidth);
    PutLE(b.data() + kOffPassworded, static_cast<uint16_t>(FlagValue(Header.Passworded)), 2);
    PutLE(b.data() + kOffPasswordHash, static_cast<uint32_t>(Header.PasswordHash), 4);
    PutLE(b.data() + kOffFileCount, static_cast<uint32_t>(Header.FileCount), 4);
    return b;
}

ArchiveHeader DecodeHeader(const uint8_t* Bytes) {
    ArchiveHeader h;
    // The signature keeps its padding, unlike entry names, which DecodeEntry trims.
    h.Signature.assign(reinterpret_cast<const char*>(Bytes), kSignatureWidth);
    h.Passworded = GetLE(Bytes + kOffPassworded, 2) != 0;
    // Going through uint32_t keeps the sign, so FF FF FF FF reads back as -1.
    h.PasswordHash =
        static_cast<int32_t>(static_cast<uint32_t>(GetLE(Bytes + kOffPasswordHash, 4)));
    h.FileCount = static_cast<int32_t>(static_cast<uint32_t>(GetLE(Bytes + kOffFileCount, 4)));
    return h;
}

EntryBytes EncodeEntry(const ArchiveEntry& Entry) {
    EntryBytes b{};
    PutText(b.data(), Entry.FileName, kFileNameWidth);
    PutLE(b.data() + kOffActive, static_cast<uint16_t>(FlagValue(Entry.Active)), 2);
    b[kOffKind] = Entry.Kind;
    // The raw scaled value is stored, so a 3-byte file's Length is written as 30,000.
    PutLE(b.data() + kOffLength, static_cast<uint64_t>(Entry.Length.Raw()), 8);
    PutLE(b.data() + kOffDataPos, static_cast<uint32_t>(Entry.DataPos), 4);
    return b;
}

ArchiveEntry DecodeEntry(const uint8_t* Bytes) {
    ArchiveEntry e;
    // Held at its length: the padding is the record's, not the name's.
    size_t length = kFileNameWidth;
    while (length > 0 && Bytes[length - 1] == ' ') --length;
    e.FileName.assign(reinterpret_cast<const char*>(Bytes), length);
    e.Active = GetLE(Bytes + kOffActive, 2) != 0;
    e.Kind = Bytes[kOffKind];
    e.Length = platform::Currency::FromRaw(static_cast<int64_t>(GetLE(Bytes + kOffLength, 8)));
    e.DataPos = static_cast<int32_t>(static_cast<uint32_t>(GetLE(Bytes + kOffDataPos, 4)));
    return e;
}

// For example "a.JPG" gives "jpg" and 0, and "readme" gives "none" and 2. A dot in a folder part
// counts too: for "v1.0\file" the text taken is "0\file", which gives 2.
uint8_t KindFromName(const std::string& Name) {
    const size_t dot = Name.rfind('.');
    const std::string ext =
        platform::LowerAnsi(dot == std::string::npos ? std::string("NONE") : Name.substr(dot + 1));
    if (ext == "txt") return kKindText;
    for (const char* packed : {"jpg", "jpeg", "gif", "png", "mpg", "mpeg", "zip"}) {
        if (ext == packed) return kKindPacked;
    }
    return kKindOther;
}

int32_t HashPassword(const std::string& Text) {
    int32_t v = kHashStart;
    for (unsigned char b : Text) {
        // The check before doubling keeps the arithmetic in range: below 2^30, v * 2 | t stays
        // under 2^31. For example, "A" (0x41) from v = 1 gives t = 0 and v = 2 ^ 0x41 = 0x43.
        if (v >= (1 << 30)) platform::Raise(platform::err::kOverflow, "Overflow");
        const int32_t t = v >> 24;
        v = ((v * 2) | t) ^ static_cast<int32_t>(b);
    }
    return v;
}

// Code 0 and any other unlisted code give "".
std::string ErrorMessage(int32_t Code) {
    switch (Code) {
        case code::kNotInArchive:
            return "File is not in the archive";
        case code::kFolderMissing:
            return "Folder doesn't exist";
        case code::kReadOnly:
            return "File is read only";
        case code::kPassworded:
            return "Passworded";
        case code::kInvalidPassword:
            return "Invalid password";
        case code::kNoFileOpened:
            return "No file opened";
        case code::kCorrupt:
            return "Archive is corrupt";
        case code::kInvalidPicture:
            return "Invalid picture file";
        case code::kNotWritten:
            return "File could not be written";
        default:
            return "";
    }
}

}  // namespace archive
