// clsFileArchive: the archive object. It has at most one archive file open, keeps that archive's
// header and entry table in memory, and reports through three events (ArchiveEvents).
//
// An archive is held either
//   - in place, read-only: the file that contains it is the open file, the header at StartPos
//     (how the launcher reads the archive inside its own executable); or
//   - through the working file "TempArchive.mar" in the scratch folder, open for reading and
//     writing, always an archive that starts at position 1 (new archives, and files opened for
//     editing, which are copied there first). Authoring works only on the working file.
//
// Errors of the archive go out as ArchiveEvents::Error with a code and its fixed message
// (archive::ErrorMessage), after which the operation returns normally. Other failures are
// platform::RuntimeError and pass to the caller unless an operation says otherwise.
//
// Text: entry names (FileName, FindEntry, the events' names, renaming) and passwords are in the
// book's code page, as stored; paths are UTF-8; the texts meant for people (error details, list
// box items) are UTF-8. archive/BookText.h converts between them.
//
// Implementation is split by topic: clsFileArchive.cpp (object, loading, copy, errors),
// Extraction.cpp, Authoring.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/ArchiveFormat.h"
#include "platform/Folder.h"
#include "platform/Numeric.h"
#include "platform/Picture.h"
#include "platform/PrivateFolder.h"
#include "ui/ListBox.h"

// The events of the archive. Set with clsFileArchive::SetEvents; the object does not own it.
// After Progress and FileNameChange the object yields (platform::DoEvents); after Error it
// does not.
class ArchiveEvents {
  public:
    virtual ~ArchiveEvents() = default;
    virtual void Error(int32_t /*Number*/, const std::string& /*Description*/) {}
    // The same error with what it concerns and why, for a second line under the fixed message
    // (for example "book\pics\cover.jpg: No space left on device"); "" when there is nothing to
    // add. The object calls this one; by default it forwards to Error, so observers that show
    // only the fixed message need not override it.
    virtual void ErrorDetail(int32_t Number, const std::string& Description,
                             const std::string& /*Detail*/) {
        Error(Number, Description);
    }
    // Percent is the fraction copied, 0 to 1 (not a percentage).
    virtual void Progress(float /*Percent*/) {}
    // TheName: an entry's right-trimmed name, or "Loading file".
    virtual void FileNameChange(const std::string& /*TheName*/) {}
    // An entry not written because something (a file, a folder, a link) already takes its
    // place and existing files are kept (clsFileArchive::KeepExistingFiles); Path is that place
    // in the platform's spelling.
    virtual void Kept(const std::string& /*Path*/) {}
};

class clsFileArchive {
  public:
    // ScratchFolder: where the working file lives; "" means the executable's folder followed by
    // "Temp". The folder is made when missing (POSIX mode 0700) and then belongs to this object;
    // an existing one is used only when it is a real folder of the user's (not a link, on Windows
    // not a reparse point; on POSIX owned by the user). When it cannot be made or used, nothing
    // there is touched and the object is still made: in-place reading works, and authoring
    // reports code 6.
    explicit clsFileArchive(std::string ScratchFolder = "");
    ~clsFileArchive();  // Terminate
    clsFileArchive(const clsFileArchive&) = delete;
    clsFileArchive& operator=(const clsFileArchive&) = delete;

    void SetEvents(ArchiveEvents* Events) { Events_ = Events; }

    // File number of the open archive file; 0 when none is open.
    int16_t CurFileNum = 0;

    // ---- Properties ----
    int32_t FileCount() const { return Header.FileCount; }
    bool FileOpened() const { return CurFileNum != 0; }
    // Entries(Index).FileName without trailing spaces. Not limited to FileCount; an index
    // outside the table throws platform::RuntimeError 9.
    std::string FileNames(int32_t Index) const;
    // Read access to one record of the table, for listings (sizes, kinds). Error 9 outside it.
    const archive::ArchiveEntry& EntryRecord(int32_t Index) const;
    const archive::ArchiveHeader& HeaderRecord() const { return Header; }

    // ---- Opening and loading ----
    // Opens and loads an archive. ReadOnly: in place, header at StartPos of FileName.
    // Otherwise FileName from StartPos on is copied over the working file, whose archive then
    // starts at 1 like every working archive (the member StartPos becomes 1, the data positions
    // of the records move back by StartPos - 1, and the file is cut after the archive), so an
    // archive inside a larger file can be edited too.
    // A missing FileName (no file at that path, hidden names counting as names) changes nothing
    // and reports nothing; a path that cannot be looked at raises the system's reason. Code 7 for a
    // file too short or damaged (counts or lengths that do not fit the file), code 4 / 5 for a
    // passworded archive without / with a wrong password. A password too long for the hash throws
    // error 6. A StartPos below 1 is stored and the earlier file closed (in place, the file opened,
    // and a file too short for a header is code 7); then the read before the file's start
    // throws 52.
    void LoadFile(const std::string& FileName, bool ReadOnly, int32_t StartPos,
                  const std::string& ThePassword);
    // Called by LoadFile with the identity of the file it opened at FileName, before anything is
    // read from it; raising refuses that file (the launcher reads only the program's own file,
    // which a name may no longer lead to). Empty: any file is read.
    void CheckOpenedFile(std::function<void(const platform::FileIdentity&)> Check) {
        CheckOpened_ = std::move(Check);
    }
    // Starts a new, empty archive in a fresh working file: created exclusively, never through a
    // link, after removing only a plain file of the user's (or a link itself) at its name.
    void NewFile();
    // Signature = Padding (padded / cut to 64), FileCount = 0, WriteHeader.
    void NewHeader(const std::string& Padding);
    // Writes Header at position 1 of the open file (only ever the working file).
    void WriteHeader();
    // Reads Header from StartPos of the open file.
    void GetHeader();
    // Closes the open file: CurFileNum and Header.FileCount become 0; nothing else is cleared.
    void CloseFile();
    // Deletes what this object put in the scratch folder, the working file (only while it is
    // still the file made), then the scratch folder itself when this object made it and it is
    // now empty. Anything else there stays: an extracted book may keep its own "Temp" folder.
    // The folder is let go: afterwards only in-place reading works. Failures are skipped.
    void ClearTempDirectory();
    // CloseFile, then ClearTempDirectory. May be called more than once.
    void Terminate();
    // The working file, and the scratch folder when this object made it ("" otherwise): what an
    // end of the process from outside must remove (see platform/EndCleanup.h).
    const std::string& WorkingFilePath() const { return TempArchivePath; }
    std::string ScratchFolderMade() const {
        return OwnsScratchFolder ? ScratchFolder : std::string();
    }

    // ---- Extraction ----
    // Entry names are checked before anything touches the disk: an absolute name, a drive or
    // UNC prefix, a ".." component, "/" or ":" in a component, a reserved device name, an empty
    // component, or a path through a symbolic link is refused with code 7 and extraction stops;
    // the same rules hold again for each component converted to a path component, and a
    // component with no path form (bytes the book's code page does not define) is code 9.
    // An entry that cannot be written whole gives code 9 once and extraction stops. An empty
    // Folder is code 2, never the root or the current folder.
    // Everything is written through the target folder opened once and the folders opened below
    // it, never through a link (one put in place while extraction runs included). A target file
    // is replaced, never written in place: the bytes go to a new file beside it that is then
    // renamed over it, so a hard link or a running program keeps its old bytes; an existing file
    // that already holds the entry's bytes is left alone (and counts as written, also when it
    // cannot be replaced). The file being read (the archive itself) is never replaced: code 9.
    void ExtractAll(const std::string& Folder);
    // The entry named Name (case-insensitive) written into Folder without its stored folders.
    void ExtractFile(const std::string& Name, const std::string& Folder);
    // The same for entry Index (0..FileCount-1; code 1 outside), for callers that chose the entry
    // by its exact name.
    void ExtractFileAt(int32_t Index, const std::string& Folder);
    // The entries Indexes (in that order), each under its stored path below Folder, as ExtractAll
    // writes them; stops at the first error (code 1 for an index outside the table).
    void ExtractEntriesAt(const std::vector<int32_t>& Indexes, const std::string& Folder);
    // The path of the symbolic link below the target folder that stopped the last extraction
    // (code 7, its detail naming the path too); "" when none did. A link met is never followed:
    // it says nothing about the archive, which callers that word their own messages say.
    const std::string& RefusedLink() const { return RefusedLink_; }
    // True when the last ExtractAll / ExtractFile into Folder wrote the entry Name (its stored
    // name, as FileNameChange gave it) or found it identical, and the file now reached at its
    // place below Folder, without following any link, is still that very file.
    bool IsWrittenFile(const std::string& Folder, const std::string& Name) const;
    // As IsWrittenFile; then, with the file held open, makes it runnable through its descriptor
    // when MakeRunnable and calls Start with the file's own path: Folder, the separator, the
    // stored name converted to a path. The check is the last thing done before Start; nothing
    // but the user can change the user's own folders in between. False, Start not called, when
    // the check or the mode change fails.
    bool StartWrittenFile(const std::string& Folder, const std::string& Name, bool MakeRunnable,
                          const std::function<void(const std::string& Path)>& Start) const;
    // Bytes ExtractAll into Folder would need free: each entry's file rounded up to whole 4 KiB
    // blocks, a file that will be replaced included in full (its new copy is written beside it
    // before the old one goes). A file already holding the entry's bytes is left alone and costs
    // nothing, but knowing that means reading it: the files there with the entry's length are
    // read only when counting them in full would need more than Free (the bytes free there; -1
    // when unknown), so a run with room to spare reads nothing twice. With KeepExistingFiles,
    // any file there costs nothing. No event; nothing is made or written.
    int64_t SpaceNeeded(const std::string& Folder, int64_t Free = -1) const;
    // The file or folder the last extraction could not make or write (code 9), in the
    // platform's spelling, with what the failure means to a person and the system's reason;
    // Path is "" when none failed since the extraction began.
    struct WriteFailure {
        std::string Path;
        platform::FailureKind Kind = platform::FailureKind::Other;
        std::string Reason;                   // what failed and why, for people
        platform::SystemFailure System = {};  // the system call's failure; Code 0 when ours
    };
    const WriteFailure& LastWriteFailure() const { return WriteFailure_; }
    // Which written entries IsWrittenFile and StartWrittenFile may be asked about (stored
    // names): the identity of each file written is kept only for them, since asking a file's
    // identity costs a system call per file. Empty (the default): every entry.
    void KeepWrittenIdentities(std::function<bool(const std::string& StoredName)> Which) {
        KeepIdentity_ = std::move(Which);
    }
    // With Keep, a file entry whose place is already taken is left as it is and reported
    // (ArchiveEvents::Kept) instead of replaced. The place is learnt from the exclusive
    // creation of the file itself, so nothing made there in between is replaced either.
    void KeepExistingFiles(bool Keep) { KeepExisting_ = Keep; }
    // The entry's bytes; empty (and code 1) when not in the archive.
    std::vector<uint8_t> GetFileData(const std::string& Name);
    // The entry's bytes as text, converted from the book's code page to UTF-8 (a byte the code
    // page does not define becomes U+FFFD); with NullReplace other than -1 every 0 byte becomes
    // that byte first (0..255; another value throws error 6 at the first 0 byte).
    std::string ExtractString(const std::string& Name, int32_t NullReplace);
    // The entry decoded as a picture, or no object: code 1 when not in the archive, code 8 for
    // an empty entry; bytes that are no picture give no object and no event.
    std::unique_ptr<platform::Picture> ExtractImage(const std::string& Name);

    // ---- Authoring (the working file only) ----
    // A file path, or a folder path ending in the separator (the folder and its whole tree).
    // Code 6 with no archive open, code 3 when the archive is held read-only. A name the book's
    // code page cannot hold raises error 5 naming it (archive::StoredNameFromPath).
    void AddFiles(const std::string& FileName);
    // Writes the archive alone to FileName. Code 6 with no archive open.
    void SaveFile(const std::string& FileName);
    // Writes the archive into the open file DestFile from StartPos on, removed entries left out.
    void SaveToFileNum(int16_t DestFile, int32_t StartPos);
    // Marks the entry removed (in memory). Unknown names do nothing.
    void RemoveFile(const std::string& FileName);
    // Renames the entry (in memory). Unknown names do nothing.
    void RenameFile(const std::string& FileName, const std::string& NewName);
    // RemoveFile and RenameFile for entry Index (0..FileCount-1; nothing outside), for callers
    // that chose the entry by its exact name.
    void RemoveEntry(int32_t Index);
    void RenameEntry(int32_t Index, const std::string& NewName);
    // Sets (non-empty) or clears (empty) the password, in memory. A password too long for the
    // hash throws error 6 and leaves the header as it was.
    void Password(const std::string& Value);
    void AddFileNamesToListBox(ui::ListBox& TheListBox);
    void AddLastFileNameToListBox(ui::ListBox& TheListBox);

    // Names that AddEntry passed over because an entry of that name (removed ones included,
    // compared without regard to case) was already present, in the order met. AddFiles clears
    // it when it starts, so after a call it lists what that call skipped.
    std::vector<std::string> SkippedNames;

  protected:
    // Entry addition: source = FolderPart & Name. False when nothing was added (name present,
    // source unreadable, write failed); FileCount and NextPos change only when it succeeds.
    bool AddEntry(const std::string& FolderPart, const std::string& Name);

    // Closes the open file and opens Path as the archive file: read-only when OpenedReadOnly,
    // else read/write, created when missing. The working file is opened again only while it is
    // still the file NewFile made (never through a link; error 70 otherwise). On failure
    // CurFileNum stays 0 and the error passes to the caller.
    void OpenArchiveFile(const std::string& Path);
    // Index of the first of entries 0..FileCount-1 whose right-trimmed name equals Name
    // without regard to case (removed entries included), or -1. Name is not trimmed.
    int32_t FindEntry(const std::string& Name) const;
    // Copies Length bytes (archive::kWholeSource: the source's whole length) from SourcePos of
    // SourceFile to DestPos of DestFile in ChunkSize steps, with Progress 0, then whenever the
    // whole percentage changes, then 1. False, without further events, when anything fails,
    // including a range past the end of the source. SourceLength: the source's length when the
    // caller already knows it (-1: asked of the file).
    // SourceBytes: the source's bytes of that range when they are already in memory (written
    // from there, same checks, same events).
    bool CopyData(int16_t DestFile, int32_t DestPos, int16_t SourceFile, int32_t SourcePos,
                  platform::Currency Length, int32_t ChunkSize, int64_t SourceLength = -1,
                  const uint8_t* SourceBytes = nullptr);
    // Error(Code, its message) with an optional detail (ErrorDetail). No yield.
    void RaiseArchiveError(int32_t Code, const std::string& Detail = "");
    // FileNameChange(Text), then yield.
    void RaiseFileNameChange(const std::string& Text);
    // Progress(Percent), then yield.
    void RaiseProgress(float Percent);

    // The folders open during one extraction (defined in Extraction.cpp).
    struct OpenFolders;
    // Opens the target folder and starts the record of written files; code 2 when it cannot.
    bool BeginExtraction(const std::string& Folder, bool Drop, OpenFolders& Target);
    // Writes entry Index below the target; Drop: without its stored folders. False when
    // extraction must stop (the error has been reported).
    bool ExtractEntry(OpenFolders& Target, int32_t Index, bool Drop);
    // Reports the link Child, met in the innermost folder Target holds open while writing
    // EntryName: code 7 naming its path, kept as RefusedLink. Returns false (extraction stops).
    bool RefuseLink(const OpenFolders& Target, const std::string& EntryName,
                    const std::string& Child);
    // Writes the file entry Index as Name in Dir (see ExtractAll).
    bool WriteEntryFile(OpenFolders& Target, const platform::Folder& Dir, const std::string& Name,
                        int32_t Index);
    // Records Path as the place the extraction could not make or write, for LastWriteFailure.
    void NoteWriteFailure(const std::string& Path, const platform::FolderOutcome& Outcome);
    // Reopens the file of written entry Name below Folder, never through a link, and checks
    // that it is the file recorded; Dir and Num hold it open when true (Num to be closed).
    bool ReopenWrittenFile(const std::string& Folder, const std::string& Name,
                           platform::Folder& Dir, std::string& Leaf, int16_t& Num) const;
    // The Progress events of a copy of Count bytes in ChunkSize steps (after its 0), calling
    // Step(offset, bytes) once for each run of pieces that no event falls between; CopyData's
    // loop. False when a step fails (no event after it).
    bool ChunkSteps(int64_t Count, int32_t ChunkSize,
                    const std::function<bool(int64_t, size_t)>& Step);
    // Reads the whole data of entry Index (checked against the file's length).
    std::vector<uint8_t> ReadEntryData(int32_t Index);

    archive::ArchiveHeader Header;
    std::string ArchivePath;                     // the file last opened by OpenArchiveFile
    bool OpenedReadOnly = false;                 // held in place read-only
    std::vector<archive::ArchiveEntry> Entries;  // 0..FileCount-1 belong to the archive
    std::string TempArchivePath;  // the working file; "" when the scratch folder cannot be ours
    int32_t NextPos = 0;          // where the next entry record goes: after the last entry's data
    int32_t StartPos = 0;         // position of the header in the open file; 0 until LoadFile

    // What the last extraction wrote: the folder given, whether stored folders were dropped,
    // and per entry the identity of the file written or found identical (Known false otherwise).
    std::string WrittenFolder_;
    bool WrittenDropped_ = false;
    std::vector<platform::FileIdentity> WrittenIds_;
    WriteFailure WriteFailure_;
    std::function<bool(const std::string&)> KeepIdentity_;
    std::function<void(const platform::FileIdentity&)> CheckOpened_;  // see CheckOpenedFile
    bool KeepExisting_ = false;                                       // see KeepExistingFiles
    // The run-time error number of CopyData's last failure (0: none, or not a run-time error).
    int32_t CopyFailure_ = 0;
    std::string RefusedLink_;  // see RefusedLink

    std::string ScratchFolder;       // without trailing separator
    bool OwnsScratchFolder = false;  // made by this object: ClearTempDirectory may remove it
    // The scratch folder, held while in use; the working file is made, opened again and removed
    // only through it. Let go by ClearTempDirectory.
    platform::PrivateFolder Scratch_;

  private:
    // Forgets the name lookup of FindEntry; called whenever a name already looked at may change.
    void ForgetNameIndex() const;

    ArchiveEvents* Events_ = nullptr;
    // FindEntry's lookup: platform::NoCaseKey of the right-trimmed name of each of the entries
    // 0..IndexedCount_-1, to the lowest index with that key. Filled on demand.
    mutable std::unordered_map<std::string, int32_t> NameIndex_;
    mutable size_t IndexedCount_ = 0;
};

namespace archive {
// CopyData's length meaning "the source file's whole length".
constexpr platform::Currency kWholeSource =
    platform::Currency::FromRaw(-platform::Currency::kScale);
}  // namespace archive
