// The check of an archive's header and entry table: pure logic over a reader.
#include "archive/TableCheck.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/File.h"
#include "platform/Numeric.h"

namespace archive {

namespace {

constexpr int64_t kHeaderLen = static_cast<int64_t>(kHeaderSize);
constexpr int64_t kEntryLen = static_cast<int64_t>(kEntrySize);
// Records kept ready before any is read: a count the file could hold still says nothing about
// what the records are, so memory grows with the records actually read.
constexpr int64_t kReserveAtMost = 4096;

}  // namespace

TableResult CheckTable(const ReadAt& Read, int64_t Start, int64_t Limit, int64_t DataShift) {
    TableResult result;
    if (Start < 1 || Limit < 1 || Start > Limit - kHeaderLen) return result;
    result.FirstRecord = Start + kHeaderLen;
    try {
        HeaderBytes header{};
        if (Read(Start, header.data(), header.size()) != header.size()) return result;
        result.Header = DecodeHeader(header.data());
        result.HeaderRead = true;
        result.Status = TableStatus::Damaged;

        // The table is never larger than the bytes before the limit can hold.
        const int64_t count = result.Header.FileCount;
        if (count < 0 || count > (Limit - result.FirstRecord) / kEntryLen) return result;
        std::vector<ArchiveEntry> entries;
        std::vector<int64_t> positions;
        std::vector<bool> moved;
        const size_t ready = static_cast<size_t>(std::min(count, kReserveAtMost));
        entries.reserve(ready);
        positions.reserve(ready);
        moved.reserve(ready);

        int64_t pos = result.FirstRecord;
        int64_t dataBytes = 0;
        for (int64_t i = 0; i < count; ++i) {
            if (pos + kEntryLen > Limit) return result;
            EntryBytes record{};
            if (Read(pos, record.data(), record.size()) != record.size()) return result;
            ArchiveEntry entry = DecodeEntry(record.data());
            const int64_t raw = entry.Length.Raw();
            if (raw < 0 || raw / platform::Currency::kScale > Limit - 1) return result;
            // The next record follows this one's data: 271 + Length, summed in fixed point and
            // rounded, the way the container walks it.
            const int64_t next =
                (platform::Currency::FromInt(pos + kEntryLen) + entry.Length).RoundToInt64();
            // The data extraction will read lies before the limit too. A DataPos of 0 (an entry
            // without data written to a working file) stays 0 when moved.
            const int64_t dataPos = entry.DataPos == 0 ? 0 : int64_t{entry.DataPos} - DataShift;
            const int64_t bytes = entry.Length.RoundToInt64();
            if (next > Limit || dataPos < INT32_MIN || dataPos > INT32_MAX ||
                (bytes > 0 && (dataPos < 1 || dataPos + bytes > Limit))) {
                return result;
            }
            moved.push_back(dataPos != entry.DataPos);
            entry.DataPos = static_cast<int32_t>(dataPos);
            entries.push_back(std::move(entry));
            positions.push_back(pos);
            dataBytes += bytes;
            pos = next;
        }
        result.Entries = std::move(entries);
        result.RecordPos = std::move(positions);
        result.Moved = std::move(moved);
        result.NextPos = pos;
        result.DataBytes = dataBytes;
        result.Status = TableStatus::Sound;
    } catch (...) {
        result.Status = TableStatus::ReadFailed;
        result.Failure = std::current_exception();
    }
    return result;
}

TableResult CheckTable(int16_t FileNum, int64_t Start, int64_t Limit, int64_t DataShift) {
    // Each record lies right after the data of the entry before it: read in blocks, the records
    // of a run of small entries come out of one read.
    constexpr size_t kBlock = 64 * 1024;
    std::vector<uint8_t> block;
    int64_t blockPos = 0;
    size_t blockLength = 0;
    return CheckTable(
        [&](int64_t Pos, void* Buffer, size_t Count) -> size_t {
            if (Count > kBlock) return platform::GetBytes(FileNum, Pos, Buffer, Count);
            const int64_t blockEnd = blockPos + static_cast<int64_t>(blockLength);
            if (block.empty() || Pos < blockPos || Pos + static_cast<int64_t>(Count) > blockEnd) {
                // Every read lies before Limit: a block past it would only be memory touched
                // (and zeroed past the file's end) for nothing, which a small book feels.
                const size_t want =
                    Pos < Limit ? static_cast<size_t>(std::min<int64_t>(kBlock, Limit - Pos)) : 0;
                if (want < Count) return platform::GetBytes(FileNum, Pos, Buffer, Count);
                block.resize(want);
                blockPos = Pos;
                blockLength = 0;
                blockLength = platform::GetBytes(FileNum, Pos, block.data(), want);
            }
            const int64_t have = blockPos + static_cast<int64_t>(blockLength) - Pos;
            const size_t n = have <= 0 ? 0 : std::min(Count, static_cast<size_t>(have));
            if (n > 0) std::memcpy(Buffer, block.data() + (Pos - blockPos), n);
            return n;
        },
        Start, Limit, DataShift);
}

}  // namespace archive
