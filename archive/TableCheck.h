// The one check of an archive's header and entry table against the bytes around it. Every
// reader asks it (loading, the packer's listing, the launcher's search for its payload), so an
// archive one of them takes is an archive all of them take.
//
// The check accepts every table the container writes, and nothing that would make a reader
// allocate in proportion to a bad number or read past the end: records are walked by Length
// (never by DataPos), each record and each entry's data must lie before the limit, and a
// DataPos of 0 is allowed for an entry without data (a folder added to a working file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <vector>

#include "archive/ArchiveFormat.h"

namespace archive {

enum class TableStatus {
    Sound,       // the header and every record were checked
    NoHeader,    // the header does not fit before the limit; nothing was read
    Damaged,     // the header was read, but the count, a record or a data range does not fit
    ReadFailed,  // reading failed; Failure holds what the reader threw
};

struct TableResult {
    TableStatus Status = TableStatus::NoHeader;
    ArchiveHeader Header;               // as read; unset for NoHeader (and a failed header read)
    bool HeaderRead = false;            // Header holds the bytes at Start
    std::vector<ArchiveEntry> Entries;  // Sound only: the records, DataPos moved by DataShift
    std::vector<int64_t> RecordPos;     // Sound only: where each record lies
    std::vector<bool> Moved;            // Sound only: DataShift changed this record's DataPos
    int64_t FirstRecord = 0;            // Start + the header's size
    int64_t NextPos = 0;                // Sound only: after the last entry's data
    int64_t DataBytes = 0;              // Sound only: the data of every entry, in bytes
    std::exception_ptr Failure;         // ReadFailed only

    bool Sound() const { return Status == TableStatus::Sound; }
};

// Reads Count bytes at the 1-based position Pos into Buffer; returns how many it got (fewer at
// the end). May throw; the check then reports ReadFailed.
using ReadAt = std::function<size_t(int64_t Pos, void* Buffer, size_t Count)>;

// Checks the archive whose header is at Start (1-based). Limit is the first position that is
// not the archive's (the file's length + 1, or a book's trailer). DataShift: how far the archive
// was moved towards position 1 since its records were written (a copy of an archive that
// started further in a file); every non-zero DataPos is taken as DataPos - DataShift.
// Never throws for what it reads; a Start or Limit below 1 is NoHeader.
TableResult CheckTable(const ReadAt& Read, int64_t Start, int64_t Limit, int64_t DataShift = 0);

// The same, reading the open file number FileNum.
TableResult CheckTable(int16_t FileNum, int64_t Start, int64_t Limit, int64_t DataShift = 0);

}  // namespace archive
