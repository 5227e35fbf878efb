// One run of arbitrary bytes, taken as a whole book file, through the readers of book/: the PE
// reader (ReadPeImageEnd, EffectiveEnd) and the payload location (FindPayloadTrailer,
// LocatePayload, Locate). Shared by the libFuzzer targets and the corpus replay test.
//
// Besides crashes and sanitizer reports, each run checks what the readers promise against the
// input's own bytes: positions inside the file, the stored password as the bytes up to its 0,
// the two readers of a book agreeing on where its archive starts, no file number left open.
// Each returns "" for a clean run, otherwise what went wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>

#include "archive/ArchiveFormat.h"
#include "book/Locate.h"
#include "book/PayloadLocation.h"
#include "book/PeImage.h"
#include "book/Refusal.h"
#include "fuzz/FuzzInput.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/Owned.h"

namespace qvfuzz {

namespace detail {

inline std::string Num(int64_t v) {
    return std::to_string(v);
}

// The bytes of the input at 1-based positions [From, To), "" when the range is not inside.
inline std::string Bytes(const uint8_t* Data, size_t Size, int64_t From, int64_t To) {
    if (From < 1 || To < From || To - 1 > static_cast<int64_t>(Size)) return "";
    return std::string(reinterpret_cast<const char*>(Data) + From - 1,
                       static_cast<size_t>(To - From));
}

// The little-endian 32-bit value at 0-based offset At; 0 when it is not inside.
inline uint32_t U32At(const uint8_t* Data, size_t Size, uint64_t At) {
    if (At > Size || Size - At < 4) return 0;
    const uint8_t* b = Data + At;
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

// The first 0 byte at or after the 1-based position From; 0 when there is none.
inline int64_t FirstZeroFrom(const uint8_t* Data, size_t Size, int64_t From) {
    for (int64_t at = From < 1 ? 1 : From; at <= static_cast<int64_t>(Size); ++at) {
        if (Data[at - 1] == 0) return at;
    }
    return 0;
}

inline std::string CheckPeImageEnd(const book::PeImageEnd& Image, const uint8_t* Data,
                                   size_t Size) {
    const int64_t length = static_cast<int64_t>(Size);
    if (Image.Length != length) return "Length " + Num(Image.Length) + " of " + Num(length);
    if (!Image.Signed) {
        if (Image.End != length || Image.Padding != 0)
            return "unsigned, yet End " + Num(Image.End) + " Padding " + Num(Image.Padding);
        return "";
    }
    // A signed image: "MZ", headers, then a table of at least one certificate header up to the end
    // whose first certificate's length fits it.
    if (Size < 2 || Data[0] != 'M' || Data[1] != 'Z') return "signed without MZ";
    if (Image.End < 64 || Image.End + 8 > length)
        return "signed, table at " + Num(Image.End) + " of " + Num(length);
    const auto at = static_cast<size_t>(Image.End);
    // The table is the one the security entry records: e_lfanew, "PE\0\0", the COFF header, then
    // the optional header, whose magic says where the data directories start.
    const uint64_t optional = uint64_t{U32At(Data, Size, 0x3C)} + 24;
    const uint32_t magic = U32At(Data, Size, optional) & 0xFFFF;
    const uint64_t entry = optional + (magic == 0x20B ? 108 : 92) + 4 + 4 * 8;
    if (U32At(Data, Size, entry) != Image.End ||
        U32At(Data, Size, entry + 4) != static_cast<uint64_t>(length - Image.End))
        return "signed, but the security entry does not record a table at " + Num(Image.End);
    const uint32_t first = U32At(Data, Size, at);
    if (first < 8 || first > static_cast<uint64_t>(length - Image.End))
        return "signed, first certificate's length " + Num(first) + " does not fit the table";
    if (Image.Padding < 0 || Image.Padding > 7) return "Padding " + Num(Image.Padding);
    if (Image.Padding > 0 && Image.End % 8 != 0) return "Padding before an unaligned table";
    for (int i = 1; i <= Image.Padding; ++i) {
        if (Data[at - static_cast<size_t>(i)] != 0) return "Padding counts a non-zero byte";
    }
    // The zeros are all counted: the byte before them is not one (or there are 7 already).
    if (Image.End % 8 == 0 && Image.Padding < 7 &&
        Data[at - 1 - static_cast<size_t>(Image.Padding)] == 0)
        return "Padding " + Num(Image.Padding) + " misses a zero before the table";
    return "";
}

}  // namespace detail

// The PE reader on the input file.
inline std::string RunPeInput(const uint8_t* Data, size_t Size, const std::filesystem::path& Root) {
    const std::string path = WriteInputFile(Data, Size, Root).string();
    const int16_t freeBefore = platform::FreeFile();
    book::PeImageEnd image;
    int64_t effective = 0;
    try {
        const platform::OwnedFile file =
            platform::OwnedFile::Open(path, platform::OpenMode::Binary, platform::Access::Read);
        image = book::ReadPeImageEnd(file.Num());
        effective = book::EffectiveEnd(file.Num());
    } catch (const std::exception& e) {
        return std::string("the PE reader raised: ") + e.what();
    }
    if (platform::FreeFile() != freeBefore) return "a file number was left open";
    if (effective != image.End)
        return "EffectiveEnd " + detail::Num(effective) + ", End " + detail::Num(image.End);
    return detail::CheckPeImageEnd(image, Data, Size);
}

// The payload location and Locate on the input file.
inline std::string RunPayloadInput(const uint8_t* Data, size_t Size,
                                   const std::filesystem::path& Root) {
    using detail::Num;
    const std::string path = WriteInputFile(Data, Size, Root).string();
    const int64_t length = static_cast<int64_t>(Size);
    const int16_t freeBefore = platform::FreeFile();

    // The trailer and what the PE reader says about where the book ends.
    book::PeImageEnd image;
    book::PayloadTrailer trailer;
    bool haveTrailer = false;
    bool payloadAtTrailer = false;
    try {
        const platform::OwnedFile file =
            platform::OwnedFile::Open(path, platform::OpenMode::Binary, platform::Access::Read);
        image = book::ReadPeImageEnd(file.Num());
        try {
            trailer = book::FindPayloadTrailer(file.Num());
            haveTrailer = true;
        } catch (const platform::RuntimeError&) {
            // Too short for a trailer: checked below.
        }
        if (haveTrailer)
            payloadAtTrailer = book::IsPayloadAt(file.Num(), trailer.Value, trailer.Pos);
    } catch (const std::exception& e) {
        return std::string("reading the trailer raised: ") + e.what();
    }
    if (const std::string fault = detail::CheckPeImageEnd(image, Data, Size); !fault.empty())
        return fault;
    if (haveTrailer != (image.End >= 4))
        return "a trailer " + std::string(haveTrailer ? "" : "not ") + "found in a book of " +
               Num(image.End) + " bytes";
    if (haveTrailer) {
        if (trailer.Signed != image.Signed) return "the trailer's Signed differs from the image's";
        if (trailer.Pos + 3 > image.End || trailer.Pos + 3 < image.End - image.Padding)
            return "trailer at " + Num(trailer.Pos) + ", the book ends at " + Num(image.End) +
                   " with " + Num(image.Padding) + " zeros";
        const std::string t = detail::Bytes(Data, Size, trailer.Pos, trailer.Pos + 4);
        const uint32_t value = static_cast<uint8_t>(t[0]) | static_cast<uint8_t>(t[1]) << 8 |
                               static_cast<uint8_t>(t[2]) << 16 |
                               static_cast<uint32_t>(static_cast<uint8_t>(t[3])) << 24;
        if (static_cast<int32_t>(value) != trailer.Value)
            return "the trailer's value is not its bytes";
    }

    // The launcher's reading: the stored password from P to its 0, before the trailer.
    const book::PayloadInfo info = book::LocatePayload(path);
    if (platform::FreeFile() != freeBefore) return "LocatePayload left a file number open";
    if (!info.Opened || info.Problem == book::PayloadProblem::NotOpened)
        return "LocatePayload could not open the input: " + info.OpenError;
    if ((info.Problem == book::PayloadProblem::NoTrailer) != !haveTrailer)
        return "NoTrailer does not match the trailer found";
    const int32_t p = trailer.Value;
    if (haveTrailer) {
        book::PayloadProblem expected = book::PayloadProblem::None;
        const int64_t zero = detail::FirstZeroFrom(Data, Size, p);
        if (p < 1) {
            expected = book::PayloadProblem::TrailerBelowOne;
        } else if (p >= trailer.Pos) {
            expected = book::PayloadProblem::TrailerPastEnd;
        } else if (zero == 0 || zero >= trailer.Pos) {
            expected = book::PayloadProblem::PasswordUnended;
        } else if (!payloadAtTrailer) {
            expected = book::PayloadProblem::NoArchive;  // never a password to ask for
        }
        if (info.Problem != expected)
            return "LocatePayload's problem " + Num(static_cast<int>(info.Problem)) + ", not " +
                   Num(static_cast<int>(expected));
        if (expected == book::PayloadProblem::None) {
            if (info.Offset != zero + 1)
                return "Offset " + Num(info.Offset) + " after the 0 at " + Num(zero);
            if (info.StoredPassword != detail::Bytes(Data, Size, p, zero))
                return "the stored password is not the bytes from P to its 0";
        }
        if ((expected == book::PayloadProblem::TrailerBelowOne ||
             expected == book::PayloadProblem::TrailerPastEnd) &&
            (info.Offset != p || !info.StoredPassword.empty()))
            return "a trailer out of range (" + Num(p) + ") gave Offset " + Num(info.Offset) +
                   " and a password of " + Num(static_cast<int64_t>(info.StoredPassword.size())) +
                   " bytes";
    }

    // The packer's and the CLI's reading: a packaged book, a plain archive, or a refusal.
    book::Located found;
    try {
        found = book::Locate(path);
    } catch (const book::Refusal&) {
        if (platform::FreeFile() != freeBefore) return "a refused Locate left a file number open";
        if (payloadAtTrailer) return "Locate refused a book whose trailer points at its payload";
        return "";
    } catch (const std::exception& e) {
        return std::string("Locate raised other than a refusal: ") + e.what();
    }
    if (platform::FreeFile() != freeBefore) return "Locate left a file number open";
    const int64_t headerEnd = found.StartPos + static_cast<int64_t>(archive::kHeaderSize);
    if (found.StartPos < 1 || headerEnd > found.NextPos || found.NextPos > length + 1)
        return "the archive at " + Num(found.StartPos) + " to " + Num(found.NextPos) +
               " is not inside " + Num(length) + " bytes";
    if (static_cast<int64_t>(found.Entries.size()) != found.Header.FileCount)
        return "entries listed " + Num(static_cast<int64_t>(found.Entries.size())) + " of " +
               Num(found.Header.FileCount);
    for (const book::ListedEntry& e : found.Entries) {
        if (e.Size < 0 || e.DataAt < headerEnd || e.DataAt > found.NextPos)
            return "entry " + e.Name + " with data at " + Num(e.DataAt) + " outside the archive";
    }
    if (payloadAtTrailer && (!found.Packaged || found.NextPos != trailer.Pos))
        return "Locate did not take the payload the trailer points at";
    if (!found.Packaged) {
        if (found.StartPos != 1 || found.PasswordPos != 0 || !found.StoredPassword.empty() ||
            found.Signed)
            return "a plain archive not at position 1, or with a book's fields";
        return "";
    }
    // A packaged book: the launcher must read the same stored password and archive position.
    if (!haveTrailer || found.PasswordPos != p || found.Signed != trailer.Signed)
        return "Locate's P " + Num(found.PasswordPos) + " is not the trailer's " + Num(p);
    if (found.StoredPassword != detail::Bytes(Data, Size, p, found.StartPos - 1) ||
        detail::Bytes(Data, Size, found.StartPos - 1, found.StartPos) != std::string(1, '\0'))
        return "Locate's stored password is not the bytes from P to its 0";
    if (info.Problem != book::PayloadProblem::None || info.Offset != found.StartPos ||
        info.StoredPassword != found.StoredPassword)
        return "Locate found a book at " + Num(found.StartPos) + " that LocatePayload reads at " +
               Num(info.Offset) + " (problem " + Num(static_cast<int>(info.Problem)) + ")";
    return "";
}

}  // namespace qvfuzz
