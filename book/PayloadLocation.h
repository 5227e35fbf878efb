// Finding the payload of a packaged e-book inside its own executable.
//
// The file ends in a 4-byte trailer: P, the 1-based position of the stored password, a 32-bit
// signed little-endian integer. At P the password's bytes follow, ended by a 0 byte; the archive
// header comes right after that byte.
#pragma once

#include <cstdint>
#include <string>

#include "archive/TableCheck.h"
#include "platform/Folder.h"

namespace book {

// Why no payload could be read; None when the stored password was read, ended with its 0 byte
// before the trailer, and a sound archive follows it up to the trailer (IsPayloadAt).
enum class PayloadProblem {
    None,
    NotOpened,        // the executable cannot be opened for reading (OpenError says why)
    NoTrailer,        // shorter than a trailer, or the trailer cannot be read
    TrailerBelowOne,  // the trailer's value is 0 or negative: a program without a payload
    TrailerPastEnd,   // the trailer points at itself or past the end of the file
    PasswordUnended,  // no 0 byte ends the stored password before the trailer
    NoArchive,        // after the stored password no sound archive ends at the trailer: the
                      // last 4 bytes of a cut file that happen to point inside it, or damage
    NotTheProgram,    // the file opened is not the running program's (OpenError says why)
};

// The longest stored password a book may carry: the packer refuses longer ones, and readers
// look this far for the 0 byte that ends it.
constexpr int64_t kLongestStoredPassword = 1 << 16;

// The position of the 0 byte that ends a stored password starting at Pos of the open file
// FileNum: the first 0 byte from Pos on, before Limit and within kLongestStoredPassword + 1
// bytes; 0 when there is none. Raises when the file cannot be read.
int64_t FindStoredPasswordEnd(int16_t FileNum, int64_t Pos, int64_t Limit);

// What the check of a book's payload read: the 0 byte that ends the stored password at P (0 when
// none) and the archive table after it (NoHeader when no 0 byte was found).
struct PayloadCheck {
    int64_t PasswordEnd = 0;
    archive::TableResult Table;
    bool Found = false;  // the table is sound and ends right at the trailer
};

// The one test of "a book's archive is here": P, read from a trailer at TrailerPos, points at a
// stored password whose 0 byte is followed by a sound archive (archive/TableCheck.h) that ends
// right at the trailer, as the packer writes a book. Raises when the password cannot be read (a
// failed table read is the Table's ReadFailed).
PayloadCheck CheckPayloadAt(int16_t FileNum, int32_t P, int64_t TrailerPos);

// CheckPayloadAt's Found; false, never raising, when anything cannot be read.
bool IsPayloadAt(int16_t FileNum, int32_t P, int64_t TrailerPos);

struct PayloadInfo {
    int32_t Offset = 0;  // P while only the trailer is read; the archive header's position after
    std::string StoredPassword;  // "" when none is stored or none could be read
    bool Opened = false;         // the executable could be opened for reading
    PayloadProblem Problem = PayloadProblem::None;
    std::string OpenError;  // the system's own words when the executable could not be opened
};

// Where the trailer of an open file is and what it says.
struct PayloadTrailer {
    int32_t Value = 0;    // P
    int64_t Pos = 0;      // the trailer's first byte (1-based); it ends at the book's end
    bool Signed = false;  // the file is a code-signed PE image (see PeImage.h)
};

// Finds the trailer of the open file FileNum: the 4 bytes at LengthOf - 3. In a code-signed PE
// image whose certificate table ends at the end of the file, the book ends where that table
// starts, so the trailer is the 4 bytes before it; when the signer padded the file with zeros to
// align the table, the trailer is the one before some of those zeros (up to 7) for which
// IsPayloadAt holds, and the 4 bytes right before the table when none does. Raises when the book is
// shorter than 4 bytes or cannot be read.
PayloadTrailer FindPayloadTrailer(int16_t FileNum);

// Why the file whose identity is Opened is not the program's own file Program: "" when it is, or
// when either cannot be told (the system could not say; nothing is refused on a guess).
std::string NotTheProgramReason(const platform::FileIdentity& Opened,
                                const platform::FileIdentity& Program);

// Opens FullName for reading, reads the trailer into Offset, reads the stored password at Offset
// (which then moves past its 0 byte, onto the archive header), checks that a sound archive lies
// there (IsPayloadAt: before anyone is asked for that password) and closes the file. Each step
// that fails is skipped: Offset starts at 0 and keeps the last value reached, the password stays
// empty. A trailer below 1 or past the end leaves Offset at the trailer's value and the password
// empty; NoArchive keeps both as read (the password is then no book's: never to be asked for).
// (which then moves past its 0 byte, onto the archive header) and closes the file. Each step that
// fails is skipped: Offset starts at 0 and keeps the last value reached, the password stays empty.
// A trailer below 1 or past the end leaves Offset at the trailer's value and the password empty.
// With Program given (the running program's identity, platform::RunningProgramIdentity), the
// file opened must be that one (NotTheProgramReason), else nothing is read from it.
// Never raises; the file is always closed.
PayloadInfo LocatePayload(const std::string& FullName, const platform::FileIdentity& Program = {});

}  // namespace book
