// test: a book read whole as the launcher reads it, every problem listed at once; with
// --against, each entry compared byte by byte with the file at its stored path below a folder.
// The format holds no checksums: what test can find is a table that does not fit the file, data
// that ends early, names, the viewer and the stored password, never a changed byte on its own.
#include <algorithm>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "archive/BookText.h"
#include "archive/SafeNames.h"
#include "archive/TableCheck.h"
#include "book/OpenedPage.h"
#include "book/PayloadLocation.h"
#include "packing/Packing.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Owned.h"
#include "platform/Text.h"
#include "tools/quorvelin/Commands.h"
#include "tools/quorvelin/Internal.h"

namespace qvcli {

namespace {

// The problems found, one line each on Out as they are found.
class Report {
  public:
    explicit Report(Io& io) : io_(io) {}
    // subject: a path or an entry name, UTF-8.
    void Add(const std::string& subject, const std::string& reason) {
        io_.Out << Printable(Shown(subject) + ": " + reason) << "\n";
        ++count_;
    }
    size_t Count() const { return count_; }

  private:
    Io& io_;
    size_t count_ = 0;
};

std::string EntryShown(const ListedEntry& entry) {
    return archive::ShownStoredText(entry.Name);
}

// Why no archive was found in file, in the launcher's terms: what the trailer points at and
// how the table there fails. False when the file cannot even be opened (Locate's message says
// that better).
bool Diagnose(Report& report, const std::string& file) {
    try {
        if (platform::GetAttributes(file) & platform::attr::kDirectory) return false;
        const platform::OwnedFile in =
            platform::OwnedFile::Open(file, platform::OpenMode::Binary, platform::Access::Read);
        const int64_t length = platform::LengthOf(in.Num());
        if (length < 4 + 1 + static_cast<int64_t>(archive::kHeaderSize)) {
            report.Add(file, "holds " + std::to_string(length) +
                                 " bytes, too few for an archive header (it is truncated, or "
                                 "neither an archive nor a book)");
            return true;
        }
        const book::PayloadTrailer trailer = book::FindPayloadTrailer(in.Num());
        const int32_t p = trailer.Value;
        if (p < 1 || p >= trailer.Pos) {
            report.Add(file, "its last four bytes point at position " + std::to_string(p) +
                                 ", outside the file, so there is no book trailer, and no "
                                 "sound archive starts at its first byte: it is truncated or "
                                 "damaged, or neither an archive nor a book");
            return true;
        }
        const book::PayloadCheck check = book::CheckPayloadAt(in.Num(), p, trailer.Pos);
        const int64_t zero = check.PasswordEnd;
        if (zero == 0) {
            report.Add(file, "the stored password at position " + std::to_string(p) +
                                 " (from the trailer) has no end the launcher finds");
            return true;
        }
        const archive::TableResult& table = check.Table;
        if (table.Sound()) {
            // Sound, but ending before the trailer: the launcher takes only an archive that ends
            // right at it, as the packer writes one.
            report.Add(file, "the archive's table ends at position " +
                                 std::to_string(table.NextPos) + ", but the trailer at " +
                                 std::to_string(trailer.Pos) +
                                 ": the table does not account for every byte");
        } else if (table.Status == archive::TableStatus::NoHeader) {
            report.Add(file, "no archive header fits between position " + std::to_string(zero + 1) +
                                 " and the trailer at " + std::to_string(trailer.Pos) +
                                 ": it is truncated or damaged");
        } else {
            report.Add(file, "the archive's table at position " + std::to_string(zero + 1) +
                                 " does not fit before the trailer at " +
                                 std::to_string(trailer.Pos) +
                                 ": its entry count, a record or an entry's length runs past "
                                 "it (the table is wrong, or the book is truncated)");
        }
        return true;
    } catch (const platform::RuntimeError&) {
        return false;
    }
}

// Names the launcher would refuse to extract, or that Windows or Linux cannot hold, and two
// entries that would land on one path.
void CheckNames(Report& report, const Located& located) {
    std::map<std::string, std::string> landing;  // collision key -> stored name
    for (const ListedEntry& entry : located.Entries) {
        const std::string problem = packing::NameProblem(entry.Name);
        if (!problem.empty()) {
            report.Add(EntryShown(entry), problem);
            continue;
        }
        for (const std::string& part : archive::NameComponents(entry.Name)) {
            std::string path, why;
            if (archive::PathComponentFromStored(part, path, why) !=
                archive::ComponentProblem::None) {
                report.Add(EntryShown(entry), "name cannot be a file name: " + why);
                break;
            }
        }
        const auto [it, fresh] = landing.emplace(packing::CollisionKey(entry.Name), entry.Name);
        if (!fresh) {
            report.Add(EntryShown(entry), it->second == entry.Name
                                              ? "is in the table twice"
                                              : "lands on the same file as " +
                                                    ShownName(it->second) +
                                                    " (names are compared without regard to case)");
        }
    }
}

// The viewer the launcher starts, and that it can start it.
void CheckViewer(Report& report, const std::string& file, const Located& located, int16_t num) {
    const packing::ExecutableKind launcherKind = BookPlatform(file, located);
    if (launcherKind.Platform().empty()) {
        report.Add(file, "its launcher image is neither an ELF nor a PE program");
    }
    const std::string viewer = ViewerOf(located);
    if (viewer.empty()) {
        report.Add(file, std::string("has no viewer: no file entry's name ends in ") +
                             archive::kViewerSuffix + ", so the launcher has nothing to start");
        return;
    }
    const auto entry = std::find_if(located.Entries.begin(), located.Entries.end(),
                                    [&](const ListedEntry& e) { return e.Name == viewer; });
    std::string head(static_cast<size_t>(std::min<int64_t>(entry->Size, 4096)), '\0');
    head.resize(platform::GetBytes(num, entry->DataAt, head.data(), head.size()));
    const std::string problem =
        packing::ViewerFitProblem(packing::ExecutableKindOf(head), launcherKind);
    if (!problem.empty()) report.Add(archive::ShownStoredText(viewer), problem);
}

// The folder compared with, held open: an entry's place below it is reached folder by folder
// through open folders, never through a link (a link there is named as one, never followed), so
// what is compared is what lies in that tree, whoever runs the test.
class Against {
  public:
    // What is at an entry's place.
    struct Place {
        std::string Path;  // for messages; "" when the entry's name has no path form
        platform::ChildKind Kind = platform::ChildKind::Missing;
        std::string LinkAt;       // a link met on the way (or at the place itself): its path
        std::string Failed;       // a folder on the way that could not be opened: why
        platform::Folder Parent;  // the folder that holds the place, when reached
        std::string Name;         // the place's own name in Parent
        int64_t Size = 0;
    };

    explicit Against(const std::string& folder) : folder_(platform::WithOwnSeparators(folder)) {
        while (folder_.size() > 1 && folder_.back() == platform::kSep) folder_.pop_back();
        LookAt(folder_);  // a folder that cannot be looked at is told with the system's reason
        const platform::FolderOutcome opened = platform::Folder::Open(folder_, root_);
        if (opened.Status == platform::FolderStatus::Missing)
            throw Failure(folder, "no such folder");
        if (opened.Status == platform::FolderStatus::WrongKind)
            throw Failure(folder, "is not a folder");
        if (!opened) throw Failure(folder, "cannot be opened: " + opened.Reason);
    }

    // What is at the entry's place, reached through the held folders.
    Place Find(const ListedEntry& entry) {
        Place place;
        place.Path = LandingPath(folder_, entry.Name, false);
        if (place.Path.empty()) return place;
        seen_.insert(Key(place.Path));
        std::vector<std::string> parts;
        for (const std::string& stored : archive::NameComponents(entry.Name)) {
            std::string part, why;
            archive::PathComponentFromStored(stored, part, why);
            parts.push_back(part);
        }
        std::string path = folder_;
        platform::Folder at;
        const platform::Folder* holder = &root_;
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            path += platform::kSepStr + parts[i];
            platform::Folder next;
            const platform::FolderOutcome opened = holder->OpenChild(parts[i], next);
            if (opened.Status == platform::FolderStatus::Link) {
                place.LinkAt = path;
                return place;
            }
            if (opened.Status == platform::FolderStatus::Missing ||
                opened.Status == platform::FolderStatus::WrongKind) {
                return place;  // nothing at the place: no folder of that name on the way
            }
            if (!opened) {
                place.Failed = path + ": cannot be opened: " + opened.Reason;
                return place;
            }
            at = std::move(next);
            holder = &at;
        }
        platform::ChildInfo info;
        const platform::FolderOutcome stat = holder->StatChild(parts.back(), info);
        if (!stat) {
            place.Failed = place.Path + ": cannot be looked at: " + stat.Reason;
            return place;
        }
        place.Kind = info.Kind;
        place.Size = info.Size;
        if (info.Kind == platform::ChildKind::Link) place.LinkAt = place.Path;
        place.Name = parts.back();
        if (holder != &root_) place.Parent = std::move(at);
        return place;
    }

    // The folder that holds a place found (the compared folder itself for a top entry).
    const platform::Folder& ParentOf(const Place& place) const {
        return place.Parent.IsOpen() ? place.Parent : root_;
    }

    // Files and folders below the book's own top folders that no entry has.
    void ListExtra(Report& report, const Located& located) {
        std::set<std::string> tops;
        for (const ListedEntry& entry : located.Entries) {
            const std::vector<std::string> parts = archive::NameComponents(entry.Name);
            if (parts.size() > 1 || (parts.size() == 1 && entry.Folder)) tops.insert(parts.front());
        }
        for (const std::string& top : tops) {
            std::string name, why;
            if (archive::PathComponentFromStored(top, name, why) !=
                archive::ComponentProblem::None) {
                continue;
            }
            // A top that is a link is not looked into (Find named it already).
            platform::ChildInfo info;
            if (root_.StatChild(name, info) && info.Kind == platform::ChildKind::Folder)
                Walk(report, folder_ + platform::kSepStr + name);
        }
    }

  private:
    // Names compared as the file system compares them: exactly where "/" separates (POSIX),
    // without regard to case on Windows.
    static std::string Key(const std::string& path) {
        return platform::kSep == '/' ? path : platform::UpperUtf8(path);
    }

    void Walk(Report& report, const std::string& folder) {
        platform::FindData data;
        const platform::OwnedFind search =
            platform::OwnedFind::First(folder + platform::kSepStr + "*", data);
        if (!search.IsValid()) return;
        std::vector<std::string> below;
        for (bool found = true; found;) {
            const std::string& name = data.FileName;
            if (!name.empty() && name != "." && name != "..") {
                const std::string path = folder + platform::kSepStr + name;
                const bool isFolder = (data.FileAttributes & platform::attr::kDirectory) != 0;
                if (seen_.count(Key(path)) == 0) {
                    report.Add(path, isFolder ? "a folder the book does not have"
                                              : "a file the book does not have");
                } else if (isFolder && !(data.FileAttributes & platform::attr::kReparsePoint)) {
                    below.push_back(path);
                }
            }
            try {
                found = search.Next(data);
            } catch (const platform::RuntimeError& e) {
                report.Add(folder, "cannot be listed to its end: " + platform::ReasonOf(e));
                found = false;
            }
        }
        for (const std::string& path : below) Walk(report, path);
    }

    std::string folder_;
    platform::Folder root_;
    std::set<std::string> seen_;
};

// Reads an entry's data to its end, and with other (an open file, else 0) compares it byte by
// byte; reports where it ends early or first differs.
void ReadEntry(Report& report, const ListedEntry& entry, int16_t num, int16_t other,
               const std::string& otherPath) {
    constexpr size_t kPiece = static_cast<size_t>(archive::kChunkSize) * 8;
    std::vector<char> mine(kPiece), theirs(kPiece);
    for (int64_t done = 0; done < entry.Size;) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(entry.Size - done, kPiece));
        const size_t got = platform::GetBytes(num, entry.DataAt + done, mine.data(), want);
        if (got != want) {
            report.Add(EntryShown(entry),
                       "its data ends after " + std::to_string(done + static_cast<int64_t>(got)) +
                           " of " + std::to_string(entry.Size) + " bytes (the file is truncated)");
            return;
        }
        if (other != 0) {
            const size_t had = platform::GetBytes(other, done + 1, theirs.data(), want);
            const auto same =
                std::mismatch(mine.begin(), mine.begin() + static_cast<long>(had), theirs.begin())
                    .first -
                mine.begin();
            if (static_cast<size_t>(same) < want) {
                report.Add(EntryShown(entry), "differs from " + Shown(otherPath) +
                                                  " from byte offset " +
                                                  std::to_string(done + same) + " on");
                other = 0;  // the first difference is enough; the data is still read to its end
            }
        }
        done += static_cast<int64_t>(want);
    }
}

// One entry compared with what is at its place below the folder; the data read either way.
void CompareEntry(Report& report, const ListedEntry& entry, int16_t num, Against* against) {
    if (!against) {
        if (!entry.Folder) ReadEntry(report, entry, num, 0, "");
        return;
    }
    Against::Place place = against->Find(entry);
    auto readAlone = [&] {
        if (!entry.Folder) ReadEntry(report, entry, num, 0, "");
    };
    if (place.Path.empty()) return readAlone();
    if (!place.Failed.empty()) {
        report.Add(EntryShown(entry), "cannot be compared: " + place.Failed);
        return readAlone();
    }
    if (!place.LinkAt.empty()) {
        report.Add(EntryShown(entry), std::string("is a ") + (entry.Folder ? "folder" : "file") +
                                          " in the book, but " + Shown(place.LinkAt) +
                                          " is a symbolic link (links are not followed)");
        return readAlone();
    }
    const bool isFolder = place.Kind == platform::ChildKind::Folder;
    if (place.Kind == platform::ChildKind::Missing) {
        report.Add(EntryShown(entry),
                   "not in the folder compared with (no " + Shown(place.Path) + ")");
        return readAlone();
    }
    if (place.Kind == platform::ChildKind::Other) {
        report.Add(EntryShown(entry), std::string("is a ") + (entry.Folder ? "folder" : "file") +
                                          " in the book, but " + Shown(place.Path) +
                                          " is a FIFO, socket or device");
        return readAlone();
    }
    if (entry.Folder != isFolder) {
        report.Add(EntryShown(entry), std::string("is a ") + (entry.Folder ? "folder" : "file") +
                                          " in the book, but " + Shown(place.Path) + " is a " +
                                          (isFolder ? "folder" : "file"));
        return readAlone();
    }
    if (entry.Folder) return;
    platform::OwnedFile file;
    const platform::FolderOutcome opened =
        against->ParentOf(place).OpenFileForReading(place.Name, file.Out());
    if (!opened) {
        report.Add(place.Path, "cannot be read: " + opened.Reason);
        return readAlone();
    }
    // The size of the file opened, not of the name looked at before.
    int64_t size = place.Size;
    platform::ResumeNext([&] { size = platform::LengthOf(file.Num()); });
    if (size != entry.Size) {
        report.Add(EntryShown(entry), "size differs: " + std::to_string(entry.Size) +
                                          " bytes in the book, " + std::to_string(size) + " in " +
                                          Shown(place.Path));
        return readAlone();
    }
    ReadEntry(report, entry, num, file.Num(), place.Path);
}

}  // namespace

void Test(Io& io, const TestOptions& options) {
    std::optional<Against> against;
    if (!options.Against.empty()) against.emplace(options.Against);
    Report report(io);
    std::optional<Located> found;
    try {
        found = Locate(options.File);
    } catch (const Failure&) {
        if (!Diagnose(report, options.File)) throw;
    }
    std::string viewer;
    std::string added;  // the entry pack added itself (the opener), "" for none
    if (found) {
        const Located& located = *found;
        try {
            const platform::OwnedFile in = platform::OwnedFile::Open(
                options.File, platform::OpenMode::Binary, platform::Access::Read);
            if (located.Packaged) {
                const std::string password = packing::StoredPasswordProblem(located.StoredPassword);
                if (!password.empty()) report.Add(options.File, password);
            }
            CheckNames(report, located);
            // A book made with --open carries the opener pack added as its viewer: not the
            // author's file, so not looked for in the folder compared with.
            if (against && located.Packaged &&
                !book::OpenedPage(options.File, located, ViewerOf(located)).empty()) {
                added = ViewerOf(located);
            }
            for (const ListedEntry& entry : located.Entries) {
                const bool ours = !added.empty() && entry.Name == added;
                CompareEntry(report, entry, in.Num(), against && !ours ? &*against : nullptr);
            }
            if (against) against->ListExtra(report, located);
            if (located.Packaged) CheckViewer(report, options.File, located, in.Num());
            viewer = ViewerOf(located);
        } catch (const platform::RuntimeError& e) {
            report.Add(options.File, std::string("cannot be read: ") + e.what());
        }
    }
    if (report.Count() > 0) {
        throw Failure(options.File, std::to_string(report.Count()) +
                                        (report.Count() == 1 ? " problem" : " problems") +
                                        " (listed on standard output)");
    }
    const Located& located = *found;
    io.Out << Printable(Shown(options.File)) << ": sound, " << located.Entries.size()
           << (located.Entries.size() == 1 ? " entry, " : " entries, ") << located.DataBytes
           << " data bytes";
    if (!viewer.empty()) io.Out << ", viewer " << ShownName(viewer);
    if (against) {
        io.Out << "; every entry is the same as in " << Printable(Shown(options.Against));
        if (!added.empty()) {
            io.Out << " (but " << ShownName(added)
                   << ", the opener pack added for --open, which is not compared)";
        }
    }
    io.Out << "\n";
}

}  // namespace qvcli
