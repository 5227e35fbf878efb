// Where a code-signed Windows executable really ends.
//
// Signing a PE image appends a certificate table to the file and records it in the security entry
// of the optional header's data directories (index 4). Unlike every other directory entry, that
// entry's address is a file offset. When the table ends exactly at the end of the file, the file
// counts as ending where the table starts: what came before it (the book's trailer) is still found.
//
// Only the headers needed to find that entry are read, each read checked against the file's
// length. Any damage, an image that is not PE, or a table elsewhere makes the rule not apply; the
// signature itself is never verified here (the operating system does that when the book starts).
#pragma once

#include <cstdint>

namespace book {

struct PeImageEnd {
    int64_t Length = 0;   // the file's length in bytes
    int64_t End = 0;      // bytes counting as the file: the table's offset when Signed, else Length
    bool Signed = false;  // a certificate table ends exactly at the end of the file
    // Zero bytes (0 to 7) right before End when Signed and End is a multiple of 8: a signer aligns
    // the table to 8 bytes by padding the file with zeros. They may also be the last bytes of what
    // was there before signing, so a reader decides which of them are padding.
    int Padding = 0;
};

// Reads the open file FileNum's PE headers. Raises only when the file's length cannot be had;
// a header that cannot be read or makes no sense gives Signed false and End = Length.
PeImageEnd ReadPeImageEnd(int16_t FileNum);

// The length that counts for the open file: ReadPeImageEnd(FileNum).End.
int64_t EffectiveEnd(int16_t FileNum);

}  // namespace book
