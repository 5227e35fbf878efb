// clsFileArchive: creation and release, the scratch folder and working file, opening and
// loading, the chunked copy with progress, and the error events.
#include "archive/clsFileArchive.h"

#include <algorithm>
#include <exception>

#include "archive/TableCheck.h"
#include "fileprocs/modFileSystem.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Owned.h"
#include "platform/Process.h"
#include "platform/Text.h"

using platform::Currency;

namespace {

constexpr const char* kWorkingFileName = "TempArchive.mar";
constexpr int32_t kHeaderLen = static_cast<int32_t>(archive::kHeaderSize);

}  // namespace

clsFileArchive::clsFileArchive(std::string Scratch) {
    // The folder beside the program is shared by its runs started at once (a book opened twice).
    const bool besideProgram = Scratch.empty();
    if (besideProgram) Scratch = platform::ExecutableFolder() + platform::kSepStr + "Temp";
    while (Scratch.size() > 1 && Scratch.back() == platform::kSep) Scratch.pop_back();
    ScratchFolder = Scratch;
    // A scratch folder that cannot be ours (a link, a file, another user's, read-only media) is
    // left alone: no working file, as on read-only media.
    platform::ResumeNext(
        [&] { Scratch_ = platform::PrivateFolder::Claim(ScratchFolder, besideProgram); });
    OwnsScratchFolder = Scratch_.Made();
    if (Scratch_.Claimed()) TempArchivePath = ScratchFolder + platform::kSepStr + kWorkingFileName;
    NewFile();
}

clsFileArchive::~clsFileArchive() {
    platform::ResumeNext([&] { Terminate(); });
}

std::string clsFileArchive::FileNames(int32_t Index) const {
    return archive::TrimRightSpaces(EntryRecord(Index).FileName);
}

const archive::ArchiveEntry& clsFileArchive::EntryRecord(int32_t Index) const {
    if (Index < 0 || static_cast<size_t>(Index) >= Entries.size()) {
        platform::Raise(platform::err::kSubscriptOutOfRange, "Subscript out of range");
    }
    return Entries[static_cast<size_t>(Index)];
}

void clsFileArchive::NewFile() {
    // A fresh working file each time, made exclusively in the scratch folder: whatever was at
    // its name (an old working file, a planted link) is never written through.
    OpenedReadOnly = false;
    platform::ResumeNext([&] {
        CloseFile();
        const int16_t num = platform::FreeFile();
        ArchivePath = TempArchivePath;
        Scratch_.CreateNewFile(num, kWorkingFileName);
        CurFileNum = num;
    });
    NextPos = kHeaderLen + 1;
    Entries.assign(1, archive::ArchiveEntry{});
    ForgetNameIndex();
    platform::ResumeNext([&] { NewHeader(archive::kSignature); });
}

void clsFileArchive::NewHeader(const std::string& Padding) {
    Header.Signature = archive::FixedText(Padding, archive::kSignatureWidth);
    Header.FileCount = 0;
    WriteHeader();
}

void clsFileArchive::WriteHeader() {
    const archive::HeaderBytes bytes = archive::EncodeHeader(Header);
    platform::PutBytes(CurFileNum, 1, bytes.data(), bytes.size());
}

void clsFileArchive::GetHeader() {
    archive::HeaderBytes bytes{};
    if (platform::GetBytes(CurFileNum, StartPos, bytes.data(), bytes.size()) != bytes.size()) {
        platform::Raise(platform::err::kInputPastEnd, "Input past end of file");
    }
    Header = archive::DecodeHeader(bytes.data());
}

void clsFileArchive::OpenArchiveFile(const std::string& Path) {
    CloseFile();
    const int16_t num = platform::FreeFile();
    ArchivePath = Path;
    if (!OpenedReadOnly && !TempArchivePath.empty() && Path == TempArchivePath) {
        Scratch_.ReopenFile(num, kWorkingFileName);
    } else {
        platform::OpenFile(num, Path, platform::OpenMode::Binary,
                           OpenedReadOnly ? platform::Access::Read : platform::Access::ReadWrite);
    }
    CurFileNum = num;
}

void clsFileArchive::CloseFile() {
    if (CurFileNum == 0) return;
    const int16_t num = CurFileNum;
    CurFileNum = 0;
    Header.FileCount = 0;
    platform::ResumeNext([&] { platform::Close(num); });
}

void clsFileArchive::ClearTempDirectory() {
    // Only what we put there goes. The folder may hold a book's own "Temp" files (extracted
    // into the book's folder), so it is removed only when we made it and it is empty.
    Scratch_.RemoveFile(kWorkingFileName);
    Scratch_.Release();
}

void clsFileArchive::Terminate() {
    CloseFile();
    ClearTempDirectory();
}

void clsFileArchive::LoadFile(const std::string& FileName, bool ReadOnly, int32_t TheStartPos,
                              const std::string& ThePassword) {
    // Every name counts, hidden or not: a book called ".x" is there.
    if (!modFileSystem::FileThere(FileName)) return;

    // A StartPos below 1 goes through the same steps as any other, as far as they can go without
    // reading before the file's first byte: there the read is refused (error 52).
    StartPos = TheStartPos;
    OpenedReadOnly = ReadOnly;
    int32_t R = 0;       // position of the first entry record in the open file
    int32_t rebase = 0;  // how much the copy moved the archive towards position 1
    if (ReadOnly) {
        OpenArchiveFile(FileName);
        if (CheckOpened_) CheckOpened_(platform::IdentityOf(CurFileNum));
        R = platform::CheckedAdd32(StartPos, kHeaderLen);
    } else {
        // The working file always holds an archive at position 1: the source is copied from
        // its StartPos on, and the stored data positions are moved back by the same amount.
        RaiseFileNameChange("Loading file");
        bool copied = false;
        {
            const platform::OwnedFile src = platform::OwnedFile::Open(
                FileName, platform::OpenMode::Binary, platform::Access::Read);
            if (CheckOpened_) CheckOpened_(platform::IdentityOf(src.Num()));
            if (StartPos < 1) {
                // The earlier file goes, as the copy's end would close it; the copy's first
                // read, before the source's start, is refused.
                CloseFile();
                uint8_t first = 0;
                platform::GetBytes(src.Num(), StartPos, &first, 1);
            }
            const platform::OwnedFile dst = platform::OwnedFile::Open(
                TempArchivePath, platform::OpenMode::Binary, platform::Access::Write);
            const int64_t available = platform::LengthOf(src.Num()) - (StartPos - 1);
            const int64_t count = available > 0 ? available : 0;
            copied = CopyData(dst.Num(), 1, src.Num(), StartPos, Currency::FromInt(count),
                              archive::kChunkSize);
            if (copied) platform::SetLength(dst.Num(), count);
        }
        if (!copied) {
            // Leave a consistent empty working archive rather than a half-copied one.
            NewFile();
            platform::Raise(platform::err::kDeviceIOError,
                            "The archive could not be copied to the working file: " + FileName);
        }
        OpenArchiveFile(TempArchivePath);
        rebase = StartPos - 1;
        StartPos = 1;
        R = kHeaderLen + 1;
    }

    const int64_t fileLen = platform::LengthOf(CurFileNum);
    // A header before the file's first byte is not read: refused as any read there is, once a
    // file too short for any header has been reported as such (code 7 below).
    if (StartPos < 1 && fileLen >= kHeaderLen) {
        uint8_t header[kHeaderLen];
        platform::GetBytes(CurFileNum, StartPos, header, sizeof header);
    }
    archive::TableResult table = archive::CheckTable(CurFileNum, StartPos, fileLen + 1, rebase);

    // What the check found becomes the object's state and events here, in this order: a header
    // outside the file, then the password, then a damaged table or a failed read.
    auto corrupt = [&] {
        Header.FileCount = 0;
        NextPos = R;
        RaiseArchiveError(archive::code::kCorrupt);
    };
    // Whenever something is thrown, the table in memory is not this archive's: nothing may walk it.
    auto forgetAndThrow = [&](std::exception_ptr failure) {
        Header.FileCount = 0;
        std::rethrow_exception(failure);
    };
    if (!table.HeaderRead) {
        if (table.Status == archive::TableStatus::ReadFailed) forgetAndThrow(table.Failure);
        corrupt();
        return;
    }
    Header = table.Header;

    if (Header.Passworded) {
        if (ThePassword.empty()) {
            CloseFile();
            RaiseArchiveError(archive::code::kPassworded);
            return;
        }
        int32_t hash = 0;
        try {
            hash = archive::HashPassword(ThePassword);
        } catch (...) {
            forgetAndThrow(std::current_exception());
        }
        if (hash != Header.PasswordHash) {
            CloseFile();
            RaiseArchiveError(archive::code::kInvalidPassword);
            return;
        }
    }

    if (table.Status == archive::TableStatus::ReadFailed) forgetAndThrow(table.Failure);
    if (table.Status != archive::TableStatus::Sound) {
        corrupt();
        return;
    }
    if (!table.Entries.empty()) {
        try {
            // The working copy's records now say where their data lies in it.
            for (size_t i = 0; i < table.Entries.size(); ++i) {
                if (!table.Moved[i]) continue;
                const archive::EntryBytes moved = archive::EncodeEntry(table.Entries[i]);
                platform::PutBytes(CurFileNum, table.RecordPos[i], moved.data(), moved.size());
            }
            R = platform::ToInt32(table.NextPos);
        } catch (...) {
            forgetAndThrow(std::current_exception());
        }
        Entries = std::move(table.Entries);
        ForgetNameIndex();
    }
    NextPos = R;
    if (!ReadOnly) {
        // Whatever followed the archive in the source (a trailer, say) is not part of it.
        platform::ResumeNext(
            [&] { platform::SetLength(CurFileNum, static_cast<int64_t>(NextPos) - 1); });
    }
}

int32_t clsFileArchive::FindEntry(const std::string& Name) const {
    // A hash lookup instead of a walk over every name: adding n files asks n times.
    const size_t count =
        std::min(static_cast<size_t>(Header.FileCount > 0 ? Header.FileCount : 0), Entries.size());
    for (; IndexedCount_ < count; ++IndexedCount_) {
        NameIndex_.emplace(
            platform::NoCaseKey(archive::TrimRightSpaces(Entries[IndexedCount_].FileName)),
            static_cast<int32_t>(IndexedCount_));
    }
    const auto it = NameIndex_.find(platform::NoCaseKey(Name));
    // The lowest index with the key lies at or past the count: no entry below the count has it.
    if (it == NameIndex_.end() || static_cast<size_t>(it->second) >= count) return -1;
    return it->second;
}

void clsFileArchive::ForgetNameIndex() const {
    NameIndex_.clear();
    IndexedCount_ = 0;
}

bool clsFileArchive::CopyData(int16_t DestFile, int32_t DestPos, int16_t SourceFile,
                              int32_t SourcePos, Currency Length, int32_t ChunkSize,
                              int64_t SourceLength, const uint8_t* SourceBytes) {
    try {
        RaiseProgress(0);
        const int64_t sourceLen = SourceLength >= 0 ? SourceLength : platform::LengthOf(SourceFile);
        const Currency total =
            Length == archive::kWholeSource ? Currency::FromInt(sourceLen) : Length;
        const int64_t count = total.RoundToInt64();
        if (count < 0 || ChunkSize <= 0 || SourcePos < 1 || DestPos < 1) return false;
        // Nothing past the source's end is read, and every position must fit 32 bits.
        if (static_cast<int64_t>(SourcePos) - 1 + count > sourceLen) return false;
        if (count > 0) {
            platform::ToInt32(static_cast<int64_t>(SourcePos) - 1 + count);
            platform::ToInt32(static_cast<int64_t>(DestPos) - 1 + count);
        }

        // Each run of pieces moves in the platform's fastest way (in the kernel where it can);
        // fewer bytes than asked means the source ended early.
        return ChunkSteps(count, ChunkSize, [&](int64_t offset, size_t n) {
            if (SourceBytes) {
                platform::PutBytes(DestFile, DestPos + offset, SourceBytes + offset, n);
                return true;
            }
            return platform::CopyBytes(DestFile, DestPos + offset, SourceFile, SourcePos + offset,
                                       n) == n;
        });
    } catch (const platform::RuntimeError& e) {
        CopyFailure_ = e.Number();
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

bool clsFileArchive::ChunkSteps(int64_t Count, int32_t ChunkSize,
                                const std::function<bool(int64_t, size_t)>& Step) {
    // The events are those of a copy in ChunkSize pieces; the pieces between two events (and
    // those after the last one) are handed to Step as one run: nothing can tell them apart.
    int64_t done = 0;   // the pieces counted so far
    int64_t moved = 0;  // the bytes handed to Step so far
    int32_t last = 0;
    auto moveTo = [&](int64_t End) {
        if (End == moved) return true;
        if (!Step(moved, static_cast<size_t>(End - moved))) return false;
        moved = End;
        return true;
    };
    if (ChunkSize <= Count) {
        while (done + ChunkSize <= Count) {
            done += ChunkSize;
            // done * 100 / count in double is exact enough that an exact half stays a half.
            const int32_t p = platform::RoundToInt32(static_cast<double>(done) * 100.0 /
                                                     static_cast<double>(Count));
            if (p != last) {
                if (!moveTo(done)) return false;
                last = p;
                RaiseProgress(
                    static_cast<float>(static_cast<double>(done) / static_cast<double>(Count)));
            }
        }
    }
    if (!moveTo(Count)) return false;
    RaiseProgress(1);
    return true;
}

void clsFileArchive::RaiseArchiveError(int32_t Code, const std::string& Detail) {
    if (Events_ != nullptr) Events_->ErrorDetail(Code, archive::ErrorMessage(Code), Detail);
}

void clsFileArchive::RaiseFileNameChange(const std::string& Text) {
    if (Events_ != nullptr) Events_->FileNameChange(Text);
    platform::DoEvents();
}

void clsFileArchive::RaiseProgress(float Percent) {
    if (Events_ != nullptr) Events_->Progress(Percent);
    platform::DoEvents();
}
