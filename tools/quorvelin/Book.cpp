// Finding the archive in a file: a packaged e-book through its trailer (signed or not), or a
// plain archive.
// Every count, length and position is checked against the file before it is believed.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "launcher/PayloadLocation.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "tools/quorvelin/Internal.h"

namespace qvcli {

namespace {

struct OpenFile {
    int16_t Num = 0;
    ~OpenFile() {
        if (Num != 0) platform::ResumeNext([&] { platform::Close(Num); });
    }
};

bool ReadExactly(int16_t num, int64_t pos, void* buffer, size_t n) {
    return platform::GetBytes(num, pos, buffer, n) == n;
}

// The archive at start, walked by lengths; every record must lie before limit (the first
// position that is not the archive's) and say what this system always writes (DataPos right
// after the record, a whole byte count, no data for a folder).
std::optional<Located> Walk(int16_t num, int64_t start, int64_t limit) {
    if (start < 1 || start + static_cast<int64_t>(archive::kHeaderSize) > limit) return std::nullopt;
    archive::HeaderBytes header{};
    if (!ReadExactly(num, start, header.data(), header.size())) return std::nullopt;
    Located found;
    found.StartPos = static_cast<int32_t>(start);
    found.Header = archive::DecodeHeader(header.data());
    const int64_t count = found.Header.FileCount;
    int64_t r = start + static_cast<int64_t>(archive::kHeaderSize);
    if (count < 0 || count > (limit - r) / static_cast<int64_t>(archive::kEntrySize)) {
        return std::nullopt;
    }
    for (int64_t i = 0; i < count; ++i) {
        archive::EntryBytes record{};
        if (r + static_cast<int64_t>(archive::kEntrySize) > limit ||
            !ReadExactly(num, r, record.data(), record.size())) {
            return std::nullopt;
        }
        const archive::ArchiveEntry entry = archive::DecodeEntry(record.data());
        const int64_t raw = entry.Length.Raw();
        if (raw < 0 || raw % platform::Currency::kScale != 0) return std::nullopt;
        const int64_t size = raw / platform::Currency::kScale;
        const int64_t dataPos = r + static_cast<int64_t>(archive::kEntrySize);
        if (entry.DataPos != dataPos || size > limit - dataPos) return std::nullopt;
        ListedEntry listed;
        listed.Name = archive::TrimRightSpaces(entry.FileName);
        listed.Size = size;
        listed.Kind = entry.Kind;
        listed.Folder = !listed.Name.empty() && listed.Name.back() == archive::kNameSep;
        if (listed.Name.empty() || (listed.Folder && size != 0)) return std::nullopt;
        found.DataBytes += size;
        found.Entries.push_back(std::move(listed));
        r = dataPos + size;
    }
    if (r - 1 > INT32_MAX) return std::nullopt;
    return found;
}

// The position of the first zero byte from pos up to (not including) limit, or 0.
int64_t FindZero(int16_t num, int64_t pos, int64_t limit) {
    const int64_t end = std::min(limit, pos + kLongestStoredPassword + 1);
    std::vector<char> buffer(4096);
    for (int64_t at = pos; at < end; at += static_cast<int64_t>(buffer.size())) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(buffer.size(), end - at));
        const size_t got = platform::GetBytes(num, at, buffer.data(), want);
        for (size_t i = 0; i < got; ++i) {
            if (buffer[i] == 0) return at + static_cast<int64_t>(i);
        }
        if (got < want) break;
    }
    return 0;
}

}  // namespace

Located Locate(const std::string& path) {
    OpenFile file;
    int64_t length = 0;
    try {
        uint32_t attributes = platform::GetAttributes(path);
        if (attributes & platform::attr::kDirectory) throw Failure(path, "is a folder, not a file");
        const int16_t num = platform::FreeFile();
        platform::OpenFile(num, path, platform::OpenMode::Binary, platform::Access::Read);
        file.Num = num;
        length = platform::LengthOf(num);
    } catch (const platform::RuntimeError& e) {
        if (e.Number() == platform::err::kFileNotFound || e.Number() == platform::err::kPathNotFound) {
            throw Failure(path, "no such file");
        }
        throw Failure(path, std::string("cannot be read: ") + e.what());
    }

    try {
        // A packaged book: trailer P, the stored password from P to its 0x00, the archive after it,
        // all before the trailer. The trailer is found as the launcher finds it: at the end of the
        // file, or before the certificate table of a code-signed Windows book.
        if (length >= 4 + 1 + static_cast<int64_t>(archive::kHeaderSize)) {
            const launcher::PayloadTrailer trailer = launcher::FindPayloadTrailer(file.Num);
            const int64_t trailerPos = trailer.Pos;
            const int32_t p = trailer.Value;
            if (trailerPos >= 1 + 1 + static_cast<int64_t>(archive::kHeaderSize)) {
                const int64_t zero = p >= 1 ? FindZero(file.Num, p, trailerPos) : 0;
                if (zero != 0) {
                    if (auto found = Walk(file.Num, zero + 1, trailerPos)) {
                        found->Packaged = true;
                        found->Signed = trailer.Signed;
                        found->PasswordPos = p;
                        found->StoredPassword.resize(static_cast<size_t>(zero - p));
                        if (zero > p) {
                            platform::GetBytes(file.Num, p, found->StoredPassword.data(),
                                               found->StoredPassword.size());
                        }
                        return *found;
                    }
                }
            }
        }
        if (auto found = Walk(file.Num, 1, length + 1)) return *found;
    } catch (const platform::RuntimeError& e) {
        throw Failure(path, std::string("cannot be read: ") + e.what());
    }
    throw Failure(path, "is neither an archive nor a packaged e-book (or it is damaged)");
}

}  // namespace qvcli
