// Payload location: trailer, stored password, archive position.
#include "book/PayloadLocation.h"

#include <algorithm>
#include <exception>
#include <cstdint>
#include <string>

#include "archive/ArchiveFormat.h"
#include "archive/TableCheck.h"
#include "fileprocs/modFileSystem.h"
#include "book/PeImage.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/Folder.h"

namespace book {

namespace {

// Reads a little-endian 32-bit value at the 1-based position pos. A position below 1, or fewer
// than 4 bytes read, raises kInputPastEnd.
int32_t ReadInt32At(int16_t num, int64_t pos) {
    unsigned char bytes[4] = {0, 0, 0, 0};
    if (pos < 1 || platform::GetBytes(num, pos, bytes, 4) != 4) {
        platform::Raise(platform::err::kInputPastEnd, "Input past end of file");
    }
    // Bytes 10 00 00 00 give 16; FF FF FF FF give -1 after the cast to int32_t.
    const uint32_t value =
        static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
        (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return static_cast<int32_t>(value);
}

// Each step runs under ResumeNext, so a failure skips only that step and the function does not
// raise. Problem records the first check that failed, and later checks run only while it is still
// None.
PayloadInfo Locate(const std::string& FullName, const platform::FileIdentity& Program) {
    using platform::ResumeNext;
    PayloadInfo info;
    int16_t fileNum = 0;
    info.Opened = ResumeNext([&] {
        try {
            fileNum = modFileSystem::OpenBinary(FullName, false);
        } catch (const std::exception& e) {
            // The system's reason is kept before rethrowing, so ResumeNext still reports the open
            // as failed.
            info.OpenError = platform::ReasonOf(e);
            throw;
        }
    });
    if (!info.Opened) info.Problem = PayloadProblem::NotOpened;
    // With a known Program identity, a different file is closed at once and nothing is read from
    // it.
    if (info.Opened && Program.Known) {
        const std::string why = NotTheProgramReason(platform::IdentityOf(fileNum), Program);
        if (!why.empty()) {
            info.Problem = PayloadProblem::NotTheProgram;
            info.OpenError = why;
            ResumeNext([&] { modFileSystem::CloseFileNumber(fileNum); });
            return info;
        }
    }
    if (info.Opened) {
        int64_t trailerPos = 0;
        int32_t p = 0;
        if (!ResumeNext([&] {
                const PayloadTrailer trailer = FindPayloadTrailer(fileNum);
                info.Offset = trailer.Value;
                // p keeps P after Offset moves past the password, because IsPayloadAt needs the
                // password's start, not the header's.
                p = trailer.Value;
                trailerPos = trailer.Pos;
            })) {
            info.Problem = PayloadProblem::NoTrailer;
        } else if (info.Offset < 1) {
            info.Problem = PayloadProblem::TrailerBelowOne;
        } else if (info.Offset >= trailerPos) {
            info.Problem = PayloadProblem::TrailerPastEnd;
        }
        // Only a trailer inside the book points at a stored password: one below 1, at the
        // trailer itself or past it (into a signer's padding or certificate table, say) leaves
        // Offset at the trailer's value and the password empty.
        if (info.Problem == PayloadProblem::None) {
            ResumeNext([&] {
                int32_t pos = info.Offset;
                // ReadZString moves pos past the 0 byte. With P 100 and password "abc", the 0 byte
                // is at 103 and Offset becomes 104, the archive header.
                std::string password = modFileSystem::ReadZString(fileNum, pos);
                info.StoredPassword = std::move(password);
                info.Offset = pos;
            });
        }
        // The 0 byte must come before the trailer: Offset, just past it, at most at the trailer.
        if (info.Problem == PayloadProblem::None && info.Offset > trailerPos) {
            info.Problem = PayloadProblem::PasswordUnended;
        }
        // Where the password's 0 byte is, an archive must begin and end at the trailer, as the
        // packer writes it: otherwise the last bytes of a cut or damaged file only happen to
        // point inside it, and the "password" before them is no book's.
        if (info.Problem == PayloadProblem::None && !IsPayloadAt(fileNum, p, trailerPos)) {
            info.Problem = PayloadProblem::NoArchive;
        }
        // Reached on every path that opened the file, so the file is closed whatever failed
        // before.
        ResumeNext([&] { modFileSystem::CloseFileNumber(fileNum); });
    }
    return info;
}

}  // namespace

int64_t FindStoredPasswordEnd(int16_t FileNum, int64_t Pos, int64_t Limit) {
    // The search stops at the trailer or after kLongestStoredPassword + 1 bytes, whichever comes
    // first. Pos 100 with Limit 50000 gives end 50000.
    const int64_t end = std::min(Limit, Pos + kLongestStoredPassword + 1);
    char buffer[4096];
    for (int64_t at = Pos; at < end; at += static_cast<int64_t>(sizeof buffer)) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(sizeof buffer, end - at));
        const size_t got = platform::GetBytes(FileNum, at, buffer, want);
        for (size_t i = 0; i < got; ++i) {
            // Returns the 0 byte's own position. 0 means none, since positions start at 1.
            if (buffer[i] == 0) return at + static_cast<int64_t>(i);
        }
        // A short read means the file ended, so there is nothing more to search.
        if (got < want) break;
    }
    return 0;
}

PayloadCheck CheckPayloadAt(int16_t FileNum, int32_t P, int64_t TrailerPos) {
    PayloadCheck check;
    // A P below 1, or at or past the trailer, cannot start a password inside the book.
    if (P < 1 || P >= TrailerPos) return check;
    check.PasswordEnd = FindStoredPasswordEnd(FileNum, P, TrailerPos);
    if (check.PasswordEnd == 0) return check;
    // The archive begins right after the 0 byte and must end exactly where the trailer starts.
    check.Table = archive::CheckTable(FileNum, check.PasswordEnd + 1, TrailerPos);
    check.Found = check.Table.Sound() && check.Table.NextPos == TrailerPos;
    return check;
}

bool IsPayloadAt(int16_t FileNum, int32_t P, int64_t TrailerPos) {
    bool yes = false;
    // Any raise while reading leaves yes false.
    platform::ResumeNext([&] { yes = CheckPayloadAt(FileNum, P, TrailerPos).Found; });
    return yes;
}

PayloadTrailer FindPayloadTrailer(int16_t FileNum) {
    const PeImageEnd image = ReadPeImageEnd(FileNum);
    // Fewer than 4 bytes leave no room for a trailer.
    if (image.End < 4) platform::Raise(platform::err::kInputPastEnd, "Input past end of file");
    PayloadTrailer trailer;
    trailer.Signed = image.Signed;
    // For an unsigned 1000-byte file, End is 1000 and the trailer occupies 997 to 1000.
    trailer.Pos = image.End - 3;
    trailer.Value = ReadInt32At(FileNum, trailer.Pos);
    // With no padding, or with the trailer before the table already valid, that trailer stands.
    // Otherwise each zero byte before the table is tried as padding, nearest first; if none
    // passes, the 4 bytes right before the table stay.
    if (image.Padding == 0 || IsPayloadAt(FileNum, trailer.Value, trailer.Pos)) return trailer;
    for (int skip = 1; skip <= image.Padding && image.End - skip >= 4; ++skip) {
        const int64_t pos = image.End - skip - 3;
        const int32_t value = ReadInt32At(FileNum, pos);
        if (IsPayloadAt(FileNum, value, pos)) {
            trailer.Pos = pos;
            trailer.Value = value;
            break;
        }
    }
    return trailer;
}

std::string NotTheProgramReason(const platform::FileIdentity& Opened,
                                const platform::FileIdentity& Program) {
    // An identity that cannot be told never causes a refusal.
    if (!Opened.Known || !Program.Known || Opened == Program) return "";
    return "this is not the file the book was started from (it was renamed or replaced since)";
}

PayloadInfo LocatePayload(const std::string& FullName, const platform::FileIdentity& Program) {
    return Locate(FullName, Program);
}

}  // namespace book
