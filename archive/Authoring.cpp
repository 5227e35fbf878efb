// The writing side of clsFileArchive: adding files and folder trees to the working file,
// removing and renaming entries, the password, list boxes, and saving the archive alone or into
// an open file at any position.
//
// Positions are 32-bit. Nothing is written that would carry an archive's next free position
// past 2,147,483,647: such an addition or save is refused with the overflow error (6) before
// the first byte is written.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "archive/BookText.h"
#include "archive/clsFileArchive.h"
#include "fileprocs/modFileSystem.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Numeric.h"
#include "platform/Owned.h"

using archive::ArchiveEntry;
using platform::Currency;

namespace {

constexpr int64_t kMaxPosition = std::numeric_limits<int32_t>::max();

// Bytes of data that follow an entry's record.
int64_t DataBytes(const ArchiveEntry& Entry) {
    return Entry.Length.Raw() / Currency::kScale;
}

[[noreturn]] void RaisePastLimit() {
    platform::Raise(platform::err::kOverflow,
                    "Overflow: the archive would reach beyond position 2147483647");
}

}  // namespace

void clsFileArchive::AddFiles(const std::string& FileName) {
    SkippedNames.clear();
    if (!FileOpened()) {
        RaiseArchiveError(archive::code::kNoFileOpened);
        return;
    }
    if (OpenedReadOnly) {
        RaiseArchiveError(archive::code::kReadOnly);
        return;
    }

    const std::string name = modFileSystem::GetFileName(FileName);
    const std::string folderPart = FileName.substr(0, FileName.size() - name.size());
    if (!modFileSystem::EndsWithBackslash(FileName)) {
        AddEntry(folderPart, name);
        return;
    }

    // The listing is taken before anything is added, so the working file (should it lie in the
    // tree) is never listed half-written.
    std::string folder = FileName;
    const std::vector<modFileSystem::FileListItem> items = modFileSystem::ListFolder(folder);
    AddEntry(folderPart, name);
    for (const modFileSystem::FileListItem& item : items) {
        AddEntry(folderPart, name + item.FullPath.substr(FileName.size()));
    }
}

bool clsFileArchive::AddEntry(const std::string& FolderPart, const std::string& Name) {
    const std::string source = FolderPart + Name;
    // Raises 5 naming it for a name the book's code page cannot hold: never a mangled name.
    const std::string entryName = archive::StoredNameFromPath(Name);
    // The name as it will be stored and read back: cut to the field, trailing spaces gone.
    const std::string storedName =
        archive::TrimRightSpaces(archive::FixedText(entryName, archive::kFileNameWidth));
    if (FindEntry(storedName) >= 0) {
        SkippedNames.push_back(storedName);
        return false;
    }

    ArchiveEntry entry;
    entry.FileName = storedName;
    entry.Active = true;
    const bool isFolder = !storedName.empty() && storedName.back() == archive::kNameSep;

    platform::OwnedFile sourceFile;
    int64_t dataBytes = 0;
    if (!isFolder) {
        entry.Kind = archive::KindFromName(entryName);
        bool opened = platform::ResumeNext([&] {
            // A folder named without its final separator is no file to add.
            if (platform::GetAttributes(source) & platform::attr::kDirectory) {
                platform::Raise(platform::err::kPathFileAccessError, "Not a file: " + source);
            }
            sourceFile = platform::OwnedFile::Open(source, platform::OpenMode::Binary,
                                                   platform::Access::Read);
            dataBytes = platform::LengthOf(sourceFile.Num());
        });
        if (!opened) return false;
    }

    const int64_t recordPos = NextPos;
    const int64_t next = recordPos + static_cast<int64_t>(archive::kEntrySize) + dataBytes;
    if (next > kMaxPosition) RaisePastLimit();
    if (!isFolder) {
        entry.Length = Currency::FromInt(dataBytes);
        entry.DataPos = static_cast<int32_t>(recordPos + archive::kEntrySize);
    }

    RaiseFileNameChange(storedName);

    const archive::EntryBytes record = archive::EncodeEntry(entry);
    if (!platform::ResumeNext(
            [&] { platform::PutBytes(CurFileNum, recordPos, record.data(), record.size()); })) {
        return false;
    }
    if (!isFolder && !CopyData(CurFileNum, entry.DataPos, sourceFile.Num(), 1, entry.Length,
                               archive::kChunkSize)) {
        // Not counted: the next addition writes over what this one left behind.
        return false;
    }

    if (Entries.size() <= static_cast<size_t>(Header.FileCount)) {
        Entries.resize(static_cast<size_t>(Header.FileCount) + 1001);
    }
    // A slot looked at before (the count went down since) now holds another name.
    if (static_cast<size_t>(Header.FileCount) < IndexedCount_) ForgetNameIndex();
    Entries[static_cast<size_t>(Header.FileCount)] = entry;
    NextPos = static_cast<int32_t>(next);
    Header.FileCount += 1;
    platform::ResumeNext([&] { WriteHeader(); });
    return true;
}

void clsFileArchive::SaveToFileNum(int16_t DestFile, int32_t StartPos) {
    Header.Signature = archive::FixedText(archive::kSignature, archive::kSignatureWidth);

    // Only the entries the table really holds (a failed load may leave FileCount larger).
    const size_t count =
        std::min(static_cast<size_t>(std::max<int32_t>(Header.FileCount, 0)), Entries.size());

    // Where the open archive's records lie: they end at NextPos, so the first one is found by
    // walking back over every record and its data. This holds for the working file (75) and for
    // an archive loaded in place at any position (its StartPos + 74).
    int64_t storedBytes = 0;
    int64_t written = 0;
    int32_t activeCount = 0;
    for (size_t i = 0; i < count; ++i) {
        const int64_t size = static_cast<int64_t>(archive::kEntrySize) + DataBytes(Entries[i]);
        storedBytes += size;
        if (Entries[i].Active) {
            written += size;
            activeCount += 1;
        }
    }
    const int64_t firstRecord = static_cast<int64_t>(NextPos) - storedBytes;
    if (static_cast<int64_t>(StartPos) + static_cast<int64_t>(archive::kHeaderSize) + written >
        kMaxPosition) {
        RaisePastLimit();
    }

    archive::ArchiveHeader saved = Header;
    saved.FileCount = activeCount;
    const archive::HeaderBytes header = archive::EncodeHeader(saved);
    if (!platform::ResumeNext(
            [&] { platform::PutBytes(DestFile, StartPos, header.data(), header.size()); })) {
        RaiseArchiveError(archive::code::kNotWritten);
        return;
    }
    if (activeCount > 0 && firstRecord < 1) {
        // The table does not match the open file: nothing trustworthy to copy from.
        RaiseArchiveError(archive::code::kCorrupt);
        return;
    }

    int64_t d = static_cast<int64_t>(StartPos) + static_cast<int64_t>(archive::kHeaderSize);
    int64_t s = firstRecord;
    for (size_t i = 0; i < count; ++i) {
        const ArchiveEntry& entry = Entries[i];
        const int64_t sourceData = s + static_cast<int64_t>(archive::kEntrySize);
        if (entry.Active) {
            RaiseFileNameChange(archive::TrimRightSpaces(entry.FileName));
            ArchiveEntry copy = entry;
            copy.DataPos = static_cast<int32_t>(d + archive::kEntrySize);
            const archive::EntryBytes record = archive::EncodeEntry(copy);
            const bool ok =
                platform::ResumeNext(
                    [&] { platform::PutBytes(DestFile, d, record.data(), record.size()); }) &&
                CopyData(DestFile, copy.DataPos, CurFileNum, static_cast<int32_t>(sourceData),
                         entry.Length, archive::kChunkSize);
            if (!ok) {
                RaiseArchiveError(archive::code::kNotWritten);
                return;
            }
            d += static_cast<int64_t>(archive::kEntrySize) + DataBytes(entry);
        }
        s = sourceData + DataBytes(entry);
    }
}

void clsFileArchive::SaveFile(const std::string& FileName) {
    if (!FileOpened()) {
        RaiseArchiveError(archive::code::kNoFileOpened);
        return;
    }
    // The result holds exactly the archive: an old file there is deleted first. One that cannot
    // be deleted is left untouched rather than written over in part.
    if (modFileSystem::FileThere(FileName) &&
        !platform::ResumeNext([&] { platform::Kill(FileName); })) {
        RaiseArchiveError(archive::code::kNotWritten);
        return;
    }
    platform::OwnedFile dest;
    if (!platform::ResumeNext([&] {
            dest = platform::OwnedFile::Open(FileName, platform::OpenMode::Binary,
                                             platform::Access::Write);
        })) {
        RaiseArchiveError(archive::code::kNotWritten);
        return;
    }
    SaveToFileNum(dest.Num(), 1);
}

void clsFileArchive::RemoveFile(const std::string& FileName) {
    RemoveEntry(FindEntry(FileName));
}

void clsFileArchive::RemoveEntry(int32_t Index) {
    if (Index >= 0 && Index < Header.FileCount && static_cast<size_t>(Index) < Entries.size()) {
        Entries[static_cast<size_t>(Index)].Active = false;
    }
}

void clsFileArchive::RenameFile(const std::string& FileName, const std::string& NewName) {
    RenameEntry(FindEntry(FileName), NewName);
}

void clsFileArchive::RenameEntry(int32_t Index, const std::string& NewName) {
    if (Index < 0 || Index >= Header.FileCount || static_cast<size_t>(Index) >= Entries.size()) {
        return;
    }
    // Names stay unique: a new name that another entry already has changes nothing.
    const std::string stored =
        archive::TrimRightSpaces(archive::FixedText(NewName, archive::kFileNameWidth));
    const int32_t other = FindEntry(stored);
    if (other >= 0 && other != Index) return;
    Entries[static_cast<size_t>(Index)].FileName = stored;
    ForgetNameIndex();
}

void clsFileArchive::Password(const std::string& Value) {
    if (Value.empty()) {
        Header.Passworded = false;
        Header.PasswordHash = 0;
        return;
    }
    const int32_t hash = archive::HashPassword(Value);  // may throw 6; header stays as it was
    Header.PasswordHash = hash;
    Header.Passworded = true;
}

void clsFileArchive::AddFileNamesToListBox(ui::ListBox& TheListBox) {
    const size_t count =
        std::min(static_cast<size_t>(std::max<int32_t>(Header.FileCount, 0)), Entries.size());
    for (size_t i = 0; i < count; ++i) {
        if (Entries[i].Active)
            TheListBox.AddItem(
                archive::ShownStoredText(archive::TrimRightSpaces(Entries[i].FileName)));
    }
}

void clsFileArchive::AddLastFileNameToListBox(ui::ListBox& TheListBox) {
    if (Header.FileCount <= 0) return;
    TheListBox.AddItem(archive::ShownStoredText(FileNames(Header.FileCount - 1)));
}
