// Finding the archive in a file: a packaged e-book through its trailer (signed or not), or a
// plain archive. The one place that decides which of the two a file is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/ArchiveFormat.h"
#include "book/Refusal.h"

namespace book {

struct ListedEntry {
    std::string Name;  // right-trimmed
    int64_t Size = 0;
    int64_t DataAt = 0;  // position of the first data byte, found by walking the records
    uint8_t Kind = 0;
    bool Folder = false;
};

struct Located {
    bool Packaged = false;
    bool Signed = false;         // packaged books only: a code-signed Windows executable
    int32_t PasswordPos = 0;     // P, packaged books only
    std::string StoredPassword;  // packaged books only
    int32_t StartPos = 1;        // the archive header
    int64_t NextPos = 0;         // the first position after the archive
    archive::ArchiveHeader Header;
    std::vector<ListedEntry> Entries;
    int64_t DataBytes = 0;
};

// A packaged e-book when its trailer points inside the file at a zero-terminated string followed
// by a sound archive (archive/TableCheck.h) that ends at the trailer (book::CheckPayloadAt, the
// launcher's test too); else a plain archive when the file holds a sound one from its first
// byte. A code-signed Windows book ends where its certificate table starts (book/PeImage.h).
// Raises Refusal (the path and the cause) otherwise: no such file, a folder, unreadable, neither
// kind.
Located Locate(const std::string& path);

}  // namespace book
