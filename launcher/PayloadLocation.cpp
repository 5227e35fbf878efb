// Payload location: trailer, stored password, archive position.
#include "launcher/PayloadLocation.h"

#include <algorithm>
#include <exception>
#include <cstdint>
#include <string>

#include "archive/ArchiveFormat.h"
#include "filesystem/modFileSystem.h"
#include "launcher/PeImage.h"
#include "platform/Error.h"
#include "platform/File.h"

namespace launcher {

namespace {

// The packer refuses stored passwords longer than this; the 0 byte is looked for this far.
constexpr int64_t kLongestStoredPassword = 1 << 16;

int32_t ReadInt32At(int16_t num, int64_t pos) {
    unsigned char bytes[4] = {0, 0, 0, 0};
    if (pos < 1 || platform::GetBytes(num, pos, bytes, 4) != 4) {
        platform::Raise(platform::err::kInputPastEnd, "Input past end of file");
    }
    const uint32_t value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                           (static_cast<uint32_t>(bytes[2]) << 16) |
                           (static_cast<uint32_t>(bytes[3]) << 24);
    return static_cast<int32_t>(value);
}

// Whether P, read from a trailer at trailerPos, points at a stored password whose 0 byte is
// followed by an archive that begins as the packer writes one: a header, and either no entry with
// the header ending at the trailer, or a first entry record whose data follows it directly, all
// before the trailer. Used only to tell a signer's zero padding from the trailer's own bytes.
bool LooksLikePayload(int16_t num, int32_t P, int64_t trailerPos) {
    if (P < 1 || P >= trailerPos) return false;
    const int64_t limit = std::min(trailerPos, static_cast<int64_t>(P) + kLongestStoredPassword + 1);
    int64_t zero = 0;
    char buffer[4096];
    for (int64_t at = P; at < limit && zero == 0; at += static_cast<int64_t>(sizeof buffer)) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(sizeof buffer, limit - at));
        const size_t got = platform::GetBytes(num, at, buffer, want);
        for (size_t i = 0; i < got; ++i) {
            if (buffer[i] == 0) {
                zero = at + static_cast<int64_t>(i);
                break;
            }
        }
        if (got < want) break;
    }
    if (zero == 0) return false;
    const int64_t header = zero + 1;
    const int64_t records = header + static_cast<int64_t>(archive::kHeaderSize);
    if (records > trailerPos) return false;
    archive::HeaderBytes h{};
    if (platform::GetBytes(num, header, h.data(), h.size()) != h.size()) return false;
    const int64_t count = archive::DecodeHeader(h.data()).FileCount;
    if (count == 0) return records == trailerPos;
    if (count < 0 || count > (trailerPos - records) / static_cast<int64_t>(archive::kEntrySize)) {
        return false;
    }
    archive::EntryBytes e{};
    if (platform::GetBytes(num, records, e.data(), e.size()) != e.size()) return false;
    const archive::ArchiveEntry first = archive::DecodeEntry(e.data());
    const int64_t dataPos = records + static_cast<int64_t>(archive::kEntrySize);
    const int64_t raw = first.Length.Raw();
    return first.DataPos == dataPos && raw >= 0 &&
           raw / platform::Currency::kScale <= trailerPos - dataPos;
}

// LooksLikePayload, with a failed read counting as no.
bool Plausible(int16_t num, int32_t P, int64_t trailerPos) {
    bool yes = false;
    platform::ResumeNext([&] { yes = LooksLikePayload(num, P, trailerPos); });
    return yes;
}

PayloadInfo Locate(const std::string& FullName) {
    using platform::ResumeNext;
    PayloadInfo info;
    int16_t fileNum = 0;
    info.Opened = ResumeNext([&] {
        try {
            fileNum = modFileSystem::OpenBinary(FullName, false);
        } catch (const std::exception& e) {
            info.OpenError = e.what();
            throw;
        }
    });
    if (!info.Opened) info.Problem = PayloadProblem::NotOpened;
    if (info.Opened) {
        int64_t trailerPos = 0;
        if (!ResumeNext([&] {
                const PayloadTrailer trailer = FindPayloadTrailer(fileNum);
                info.Offset = trailer.Value;
                trailerPos = trailer.Pos;
            })) {
            info.Problem = PayloadProblem::NoTrailer;
        } else if (info.Offset < 1) {
            info.Problem = PayloadProblem::TrailerBelowOne;
        } else if (info.Offset >= trailerPos) {
            info.Problem = PayloadProblem::TrailerPastEnd;
        }
        // ReadZString moves its position only when it succeeds, so a trailer below 1 (it raises)
        // or past the end (nothing to read) leaves Offset at the trailer's value.
        ResumeNext([&] {
            int32_t pos = info.Offset;
            std::string password = modFileSystem::ReadZString(fileNum, pos);
            info.StoredPassword = std::move(password);
            info.Offset = pos;
        });
        // The 0 byte must come before the trailer: Offset, just past it, at most at the trailer.
        if (info.Problem == PayloadProblem::None && info.Offset > trailerPos) {
            info.Problem = PayloadProblem::PasswordUnended;
        }
        ResumeNext([&] { modFileSystem::CloseFileNumber(fileNum); });
    }
    return info;
}

}  // namespace

PayloadTrailer FindPayloadTrailer(int16_t FileNum) {
    const PeImageEnd image = ReadPeImageEnd(FileNum);
    if (image.End < 4) platform::Raise(platform::err::kInputPastEnd, "Input past end of file");
    PayloadTrailer trailer;
    trailer.Signed = image.Signed;
    trailer.Pos = image.End - 3;
    trailer.Value = ReadInt32At(FileNum, trailer.Pos);
    if (image.Padding == 0 || Plausible(FileNum, trailer.Value, trailer.Pos)) return trailer;
    for (int skip = 1; skip <= image.Padding && image.End - skip >= 4; ++skip) {
        const int64_t pos = image.End - skip - 3;
        const int32_t value = ReadInt32At(FileNum, pos);
        if (Plausible(FileNum, value, pos)) {
            trailer.Pos = pos;
            trailer.Value = value;
            break;
        }
    }
    return trailer;
}

int32_t ReadPayloadTrailer(int16_t FileNum) { return FindPayloadTrailer(FileNum).Value; }

void LocatePayload(const std::string& FullName, int32_t& Offset, std::string& StoredPassword) {
    PayloadInfo info = Locate(FullName);
    Offset = info.Offset;
    StoredPassword = std::move(info.StoredPassword);
}

PayloadInfo LocatePayload(const std::string& FullName) { return Locate(FullName); }

}  // namespace launcher
