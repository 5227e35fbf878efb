// The one-pass writer: a book (or a plain archive) goes straight into a new file beside its
// target, each source's data copied once, and is put in the target's place only when whole.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "archive/ArchiveFormat.h"
#include "book/PayloadLocation.h"  // kLongestStoredPassword
#include "packing/Packing.h"
#include "platform/Error.h"
#include "platform/Faults.h"
#include "platform/File.h"
#include "platform/FileBeside.h"
#include "platform/FileSystem.h"
#include "platform/Folder.h"
#include "platform/Owned.h"

namespace packing {

namespace {

constexpr int64_t kMaxPosition = std::numeric_limits<int32_t>::max();
// Records and small files gather in memory and go out in large writes; a larger file is copied
// by the platform's fastest means (copy_file_range where there is one), in pieces so that
// progress shows and a cancel is seen.
constexpr size_t kBufferBytes = 1 << 20;
constexpr size_t kSmallFile = 256 * 1024;
constexpr size_t kPiece = 16 << 20;

bool IsCancelled(const std::atomic<bool>* cancel) {
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

// Sequential output at 1-based positions through a buffer.
class Sink {
  public:
    explicit Sink(int16_t num) : num_(num), buffer_(new char[kBufferBytes]) {}
    int64_t Pos() const { return start_ + static_cast<int64_t>(used_); }
    void Put(const void* bytes, size_t n) {
        if (used_ + n > kBufferBytes) Flush();
        if (n > kBufferBytes) {
            platform::PutBytes(num_, start_, bytes, n);
            start_ += static_cast<int64_t>(n);
            return;
        }
        std::memcpy(buffer_.get() + used_, bytes, n);
        used_ += n;
    }
    void Flush() {
        if (used_ == 0) return;
        platform::PutBytes(num_, start_, buffer_.get(), used_);
        start_ += static_cast<int64_t>(used_);
        used_ = 0;
    }
    // Reads the small file name in folder whole into the buffer: the number of bytes it holds
    // up to n + 1 (one more than expected is asked for, to see a file that has grown); id
    // receives the identity of the file read.
    size_t ReadSmall(const platform::Folder& folder, const std::string& name, size_t n,
                     const std::string& path, platform::FileIdentity& id) {
        if (used_ + n + 1 > kBufferBytes) Flush();
        size_t got = 0;
        const platform::FolderOutcome read =
            folder.ReadFile(name, buffer_.get() + used_, n + 1, got, &id);
        if (!read) throw WriteError(path, "cannot be read: " + read.Reason);
        if (got == n) used_ += got;
        return got;
    }
    // Copies n bytes of src from its start; the number copied (less only at src's end).
    size_t Copy(int16_t src, size_t n, ArchiveEvents* events, const std::atomic<bool>* cancel) {
        if (n <= kSmallFile) {
            // Read straight into the buffer's free space (nothing cleared first).
            if (used_ + n > kBufferBytes) Flush();
            const size_t got = platform::GetBytes(src, 1, buffer_.get() + used_, n);
            used_ += got;
            return got;
        }
        Flush();
        size_t done = 0;
        while (done < n) {
            if (IsCancelled(cancel)) throw Cancelled();
            const size_t want = std::min(kPiece, n - done);
            const size_t got =
                platform::CopyBytes(num_, start_, src, 1 + static_cast<int64_t>(done), want);
            start_ += static_cast<int64_t>(got);
            done += got;
            if (got < want) break;
            if (events) events->Progress(static_cast<float>(done) / static_cast<float>(n));
        }
        return done;
    }

  private:
    int16_t num_;
    int64_t start_ = 1;
    std::unique_ptr<char[]> buffer_;  // kBufferBytes, of which used_ hold what is not yet written
    size_t used_ = 0;
};

// The new file beside the target, with the writer's errors.
class Temporary {
  public:
    explicit Temporary(const std::string& target) : target_(target) {
        try {
            file_ = std::make_unique<platform::FileBeside>(target);
        } catch (const platform::RuntimeError& e) {
            throw WriteError(target, std::string("cannot make a new file beside it: ") + e.what());
        }
    }
    int16_t Num() const { return file_->Num(); }
    void Commit() {
        try {
            file_->Commit();
        } catch (const platform::RuntimeError& e) {
            throw WriteError(target_, e.what());
        }
    }

  private:
    std::string target_;
    std::unique_ptr<platform::FileBeside> file_;
};

constexpr const char* kChanged =
    "changed since it was checked (it is another file or folder now); nothing was written, pack "
    "again when it is done";

std::string WithoutSep(const std::string& path) {
    return path.size() > 1 && path.back() == platform::kSep ? path.substr(0, path.size() - 1)
                                                            : path;
}

// The folder above a folder's path (with its separator), with its separator; "" for none.
std::string ParentOf(const std::string& folder) {
    const std::string bare = WithoutSep(folder);
    const size_t cut = bare.rfind(platform::kSep);
    return cut == std::string::npos ? std::string() : bare.substr(0, cut + 1);
}

// The source folders the writer reads through, each reached through the folder above it and
// checked to be the folder planned: held open from a source folder down to the folder of the
// entry being written (the plan lists a folder's entries together, so the next entry usually
// needs no open at all). A source folder is opened by its path (the author's choice, links
// included) and checked too; a file given as a source alone is read through its folder's path.
class SourceFolders {
  public:
    explicit SourceFolders(const Plan& plan) {
        for (const Entry& entry : plan.Entries) {
            if (entry.Folder) planned_.emplace(entry.Source, entry.Id);
        }
    }
    // Opens and checks a folder entry's folder.
    void Enter(const Entry& folder) { Reach(folder.Source); }
    // The folder a file entry is read through.
    const platform::Folder& Of(const Entry& file) {
        const std::string path = file.Source.substr(0, file.NameAt);
        if (planned_.count(path) != 0) return Reach(path);
        if (!loose_.IsOpen() || loosePath_ != path) {
            platform::Folder opened;
            const platform::FolderOutcome got =
                platform::Folder::Open(path.empty() ? "." : WithoutSep(path), opened);
            if (!got) throw WriteError(file.Source, "cannot be read: " + got.Reason);
            loose_ = std::move(opened);
            loosePath_ = path;
        }
        return loose_;
    }

  private:
    const platform::Folder& Reach(const std::string& path) {
        // The folders from the source folder down to path.
        std::vector<std::string> down{path};
        while (planned_.count(ParentOf(down.back())) != 0) down.push_back(ParentOf(down.back()));
        std::reverse(down.begin(), down.end());
        size_t keep = 0;
        while (keep < chain_.size() && keep < down.size() && chain_[keep].first == down[keep])
            ++keep;
        chain_.resize(keep);
        for (size_t i = keep; i < down.size(); ++i) {
            const std::string shown = WithoutSep(down[i]);
            platform::Folder opened;
            const platform::FolderOutcome got =
                i == 0 ? platform::Folder::Open(shown, opened)
                       : chain_.back().second.OpenChild(
                             shown.substr(WithoutSep(down[i - 1]).size() + 1), opened);
            if (got.Status == platform::FolderStatus::Link) {
                throw WriteError(shown,
                                 "is a link now, not the folder that was checked; links are not "
                                 "followed, nothing was written");
            }
            if (!got) throw WriteError(shown, "cannot be read: " + got.Reason);
            const platform::FileIdentity& planned = planned_.at(down[i]);
            if (planned.Known && opened.Identity() != planned) throw WriteError(shown, kChanged);
            chain_.emplace_back(down[i], std::move(opened));
        }
        return chain_.back().second;
    }

    std::unordered_map<std::string, platform::FileIdentity> planned_;  // folder path -> identity
    std::vector<std::pair<std::string, platform::Folder>> chain_;      // paths end in the separator
    platform::Folder loose_;
    std::string loosePath_;
};

archive::HeaderBytes Header(const std::string& password, int32_t count) {
    archive::ArchiveHeader header;
    header.Signature = archive::FixedText(archive::kSignature, archive::kSignatureWidth);
    if (!password.empty()) {
        header.Passworded = true;
        header.PasswordHash = archive::HashPassword(password);
    }
    header.FileCount = count;
    return archive::EncodeHeader(header);
}

archive::EntryBytes Record(const Entry& entry, int64_t recordPos) {
    archive::ArchiveEntry record;
    record.FileName = archive::FixedText(entry.Name, archive::kFileNameWidth);
    record.Active = true;
    if (!entry.Folder) {
        record.Kind = archive::KindFromName(entry.Name);
        record.Length = platform::Currency::FromInt(entry.Size);
    }
    record.DataPos = static_cast<int32_t>(recordPos + static_cast<int64_t>(archive::kEntrySize));
    return archive::EncodeEntry(record);
}

int64_t LauncherLength(const std::string& launcher) {
    try {
        const platform::Looked there = platform::Look(launcher);
        if (!there.Found) throw WriteError(launcher, "launcher not found");
        if (there.Attributes & platform::attr::kDirectory) {
            throw WriteError(launcher, "the launcher is a folder, not a file");
        }
        return platform::FileLen(launcher);
    } catch (const platform::RuntimeError& e) {
        throw WriteError(launcher, "the launcher cannot be looked at: " + platform::ReasonOf(e));
    }
}

}  // namespace

std::string StoredPasswordProblem(const std::string& stored) {
    if (stored.find('\0') != std::string::npos) {
        return "the password holds a zero byte, which cannot be stored";
    }
    if (stored.size() > static_cast<size_t>(book::kLongestStoredPassword)) {
        return "the password is longer than " + std::to_string(book::kLongestStoredPassword) +
               " bytes";
    }
    return "";
}

std::string HeaderPasswordProblem(const std::string& password) {
    try {
        archive::HashPassword(password);
    } catch (const platform::RuntimeError&) {
        return "the password is too long for the archive's password hash (up to " +
               std::to_string(archive::kLongestSurePassword) + " bytes always fit)";
    }
    return "";
}

int64_t BookLength(const Plan& plan, const WriteOptions& options) {
    const bool book = !options.Launcher.empty();
    int64_t start = 1;  // the archive's header
    if (book) {
        start = LauncherLength(options.Launcher) + 1 +
                static_cast<int64_t>(options.StoredPassword.size()) + 1;
    }
    const int64_t end = start + static_cast<int64_t>(archive::kHeaderSize) + plan.StoredBytes;
    const int64_t length = end - 1 + (book ? 4 : 0);
    if (length > kMaxPosition) {
        throw WriteError(options.Output, std::string("the ") + (book ? "book" : "archive") +
                                             " would be larger than 2 GiB; positions in it "
                                             "are 32-bit");
    }
    return length;
}

namespace {

// What must hold before anything is written: sound sources, an output a file can be written at,
// passwords the book can carry.
void CheckWritable(const Plan& plan, const WriteOptions& options) {
    if (!plan.Ok()) throw WriteError(options.Output, "the sources have problems");
    for (const std::string& problem :
         {OutputKindProblem(options.Output), StoredPasswordProblem(options.StoredPassword),
          HeaderPasswordProblem(options.HeaderPassword)}) {
        if (!problem.empty()) throw WriteError(options.Output, problem);
    }
}

// A file entry's bytes after its record: from memory, read whole when small, copied otherwise;
// each from the file planned (its identity when known) and of the planned size, or refused.
void PutFileData(Sink& out, SourceFolders& folders, const Entry& entry, ArchiveEvents* events,
                 const std::atomic<bool>* cancel) {
    if (entry.InMemory) {
        out.Put(entry.Data.data(), entry.Data.size());
        return;
    }
    // A file is the one planned when the system says which it is (a link to a file is
    // followed, as planning followed it, and must still lead to that file).
    auto same = [&entry](const platform::FileIdentity& id) {
        return !entry.Id.Known || id == entry.Id;
    };
    const platform::Folder& folder = folders.Of(entry);
    const std::string name = entry.Source.substr(entry.NameAt);
    if (entry.Size <= static_cast<int64_t>(kSmallFile)) {
        platform::FileIdentity id;
        if (out.ReadSmall(folder, name, static_cast<size_t>(entry.Size), entry.Source, id) !=
                static_cast<size_t>(entry.Size) ||
            !same(id)) {
            throw WriteError(entry.Source, kChanged);
        }
        return;
    }
    platform::OwnedFile source;
    const platform::FolderOutcome opened = folder.OpenFileForReading(name, source.Out(), true);
    if (!opened) throw WriteError(entry.Source, "cannot be read: " + opened.Reason);
    if (!same(platform::IdentityOf(source.Num()))) throw WriteError(entry.Source, kChanged);
    if (platform::LengthAtOpen(source.Num()) != entry.Size ||
        out.Copy(source.Num(), static_cast<size_t>(entry.Size), events, cancel) !=
            static_cast<size_t>(entry.Size)) {
        throw WriteError(entry.Source, kChanged);
    }
}

}  // namespace

Written WriteBook(const Plan& plan, const WriteOptions& options, ArchiveEvents* events,
                  const std::atomic<bool>* cancel) {
    CheckWritable(plan, options);
    const int64_t length = BookLength(plan, options);
    const bool book = !options.Launcher.empty();
    const archive::HeaderBytes header = Header(options.HeaderPassword, 0);
    if (IsCancelled(cancel)) throw Cancelled();
    platform::faults::Reached(platform::faults::Moment::PackPlanned);

    Temporary temp(options.Output);
    Sink out(temp.Num());
    std::string current = options.Output;  // what a failure is about
    try {
        int64_t p = 0;
        if (book) {
            current = options.Launcher;
            const platform::OwnedFile image = platform::OwnedFile::Open(
                options.Launcher, platform::OpenMode::Binary, platform::Access::Read);
            const int64_t imageLength = platform::LengthOf(image.Num());
            if (out.Copy(image.Num(), static_cast<size_t>(imageLength), nullptr, cancel) !=
                    static_cast<size_t>(imageLength) ||
                imageLength + 1 + static_cast<int64_t>(options.StoredPassword.size()) + 1 +
                        static_cast<int64_t>(archive::kHeaderSize) + plan.StoredBytes + 3 !=
                    length) {
                throw WriteError(options.Launcher, "changed while it was being copied");
            }
            current = options.Output;
            p = out.Pos();
            out.Put(options.StoredPassword.c_str(), options.StoredPassword.size() + 1);
        }
        const int64_t a = out.Pos();
        out.Put(header.data(), header.size());
        SourceFolders folders(plan);
        for (const Entry& entry : plan.Entries) {
            if (IsCancelled(cancel)) throw Cancelled();
            current = entry.Source;
            if (events) events->FileNameChange(entry.Name);
            const archive::EntryBytes record = Record(entry, out.Pos());
            out.Put(record.data(), record.size());
            if (entry.Folder)
                folders.Enter(entry);
            else
                PutFileData(out, folders, entry, events, cancel);
        }
        current = options.Output;
        out.Flush();
        const archive::HeaderBytes counted =
            Header(options.HeaderPassword, static_cast<int32_t>(plan.Entries.size()));
        platform::PutBytes(temp.Num(), a + static_cast<int64_t>(archive::kOffFileCount),
                           counted.data() + archive::kOffFileCount, 4);
        if (book) {
            const uint32_t pv = static_cast<uint32_t>(p);
            const uint8_t trailer[4] = {static_cast<uint8_t>(pv), static_cast<uint8_t>(pv >> 8),
                                        static_cast<uint8_t>(pv >> 16),
                                        static_cast<uint8_t>(pv >> 24)};
            out.Put(trailer, sizeof trailer);
            out.Flush();
            // Runnable by everyone who may read it (POSIX: x where r, so 0644 becomes 0755).
            const uint32_t mode = platform::FileMode(temp.Num());
            platform::SetFileMode(temp.Num(), mode | ((mode & 0444) >> 2));
        }
        if (platform::LengthOf(temp.Num()) != length) {
            throw WriteError(options.Output, "was not written whole");
        }
        if (IsCancelled(cancel)) throw Cancelled();
    } catch (const platform::RuntimeError& e) {
        throw WriteError(current, e.what());
    }
    temp.Commit();
    return Written{length, plan.Entries.size()};
}

}  // namespace packing
