// clsFileArchive: handing entries out, to disk (every entry, or one without its folders) and
// in memory (bytes, text, picture).
//
// Extraction to disk checks each entry name before any file-system call (SafeNames.h), never
// writes through a symbolic link, replaces targets whole, and reports an entry it could not
// write instead of passing over it.
#include <algorithm>

#include "archive/SafeNames.h"
#include "archive/clsFileArchive.h"
#include "filesystem/modFileSystem.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

namespace {

bool IsFolderName(const std::string& Name) {
    return !Name.empty() && Name.back() == archive::kNameSep;
}

// True when Path is a plain file holding exactly Count bytes equal to those at DataPos of
// the archive file. Used when a target cannot be opened for writing: on Windows a program still
// running from an earlier extraction keeps its file locked, and an identical file is as good as
// a written one.
bool HoldsSameBytes(const std::string& Path, int16_t ArchiveNum, int32_t DataPos, int64_t Count) {
    bool same = false;
    platform::ResumeNext([&] {
        const int16_t num = platform::FreeFile();
        platform::OpenFileNoFollow(num, Path, platform::OpenMode::Binary, platform::Access::Read);
        struct Closer {
            int16_t n;
            ~Closer() { platform::ResumeNext([&] { platform::Close(n); }); }
        } closer{num};
        if (platform::LengthOf(num) != Count) return;
        std::vector<uint8_t> mine(static_cast<size_t>(std::min<int64_t>(Count, archive::kChunkSize)));
        std::vector<uint8_t> theirs(mine.size());
        int64_t done = 0;
        while (done < Count) {
            const size_t n = static_cast<size_t>(std::min<int64_t>(Count - done, archive::kChunkSize));
            if (platform::GetBytes(num, 1 + done, theirs.data(), n) != n) return;
            if (platform::GetBytes(ArchiveNum, DataPos + done, mine.data(), n) != n) return;
            if (!std::equal(mine.begin(), mine.begin() + static_cast<std::ptrdiff_t>(n), theirs.begin())) {
                return;
            }
            done += static_cast<int64_t>(n);
        }
        same = true;
    });
    return same;
}

}  // namespace

void clsFileArchive::ExtractAll(const std::string& Folder) {
    std::string dest = Folder;
    if (!modFileSystem::FolderExists(dest)) {
        RaiseArchiveError(archive::code::kFolderMissing);
        return;
    }
    const int32_t count = Header.FileCount;
    for (int32_t i = 0; i < count && static_cast<size_t>(i) < Entries.size(); ++i) {
        if (!ExtractEntry(dest, i, false)) return;
    }
}

void clsFileArchive::ExtractFile(const std::string& Name, const std::string& Folder) {
    std::string dest = Folder;
    if (!modFileSystem::FolderExists(dest)) {
        RaiseArchiveError(archive::code::kFolderMissing);
        return;
    }
    const int32_t index = FindEntry(Name);
    if (index == -1) {
        RaiseArchiveError(archive::code::kNotInArchive);
        return;
    }
    ExtractEntry(dest, index, true);
}

bool clsFileArchive::ExtractEntry(const std::string& DestFolder, int32_t Index, bool Drop) {
    const archive::ArchiveEntry& entry = Entries[static_cast<size_t>(Index)];
    const std::string name = archive::TrimRightSpaces(entry.FileName);
    const std::string relative = Drop ? archive::LastNameComponent(name) : name;

    // Names first, before anything touches the disk: a name that could leave the target folder
    // means the archive is not one we made.
    if (!archive::IsSafeEntryName(name) || !archive::IsSafeEntryName(relative)) {
        RaiseArchiveError(archive::code::kCorrupt);
        return false;
    }
    // No existing component below the target folder may be a link: it could lead anywhere.
    std::string walk = DestFolder;
    for (const std::string& part : archive::NameComponents(relative)) {
        walk += part;
        if (platform::IsLink(walk)) {
            RaiseArchiveError(archive::code::kCorrupt);
            return false;
        }
        walk += platform::kSep;
    }

    RaiseFileNameChange(name);
    const std::string target = DestFolder + archive::ToPlatformPath(relative);

    if (IsFolderName(name)) {
        bool made = false;
        platform::ResumeNext([&] { made = modFileSystem::MakeFolderTree(target); });
        if (!made) {
            RaiseArchiveError(archive::code::kNotWritten);
            return false;
        }
        return true;
    }

    const int64_t count = entry.Length.RoundToInt64();
    int16_t num = 0;
    const bool opened = platform::ResumeNext([&] {
        const int16_t n = platform::FreeFile();
        platform::OpenFileNoFollow(n, target, platform::OpenMode::Binary, platform::Access::Write);
        num = n;
    });
    if (!opened) {
        if (HoldsSameBytes(target, CurFileNum, entry.DataPos, count)) return true;
        RaiseArchiveError(archive::code::kNotWritten);
        return false;
    }
    // The target is replaced whole: no old bytes may remain behind the entry's. A file that is
    // already empty (the usual case: just created) is not cut, since on some file systems (ext4)
    // cutting a file to nothing makes its close wait for the data to go to disk.
    bool written = platform::ResumeNext([&] {
        if (platform::LengthOf(num) != 0) platform::SetLength(num, 0);
    });
    if (written) written = CopyData(num, 1, CurFileNum, entry.DataPos, entry.Length, archive::kChunkSize);
    const bool closed = platform::ResumeNext([&] { platform::Close(num); });
    if (!written || !closed) {
        RaiseArchiveError(archive::code::kNotWritten);
        return false;
    }
    return true;
}

std::vector<uint8_t> clsFileArchive::ReadEntryData(int32_t Index) {
    const archive::ArchiveEntry& entry = Entries[static_cast<size_t>(Index)];
    const int64_t count = entry.Length.RoundToInt64();
    if (count <= 0) return {};
    // Never read past the end of the archive's file, whatever the record says.
    if (entry.DataPos < 1 ||
        static_cast<int64_t>(entry.DataPos) - 1 + count > platform::LengthOf(CurFileNum)) {
        platform::Raise(platform::err::kInputPastEnd, "Input past end of file");
    }
    std::vector<uint8_t> data(static_cast<size_t>(count));
    if (platform::GetBytes(CurFileNum, entry.DataPos, data.data(), data.size()) != data.size()) {
        platform::Raise(platform::err::kInputPastEnd, "Input past end of file");
    }
    return data;
}

std::vector<uint8_t> clsFileArchive::GetFileData(const std::string& Name) {
    const int32_t index = FindEntry(Name);
    if (index == -1) {
        RaiseArchiveError(archive::code::kNotInArchive);
        return {};
    }
    return ReadEntryData(index);
}

std::string clsFileArchive::ExtractString(const std::string& Name, int32_t NullReplace) {
    const int32_t index = FindEntry(Name);
    if (index == -1) {
        RaiseArchiveError(archive::code::kNotInArchive);
        return std::string();
    }
    std::vector<uint8_t> data = ReadEntryData(index);
    if (NullReplace != -1) {
        for (uint8_t& b : data) {
            if (b != 0) continue;
            if (NullReplace < 0 || NullReplace > 255) {
                platform::Raise(platform::err::kOverflow, "Overflow");
            }
            b = static_cast<uint8_t>(NullReplace);
        }
    }
    return std::string(data.begin(), data.end());
}

std::unique_ptr<platform::Picture> clsFileArchive::ExtractImage(const std::string& Name) {
    const int32_t index = FindEntry(Name);
    if (index == -1) {
        RaiseArchiveError(archive::code::kNotInArchive);
        return nullptr;
    }
    if (Entries[static_cast<size_t>(index)].Length.RoundToInt64() <= 0) {
        RaiseArchiveError(archive::code::kInvalidPicture);
        return nullptr;
    }
    std::unique_ptr<platform::Picture> picture;
    platform::ResumeNext([&] {
        const std::vector<uint8_t> data = ReadEntryData(index);
        picture = platform::LoadPicture(data.data(), data.size());
    });
    return picture;
}
