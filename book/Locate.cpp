// Finding the archive in a file. Every count, length and position is checked against the file
// before it is believed.
#include "book/Locate.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "archive/TableCheck.h"
#include "book/PayloadLocation.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Owned.h"

namespace book {

namespace {

// The archive at start as every reader checks it (archive/TableCheck.h), walked up to limit.
// Nothing when it is not sound; a failed read passes on as the reader's error.
std::optional<Located> Walk(int16_t num, int64_t start, int64_t limit) {
    archive::TableResult table = archive::CheckTable(num, start, limit);
    if (table.Status == archive::TableStatus::ReadFailed) std::rethrow_exception(table.Failure);
    if (!table.Sound()) return std::nullopt;
    Located found;
    found.StartPos = static_cast<int32_t>(start);
    found.Header = table.Header;
    found.NextPos = table.NextPos;
    found.DataBytes = table.DataBytes;
    found.Entries.reserve(table.Entries.size());
    int64_t record = start + static_cast<int64_t>(archive::kHeaderSize);
    for (const archive::ArchiveEntry& entry : table.Entries) {
        ListedEntry listed;
        listed.Name = archive::TrimRightSpaces(entry.FileName);
        listed.Size = entry.Length.RoundToInt64();
        listed.DataAt = record + static_cast<int64_t>(archive::kEntrySize);
        record = listed.DataAt + entry.Length.Raw() / platform::Currency::kScale;
        listed.Kind = entry.Kind;
        listed.Folder = !listed.Name.empty() && listed.Name.back() == archive::kNameSep;
        found.Entries.push_back(std::move(listed));
    }
    return found;
}

}  // namespace

Located Locate(const std::string& path) {
    platform::OwnedFile file;
    int64_t length = 0;
    try {
        uint32_t attributes = platform::GetAttributes(path);
        if (attributes & platform::attr::kDirectory) throw Refusal(path, "is a folder, not a file");
        file = platform::OwnedFile::Open(path, platform::OpenMode::Binary, platform::Access::Read);
        length = platform::LengthOf(file.Num());
    } catch (const platform::RuntimeError& e) {
        if (e.Number() == platform::err::kFileNotFound ||
            e.Number() == platform::err::kPathNotFound) {
            throw Refusal(path, "no such file");
        }
        throw Refusal(path, std::string("cannot be read: ") + e.what());
    }

    try {
        // A packaged book: trailer P, the stored password from P to its 0x00, the archive after it.
        // The trailer is found as the launcher finds it: at the end of the file, or before the
        // certificate table of a code-signed Windows book. The packer's books end their archive
        // at the trailer; that is tried first, then a plain archive from the first byte, then
        // any archive after the stored password that the launcher would read (which checks it
        // against the whole file).
        std::optional<Located> loose;
        if (length >= 4 + 1 + static_cast<int64_t>(archive::kHeaderSize)) {
            const book::PayloadTrailer trailer = book::FindPayloadTrailer(file.Num());
            const int32_t p = trailer.Value;
            const int64_t zero = p >= 1 && p < trailer.Pos
                                     ? book::FindStoredPasswordEnd(file.Num(), p, trailer.Pos)
                                     : 0;
            if (zero != 0) {
                auto packaged = [&](std::optional<Located> found) {
                    found->Packaged = true;
                    found->Signed = trailer.Signed;
                    found->PasswordPos = p;
                    found->StoredPassword.resize(static_cast<size_t>(zero - p));
                    if (zero > p) {
                        platform::GetBytes(file.Num(), p, found->StoredPassword.data(),
                                           found->StoredPassword.size());
                    }
                    return *found;
                };
                if (auto found = Walk(file.Num(), zero + 1, trailer.Pos)) {
                    if (found->NextPos == trailer.Pos) return packaged(std::move(found));
                }
                if (auto found = Walk(file.Num(), zero + 1, length + 1)) {
                    loose = packaged(std::move(found));
                }
            }
        }
        if (auto found = Walk(file.Num(), 1, length + 1)) return *found;
        if (loose) return *loose;
    } catch (const platform::RuntimeError& e) {
        throw Refusal(path, std::string("cannot be read: ") + e.what());
    }
    throw Refusal(path, "is neither an archive nor a packaged e-book (or it is damaged)");
}

}  // namespace book
