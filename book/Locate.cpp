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

// The archive at start as every reader checks it (archive/TableCheck.h), from its checked table.
// Nothing when it is not sound; a failed read passes on as the reader's error.
std::optional<Located> Walk(const archive::TableResult& table, int64_t start) {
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
        // A packaged book: trailer P, the stored password from P to its 0x00, the archive after it,
        // ending at the trailer as the packer writes it (what the launcher checks before it asks
        // for a password: book::IsPayloadAt). The trailer is found as the launcher finds it: at
        // the end of the file, or before the certificate table of a code-signed Windows book.
        // Else a plain archive from the first byte.
        if (length >= 4 + 1 + static_cast<int64_t>(archive::kHeaderSize)) {
            const book::PayloadTrailer trailer = book::FindPayloadTrailer(file.Num());
            const int32_t p = trailer.Value;
            const book::PayloadCheck check = book::CheckPayloadAt(file.Num(), p, trailer.Pos);
            const int64_t zero = check.PasswordEnd;
            if (zero != 0) {
                std::optional<Located> found = Walk(check.Table, zero + 1);
                if (found && check.Found) {
                    found->Packaged = true;
                    found->Signed = trailer.Signed;
                    found->PasswordPos = p;
                    found->StoredPassword.resize(static_cast<size_t>(zero - p));
                    if (zero > p) {
                        platform::GetBytes(file.Num(), p, found->StoredPassword.data(),
                                           found->StoredPassword.size());
                    }
                    return *found;
                }
            }
        }
        if (auto found = Walk(archive::CheckTable(file.Num(), 1, length + 1), 1)) return *found;
    } catch (const platform::RuntimeError& e) {
        throw Refusal(path, std::string("cannot be read: ") + e.what());
    }
    throw Refusal(path, "is neither an archive nor a packaged e-book (or it is damaged)");
}

}  // namespace book
