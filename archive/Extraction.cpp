// clsFileArchive: handing entries out, to disk (every entry, or one without its folders) and
// in memory (bytes, text, picture).
//
// Extraction to disk checks each entry name before any file-system call (SafeNames.h), on the
// stored bytes and again on each component converted to a path component (BookText.h), writes
// only through folders it opened itself (platform/Folder.h), never through a link, replaces
// targets by new files instead of writing into them, never replaces the file being read, and
// reports an entry it could not write instead of passing over it.
#include <algorithm>

#include "archive/BookText.h"
#include "archive/SafeNames.h"
#include "archive/clsFileArchive.h"
#include "platform/EndCleanup.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Folder.h"
#include "platform/Owned.h"

using platform::ChildInfo;
using platform::ChildKind;
using platform::FileIdentity;
using platform::Folder;
using platform::FolderOutcome;
using platform::FolderStatus;

// The target folder and the folders below it that the entries are being written into, held open
// from the target down to the folder of the last entry. Entries arrive folder by folder, so the
// next one usually needs no open at all.
struct clsFileArchive::OpenFolders {
    std::vector<Folder> Open;  // [0] the target; [i + 1] the folder named Names[i] in [i]
    std::vector<std::string> Names;
    FileIdentity Archive;        // the file being read: never replaced
    int64_t ArchiveLength = -1;  // its length, asked once (nothing writes it meanwhile)
    // The archive read ahead in large blocks: small entries lie one after the other, so most of
    // them are written straight from here, without a read of their own.
    std::vector<uint8_t> Ahead;
    int64_t AheadPos = 0;  // the 1-based position of Ahead[0]
    size_t AheadLength = 0;

    const Folder& Top() const { return Open.back(); }

    // The Count bytes at Pos of the archive file Num from the read-ahead block, read anew when
    // they are not in it; nullptr for a large entry or when they cannot be had this way (the
    // caller then copies as usual, and reports what fails). An entry of up to a block comes
    // from here: one read for it (and often its neighbours) costs fewer calls than a copy in
    // the kernel of each of its chunks between two Progress events.
    const uint8_t* Bytes(int16_t Num, int64_t Pos, int64_t Count) {
        constexpr size_t kBlock = 256 * 1024;
        if (Count <= 0 || Count > static_cast<int64_t>(kBlock) || Pos < 1) return nullptr;
        if (Pos < AheadPos || Pos + Count > AheadPos + static_cast<int64_t>(AheadLength)) {
            // No further than the archive's end: a block past it would be memory touched (and
            // zeroed) for nothing, which a small book feels.
            size_t want = kBlock;
            if (ArchiveLength >= 0)
                want =
                    static_cast<size_t>(std::clamp<int64_t>(ArchiveLength - (Pos - 1), 0, kBlock));
            Ahead.resize(want);
            AheadPos = Pos;
            AheadLength = 0;
            if (!platform::ResumeNext(
                    [&] { AheadLength = platform::GetBytes(Num, Pos, Ahead.data(), want); }) ||
                static_cast<int64_t>(AheadLength) < Count) {
                AheadLength = 0;
                return nullptr;
            }
        }
        return Ahead.data() + (Pos - AheadPos);
    }

    // Makes the open chain the target followed by Parts[0..Count); a link on the way is refused.
    FolderOutcome Reach(const std::vector<std::string>& Parts, size_t Count) {
        size_t keep = 0;
        while (keep < Names.size() && keep < Count && Names[keep] == Parts[keep]) ++keep;
        Names.resize(keep);
        Open.resize(keep + 1);
        for (size_t i = keep; i < Count; ++i) {
            Folder child;
            const FolderOutcome got = Open.back().OpenChild(Parts[i], child);
            if (!got) return got;
            Open.push_back(std::move(child));
            Names.push_back(Parts[i]);
        }
        return FolderOutcome{};
    }
};

namespace {

bool IsFolderName(const std::string& Name) {
    return !Name.empty() && Name.back() == archive::kNameSep;
}

// True when Name in Dir is a plain file (never reached through a link) holding exactly Count
// bytes equal to those at DataPos of the archive file; Id is then its identity, and file holds
// it open. When Expected is known, the file must be that one too.
bool HoldsSameBytes(const Folder& Dir, const std::string& Name, const FileIdentity& Expected,
                    int16_t ArchiveNum, int32_t DataPos, int64_t Count, FileIdentity& Id,
                    platform::OwnedFile& file) {
    if (!Dir.OpenFileForReading(Name, file.Out())) return false;
    bool same = false;
    platform::ResumeNext([&] {
        Id = platform::IdentityOf(file.Num());
        if (Expected.Known && Id != Expected) return;
        if (platform::LengthOf(file.Num()) != Count) return;
        std::vector<uint8_t> mine(
            static_cast<size_t>(std::min<int64_t>(Count, archive::kChunkSize)));
        std::vector<uint8_t> theirs(mine.size());
        int64_t done = 0;
        while (done < Count) {
            const size_t n =
                static_cast<size_t>(std::min<int64_t>(Count - done, archive::kChunkSize));
            if (platform::GetBytes(file.Num(), 1 + done, theirs.data(), n) != n) return;
            if (platform::GetBytes(ArchiveNum, DataPos + done, mine.data(), n) != n) return;
            if (!std::equal(mine.begin(), mine.begin() + static_cast<std::ptrdiff_t>(n),
                            theirs.begin())) {
                return;
            }
            done += static_cast<int64_t>(n);
        }
        same = true;
    });
    return same;
}

// An entry's name (stored form) and a reason, for a message.
std::string Detail(const std::string& EntryName, const std::string& Reason) {
    const std::string shown = archive::ShownStoredText(EntryName);
    return Reason.empty() ? shown : shown + ": " + Reason;
}

// The components of a stored relative name as path components. False with the archive's error
// code and reason: 7 for a name with a component that is unsafe once converted (looked for in
// every component first: it is a name check), else 9 for one with a component that has no path
// form.
bool PathParts(const std::string& Relative, std::vector<std::string>& Parts, int32_t& Code,
               std::string& Reason) {
    Parts.clear();
    bool converted = true;
    for (const std::string& stored : archive::NameComponents(Relative)) {
        std::string part, why;
        const archive::ComponentProblem problem =
            archive::PathComponentFromStored(stored, part, why);
        if (problem == archive::ComponentProblem::Unsafe) {
            Code = archive::code::kCorrupt;
            Reason = why;
            return false;
        }
        if (problem == archive::ComponentProblem::NotText && converted) {
            converted = false;
            Code = archive::code::kNotWritten;
            Reason = why;
        }
        Parts.push_back(std::move(part));
    }
    return converted;
}

// At most Bytes bytes of a UTF-8 name, never cutting a character in two.
std::string Utf8Prefix(const std::string& Name, size_t Bytes) {
    if (Name.size() <= Bytes) return Name;
    size_t cut = Bytes;
    while (cut > 0 && (static_cast<unsigned char>(Name[cut]) & 0xC0) == 0x80) --cut;
    return Name.substr(0, cut);
}

std::string WithoutTrailingSeparators(std::string Path) {
    while (Path.size() > 1 && Path.back() == platform::kSep) Path.pop_back();
    return Path;
}

}  // namespace

bool clsFileArchive::BeginExtraction(const std::string& Folder, bool Drop, OpenFolders& Target) {
    WrittenIds_.assign(Entries.size(), FileIdentity{});
    RefusedLink_.clear();
    WrittenFolder_ = WithoutTrailingSeparators(Folder);
    WrittenDropped_ = Drop;
    WriteFailure_ = WriteFailure{};
    // An empty folder text is no folder: never the root, never the current folder.
    if (Folder.empty()) {
        RaiseArchiveError(archive::code::kFolderMissing,
                          "no folder was given (the folder's name is empty)");
        return false;
    }
    // One open of the folder, not a listing of it.
    Target.Open.resize(1);
    const FolderOutcome opened = Folder::Open(Folder, Target.Open[0]);
    if (!opened) {
        RaiseArchiveError(archive::code::kFolderMissing, opened.Reason);
        return false;
    }
    Target.Archive = platform::IdentityOf(CurFileNum);
    platform::ResumeNext([&] { Target.ArchiveLength = platform::LengthOf(CurFileNum); });
    return true;
}

void clsFileArchive::ExtractAll(const std::string& Folder) {
    OpenFolders target;
    if (!BeginExtraction(Folder, false, target)) return;
    const int32_t count = Header.FileCount;
    for (int32_t i = 0; i < count && static_cast<size_t>(i) < Entries.size(); ++i) {
        if (!ExtractEntry(target, i, false)) return;
    }
}

void clsFileArchive::ExtractFile(const std::string& Name, const std::string& Folder) {
    ExtractFileAt(FindEntry(Name), Folder);
}

void clsFileArchive::ExtractFileAt(int32_t Index, const std::string& Folder) {
    OpenFolders target;
    if (!BeginExtraction(Folder, true, target)) return;
    if (Index < 0 || Index >= Header.FileCount || static_cast<size_t>(Index) >= Entries.size()) {
        RaiseArchiveError(archive::code::kNotInArchive);
        return;
    }
    ExtractEntry(target, Index, true);
}

void clsFileArchive::ExtractEntriesAt(const std::vector<int32_t>& Indexes,
                                      const std::string& Folder) {
    OpenFolders target;
    if (!BeginExtraction(Folder, false, target)) return;
    for (const int32_t index : Indexes) {
        if (index < 0 || index >= Header.FileCount ||
            static_cast<size_t>(index) >= Entries.size()) {
            RaiseArchiveError(archive::code::kNotInArchive);
            return;
        }
        if (!ExtractEntry(target, index, false)) return;
    }
}

bool clsFileArchive::ExtractEntry(OpenFolders& Target, int32_t Index, bool Drop) {
    const archive::ArchiveEntry& entry = Entries[static_cast<size_t>(Index)];
    const std::string name = archive::TrimRightSpaces(entry.FileName);
    const std::string relative = Drop ? archive::LastNameComponent(name) : name;

    // Names first, before anything touches the disk: a name that could leave the target folder
    // means the archive is not one we made.
    if (!archive::IsSafeEntryName(name) || !archive::IsSafeEntryName(relative)) {
        RaiseArchiveError(archive::code::kCorrupt);
        return false;
    }
    // Each component as the file system will spell it, checked again in that form.
    std::vector<std::string> parts;
    int32_t code = 0;
    std::string why;
    const bool spelled = PathParts(relative, parts, code, why);
    if (!spelled && code == archive::code::kCorrupt) {
        RaiseArchiveError(code, Detail(name, why));
        return false;
    }

    // The names are sound: from here on the entry is being written, whatever stops it.
    RaiseFileNameChange(name);
    if (!spelled) {
        RaiseArchiveError(code, Detail(name, why));
        return false;
    }
    // The folders above the entry, each opened without following a link: a link anywhere below
    // the target could lead anywhere, and is refused when it is met, not checked beforehand.
    const FolderOutcome above = Target.Reach(parts, parts.size() - 1);
    if (above.Status == FolderStatus::Link) {
        // Reach stops at the first folder it cannot open: the one after those it holds.
        return RefuseLink(Target, name, parts[Target.Names.size()]);
    }
    if (!above) {
        NoteWriteFailure(Target.Top().ChildPath(parts[Target.Names.size()]), above);
        RaiseArchiveError(archive::code::kNotWritten, Detail(name, above.Reason));
        return false;
    }

    if (IsFolderName(name)) {
        Folder made;
        const FolderOutcome got = Target.Top().MakeChild(parts.back(), made);
        if (got.Status == FolderStatus::Link) return RefuseLink(Target, name, parts.back());
        if (!got) {
            NoteWriteFailure(Target.Top().ChildPath(parts.back()), got);
            RaiseArchiveError(archive::code::kNotWritten, Detail(name, got.Reason));
            return false;
        }
        // The next entries are most likely inside it.
        Target.Open.push_back(std::move(made));
        Target.Names.push_back(parts.back());
        return true;
    }
    return WriteEntryFile(Target, Target.Top(), parts.back(), Index);
}

bool clsFileArchive::RefuseLink(const OpenFolders& Target, const std::string& EntryName,
                                const std::string& Child) {
    RefusedLink_ = Target.Top().ChildPath(Child);
    RaiseArchiveError(
        archive::code::kCorrupt,
        Detail(EntryName, RefusedLink_ + " is a symbolic link, which is not followed"));
    return false;
}

bool clsFileArchive::WriteEntryFile(OpenFolders& Target, const Folder& Dir, const std::string& Name,
                                    int32_t Index) {
    const archive::ArchiveEntry& entry = Entries[static_cast<size_t>(Index)];
    const std::string entryName = archive::TrimRightSpaces(entry.FileName);
    const int64_t count = entry.Length.RoundToInt64();
    FileIdentity& written = WrittenIds_[static_cast<size_t>(Index)];
    platform::FailureKind kind = platform::FailureKind::Other;
    auto fail = [&](int32_t Code, const std::string& Reason,
                    const platform::SystemFailure& System = {}) {
        if (Code == archive::code::kNotWritten)
            WriteFailure_ = WriteFailure{Dir.ChildPath(Name), kind, Reason, System};
        RaiseArchiveError(Code, Detail(entryName, Reason));
        return false;
    };
    // An existing file that already holds the entry's bytes is as good as a written one, and its
    // bytes are not touched (a viewer may be running from it); it gets the mode a new file would
    // (one that cannot be given it is not kept as it is). Its progress is the copy's.
    auto keepIdentical = [&](const FileIdentity& Expected) {
        FileIdentity id;
        platform::OwnedFile there;
        if (!HoldsSameBytes(Dir, Name, Expected, CurFileNum, entry.DataPos, count, id, there) ||
            !platform::MakeOpenFilePrivate(there.Num())) {
            return false;
        }
        RaiseProgress(0);
        ChunkSteps(count, archive::kChunkSize, [](int64_t, size_t) { return true; });
        written = id;
        return true;
    };

    // The usual case, a new file: created exclusively under its own name, so nothing that
    // was there (a link, a hard link, a file in use) can be written through.
    platform::OwnedFile file;
    std::string temp;  // the new file's name when it is to replace an existing one
    FolderOutcome made = Dir.CreateNewFile(Name, file.Out());
    if (KeepExisting_ &&
        (made.Status == FolderStatus::Exists || made.Status == FolderStatus::Link)) {
        if (Events_ != nullptr) Events_->Kept(Dir.ChildPath(Name));
        RaiseProgress(0);
        ChunkSteps(count, archive::kChunkSize, [](int64_t, size_t) { return true; });
        return true;
    }
    if (made.Status == FolderStatus::Exists) {
        ChildInfo there;
        const FolderOutcome seen = Dir.StatChild(Name, there);
        if (!seen) return fail(archive::code::kNotWritten, seen.Reason, seen.System);
        if (there.Kind == ChildKind::Link) return RefuseLink(Target, entryName, Name);
        if (there.Kind != ChildKind::File)
            return fail(archive::code::kNotWritten, "not a plain file");
        if (there.Id == Target.Archive) {
            return fail(archive::code::kNotWritten,
                        "the file being read (the archive itself) is not replaced");
        }
        if (there.Size == count && keepIdentical(there.Id)) return true;
        // Replaced, never written in place: a new file beside it, renamed over it when whole.
        // Its name: hidden, recognisably this file's, short enough for any name limit.
        made = Dir.CreateTempFile("." + Utf8Prefix(Name, 40) + ".", temp, file.Out());
    }
    if (!made) {
        // Nothing can be written here; a file there already holding the bytes counts as written
        // (on Windows a viewer still running from an earlier start keeps its file locked).
        if (made.Status == FolderStatus::Link) return RefuseLink(Target, entryName, Name);
        if (keepIdentical(FileIdentity{})) return true;
        kind = made.Kind;
        return fail(archive::code::kNotWritten, made.Reason, made.System);
    }
    const std::string& created = temp.empty() ? Name : temp;
    // Until it is whole, an end from outside (Ctrl+C, a signal) removes it: only whole files stay.
    // Through the folder held, never by its path: a link put in the folder's place meanwhile
    // leads the removal nowhere else.
    struct PartFile {
        PartFile(const Folder& In, const std::string& Name) : In_(In) {
            platform::SetEndCleanupPartFile(In, Name);
        }
        ~PartFile() { platform::SetEndCleanupPartFile(In_, ""); }
        PartFile(const PartFile&) = delete;
        PartFile& operator=(const PartFile&) = delete;
        const Folder& In_;
    } part(Dir, created);
    CopyFailure_ = 0;
    bool whole =
        CopyData(file.Num(), 1, CurFileNum, entry.DataPos, entry.Length, archive::kChunkSize,
                 Target.ArchiveLength, Target.Bytes(CurFileNum, entry.DataPos, count));
    const FileIdentity id = !KeepIdentity_ || KeepIdentity_(entryName)
                                ? platform::IdentityOf(file.Num())
                                : FileIdentity{};
    const int16_t num = file.Release();
    if (!platform::ResumeNext([&] { platform::Close(num); })) whole = false;
    if (!whole) {
        Dir.RemoveFile(created);  // a part-written file is of no use to anyone
        if (CopyFailure_ == platform::err::kDiskFull) kind = platform::FailureKind::NoSpace;
        return fail(archive::code::kNotWritten, "");
    }
    if (!temp.empty()) {
        const FolderOutcome moved = Dir.Rename(temp, Name);
        if (!moved) {
            Dir.RemoveFile(temp);
            if (keepIdentical(FileIdentity{})) return true;
            kind = moved.Kind;
            return fail(archive::code::kNotWritten, moved.Reason, moved.System);
        }
    }
    written = id;
    return true;
}

bool clsFileArchive::ReopenWrittenFile(const std::string& Folder, const std::string& Name,
                                       platform::Folder& Dir, std::string& Leaf,
                                       int16_t& Num) const {
    Num = 0;
    if (WithoutTrailingSeparators(Folder) != WrittenFolder_) return false;
    size_t index = 0;
    while (
        index < WrittenIds_.size() && index < Entries.size() &&
        !(WrittenIds_[index].Known && archive::TrimRightSpaces(Entries[index].FileName) == Name)) {
        ++index;
    }
    if (index >= WrittenIds_.size() || index >= Entries.size()) return false;
    const std::string relative = WrittenDropped_ ? archive::LastNameComponent(Name) : Name;
    if (!archive::IsSafeEntryName(relative) || IsFolderName(relative)) return false;
    std::vector<std::string> parts;
    int32_t code = 0;
    std::string why;
    if (!PathParts(relative, parts, code, why)) return false;
    if (!Folder::Open(Folder, Dir)) return false;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        platform::Folder child;
        if (!Dir.OpenChild(parts[i], child)) return false;
        Dir = std::move(child);
    }
    Leaf = parts.back();
    int16_t num = 0;
    if (!Dir.OpenFileForReading(Leaf, num)) return false;
    if (platform::IdentityOf(num) != WrittenIds_[index]) {
        platform::ResumeNext([&] { platform::Close(num); });
        return false;
    }
    Num = num;
    return true;
}

bool clsFileArchive::IsWrittenFile(const std::string& Folder, const std::string& Name) const {
    platform::Folder dir;
    std::string leaf;
    platform::OwnedFile file;
    return ReopenWrittenFile(Folder, Name, dir, leaf, file.Out());
}

bool clsFileArchive::StartWrittenFile(
    const std::string& Folder, const std::string& Name, bool MakeRunnable,
    const std::function<void(const std::string& Path)>& Start) const {
    platform::Folder dir;
    std::string leaf;
    platform::OwnedFile file;
    if (!ReopenWrittenFile(Folder, Name, dir, leaf, file.Out())) return false;
    if (MakeRunnable && !platform::MakeOpenFileExecutable(file.Num())) return false;
    // By its own path, as the book promises its viewer: the check above is the last step
    // before it, and only the user can change the user's own folders.
    Start(dir.ChildPath(leaf));
    return true;
}

int64_t clsFileArchive::SpaceNeeded(const std::string& Folder, int64_t Free) const {
    constexpr int64_t kBlock = 4096;
    // Compare: whether a file already there with the entry's length is read to learn if it
    // holds the entry's bytes (then it is left alone and costs nothing).
    auto count = [&](bool Compare) -> int64_t {
        OpenFolders target;
        target.Open.resize(1);
        if (Folder.empty() || !Folder::Open(Folder, target.Open[0])) return 0;
        int64_t need = 0;
        // A folder found missing: nothing below it is there, and it is not looked for again.
        std::vector<std::string> missing;
        const int32_t entries = Header.FileCount;
        for (int32_t i = 0; i < entries && static_cast<size_t>(i) < Entries.size(); ++i) {
            const archive::ArchiveEntry& entry = Entries[static_cast<size_t>(i)];
            const std::string name = archive::TrimRightSpaces(entry.FileName);
            std::vector<std::string> parts;
            int32_t code = 0;
            std::string why;
            // A name extraction refuses stops it there: what lies past it is never written.
            if (!archive::IsSafeEntryName(name) || !PathParts(name, parts, code, why)) break;
            if (IsFolderName(name)) continue;
            const int64_t length = entry.Length.RoundToInt64();
            if (length <= 0) continue;
            const size_t depth = parts.size() - 1;
            const int64_t room = (length + kBlock - 1) / kBlock * kBlock;
            if (!missing.empty() && missing.size() <= depth &&
                std::equal(missing.begin(), missing.end(), parts.begin())) {
                need += room;
                continue;
            }
            const FolderOutcome above = target.Reach(parts, depth);
            if (!above) {
                missing.assign(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(
                                                                  target.Names.size() + 1));
                need += room;
                continue;
            }
            ChildInfo there;
            const bool found = static_cast<bool>(target.Top().StatChild(parts.back(), there));
            if (found && KeepExisting_ && there.Kind != ChildKind::Missing) continue;
            if (Compare && found && there.Kind == ChildKind::File && there.Size == length) {
                FileIdentity id;
                platform::OwnedFile file;
                if (HoldsSameBytes(target.Top(), parts.back(), there.Id, CurFileNum, entry.DataPos,
                                   length, id, file))
                    continue;
            }
            need += room;
        }
        return need;
    };
    const int64_t whole = count(false);
    if (Free < 0 || whole <= Free) return whole;
    return count(true);
}

void clsFileArchive::NoteWriteFailure(const std::string& Path,
                                      const platform::FolderOutcome& Outcome) {
    WriteFailure_ = WriteFailure{Path, Outcome.Kind, Outcome.Reason, Outcome.System};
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
    // Text inside the program is UTF-8: the bytes are the book's code page, zero bytes included.
    return archive::ShownStoredText(std::string(data.begin(), data.end()));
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
