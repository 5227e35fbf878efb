// pack, create, list, info, extract, rename, remove.
#include "tools/quorvelin/Commands.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "archive/BookText.h"
#include "archive/SafeNames.h"
#include "archive/clsFileArchive.h"
#include "launcher/PayloadLocation.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Owned.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "tools/quorvelin/Internal.h"

namespace qvcli {

namespace {

constexpr int64_t kMaxPosition = std::numeric_limits<int32_t>::max();

std::string ReadPassword(Io& io, const PasswordSource& source) {
    if (source.FromStdin) return PasswordFromStdin(io);
    if (!source.File.empty()) return PasswordFromFile(source.File);
    return "";
}

// A name typed by the user (UTF-8) as an entry name, in the book's code page: "/" (and the
// platform separator) become "\". No entry name holds a "/", so this never changes which entry
// is meant. False when the code page lacks one of its characters.
bool TypedEntryName(const std::string& typed, std::string& name) {
    if (!archive::BookFormOfTyped(typed, name)) return false;
    std::replace(name.begin(), name.end(), platform::kSep, archive::kNameSep);
    std::replace(name.begin(), name.end(), '/', archive::kNameSep);
    return true;
}

// The entry a typed name means: the one whose stored name is exactly the name (a folder may be
// named without its final "\"); otherwise the one whose name matches without regard to case,
// when only one does. No match, or several that differ only in case: a Failure (naming them).
size_t FindListed(const std::vector<ListedEntry>& entries, const std::string& typed) {
    std::string name;
    if (!TypedEntryName(typed, name)) throw Failure(typed, "is not in the archive");
    const std::string asFolder =
        name.empty() || name.back() == archive::kNameSep ? name : name + archive::kNameSep;
    for (const std::string& wanted : {name, asFolder}) {
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].Name == wanted) return i;
        }
    }
    std::vector<size_t> candidates;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (platform::EqualNoCase(entries[i].Name, name) ||
            platform::EqualNoCase(entries[i].Name, asFolder)) {
            candidates.push_back(i);
        }
    }
    if (candidates.empty()) throw Failure(typed, "is not in the archive");
    if (candidates.size() > 1) {
        std::string names;
        for (size_t k = 0; k < candidates.size(); ++k) {
            if (k > 0) names += k + 1 == candidates.size() ? " and " : ", ";
            names += ShownName(entries[candidates[k]].Name);
        }
        throw Failure(typed,
                      "matches " + names + ", which differ only in case; give the exact name");
    }
    return candidates.front();
}

// Whether name lies below folder (a folder entry's name, ending in "\"), compared exactly, as
// the names are stored.
bool UnderFolder(const std::string& name, const std::string& folder) {
    return name.size() > folder.size() && name.compare(0, folder.size(), folder) == 0;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                    out += buffer;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string ViewerOf(const Located& located) {
    // The launcher keeps the last name it sees that ends in the viewer's name.
    std::string viewer;
    for (const ListedEntry& entry : located.Entries) {
        if (!entry.Folder && archive::IsViewerEntryName(entry.Name)) viewer = entry.Name;
    }
    return viewer;
}

// Loads the archive of a located file into a fresh object with the header password.
void Load(clsFileArchive& archive, CliEvents& events, const std::string& file,
          const Located& located, bool readOnly, const std::string& password) {
    try {
        archive.LoadFile(file, readOnly, located.StartPos,
                         located.Header.Passworded ? password : std::string());
    } catch (const platform::RuntimeError& e) {
        if (located.Header.Passworded && e.Number() == platform::err::kOverflow) {
            throw Failure(file, "wrong password");  // longer than any password the hash can take
        }
        throw Failure(file, e.what());
    }
    if (events.Failed() && (events.Number() == archive::code::kInvalidPassword ||
                            events.Number() == archive::code::kPassworded)) {
        throw Failure(file, "wrong password");
    }
    events.ThrowIfFailed(file);
    if (!archive.FileOpened()) throw Failure(file, "cannot be opened");
}

// The entries were chosen by their index in the located table: the loaded one must be the same.
void CheckSameTable(const clsFileArchive& archive, const std::string& file,
                    const Located& located) {
    bool same = archive.FileCount() == static_cast<int32_t>(located.Entries.size());
    for (size_t i = 0; same && i < located.Entries.size(); ++i) {
        same = archive.FileNames(static_cast<int32_t>(i)) == located.Entries[i].Name;
    }
    if (!same) throw Failure(file, "changed while it was being read");
}

std::string HeaderPassword(Io& io, const std::string& file, const Located& located,
                           bool fromStdin) {
    return located.Header.Passworded ? AskPassword(io, file, fromStdin) : std::string();
}

void Expect(CliEvents& events, const Located& located) {
    for (const ListedEntry& entry : located.Entries) events.Expect(entry.Name, entry.Size);
}

// Loads a plain archive for editing, lets edit change it, saves it beside and puts it in place.
template <class Edit>
void EditPlain(Io& io, const EditOptions& options, const Located& located, Edit&& edit) {
    if (located.Packaged) {
        throw Failure(options.File,
                      "is a packaged e-book; rename and remove change plain "
                      "archives (pack the book again instead)");
    }
    const std::string password = HeaderPassword(io, options.File, located, options.PasswordStdin);
    Scratch scratch;
    CliEvents events(io, io.ProgressToErr && !options.Quiet);
    Expect(events, located);
    clsFileArchive archive(scratch.Path());
    archive.SetEvents(&events);
    Load(archive, events, options.File, located, false, password);
    CheckSameTable(archive, options.File, located);
    edit(archive);
    // The new archive takes the place of the file a link names, with that file's mode.
    std::string real;
    uint32_t mode = 0;
    try {
        real = platform::FinalPath(options.File);
        mode = platform::FileMode(
            platform::OwnedFile::Open(real, platform::OpenMode::Binary, platform::Access::Read)
                .Num());
    } catch (const platform::RuntimeError& e) {
        throw Failure(options.File, e.what());
    }
    FileBeside temp(real);
    events.Restart();
    try {
        archive.SaveToFileNum(temp.Num(), 1);
        events.ThrowIfFailed(options.File);
        platform::SetFileMode(temp.Num(), mode);
    } catch (const platform::RuntimeError& e) {
        throw Failure(options.File, e.what());
    }
    events.Finish();
    temp.Commit();
}

}  // namespace

void Pack(Io& io, const PackOptions& options) {
    CheckTargetFile(options.Output);
    const std::string launcher =
        options.Launcher.empty()
            ? FindLauncher(platform::ExecutableFolder(), LauncherFileName(options.Target))
            : options.Launcher;
    const Plan plan = PlanSources(options.Sources);
    const bool hasViewer = std::any_of(
        plan.Entries.begin(), plan.Entries.end(),
        [](const PlannedEntry& e) { return !e.Folder && archive::IsViewerEntryName(e.Name); });
    if (!hasViewer && !options.AllowNoViewer) {
        throw Failure(options.Output,
                      "no entry is the viewer (a name ending in \"Folivue.exe\", exact case), so "
                      "the book would start nothing; add it, or pass --allow-no-viewer");
    }
    const std::string password = ReadPassword(io, options.Password);
    if (password.size() > static_cast<size_t>(launcher::kLongestStoredPassword)) {
        throw Failure(options.Password.FromStdin ? "standard input" : options.Password.File,
                      "the password is longer than " +
                          std::to_string(launcher::kLongestStoredPassword) + " bytes");
    }

    int64_t launcherLength = 0;
    try {
        if (platform::GetAttributes(launcher) & platform::attr::kDirectory) {
            throw Failure(launcher, "the launcher is a folder, not a file");
        }
        launcherLength = platform::FileLen(launcher);
    } catch (const platform::RuntimeError&) {
        throw Failure(launcher, "launcher not found (build it, or name one with --launcher)");
    }

    // Positions of the book: P the stored password, A the archive, then the trailer.
    const int64_t p = launcherLength + 1;
    const int64_t a = p + static_cast<int64_t>(password.size()) + 1;
    const int64_t trailerPos = a + static_cast<int64_t>(archive::kHeaderSize) + plan.StoredBytes;
    if (trailerPos + 3 > kMaxPosition) {
        throw Failure(options.Output,
                      "the book would be larger than 2 GiB; positions in it are 32-bit");
    }

    Scratch scratch;
    CliEvents events(io, io.ProgressToErr && !options.Quiet);
    clsFileArchive archive(scratch.Path());
    archive.SetEvents(&events);
    AddPlanned(archive, events, plan);

    FileBeside temp(options.Output);
    try {
        const int16_t out = temp.Num();
        {
            const platform::OwnedFile in = platform::OwnedFile::Open(
                launcher, platform::OpenMode::Binary, platform::Access::Read);
            if (platform::LengthOf(in.Num()) != launcherLength ||
                static_cast<int64_t>(platform::CopyBytes(
                    out, 1, in.Num(), 1, static_cast<size_t>(launcherLength))) != launcherLength) {
                throw Failure(launcher, "changed while it was being copied");
            }
        }
        const std::string stored = password + '\0';
        platform::PutBytes(out, p, stored.data(), stored.size());
        events.Restart();
        archive.SaveToFileNum(out, static_cast<int32_t>(a));
        events.ThrowIfFailed(options.Output);
        const uint32_t pv = static_cast<uint32_t>(p);
        const uint8_t trailer[4] = {static_cast<uint8_t>(pv), static_cast<uint8_t>(pv >> 8),
                                    static_cast<uint8_t>(pv >> 16), static_cast<uint8_t>(pv >> 24)};
        platform::PutBytes(out, trailerPos, trailer, sizeof trailer);
        if (platform::LengthOf(out) != trailerPos + 3) {
            throw Failure(options.Output, "was not written whole");
        }
        // Runnable by everyone who may read it (POSIX: x where r, so 0644 becomes 0755).
        const uint32_t mode = platform::FileMode(out);
        platform::SetFileMode(out, mode | ((mode & 0444) >> 2));
    } catch (const platform::RuntimeError& e) {
        throw Failure(options.Output, e.what());
    }
    events.Finish();
    temp.Commit();
}

void Create(Io& io, const CreateOptions& options) {
    CheckTargetFile(options.Output);
    const Plan plan = PlanSources(options.Sources);
    const std::string password = ReadPassword(io, options.Password);
    if (1 + static_cast<int64_t>(archive::kHeaderSize) + plan.StoredBytes > kMaxPosition) {
        throw Failure(options.Output,
                      "the archive would be larger than 2 GiB; positions in it are 32-bit");
    }
    Scratch scratch;
    CliEvents events(io, io.ProgressToErr && !options.Quiet);
    clsFileArchive archive(scratch.Path());
    archive.SetEvents(&events);
    try {
        archive.Password(password);
    } catch (const platform::RuntimeError&) {
        throw Failure(options.Password.FromStdin ? "standard input" : options.Password.File,
                      "the password is too long for the archive's password hash (up to " +
                          std::to_string(archive::kLongestSurePassword) + " bytes always fit)");
    }
    AddPlanned(archive, events, plan);
    if (!archive.FileOpened()) throw Failure(options.Output, "no working file to save");
    FileBeside temp(options.Output);
    events.Restart();
    try {
        archive.SaveToFileNum(temp.Num(), 1);
    } catch (const platform::RuntimeError& e) {
        throw Failure(options.Output, e.what());
    }
    events.ThrowIfFailed(options.Output);
    events.Finish();
    temp.Commit();
}

void List(Io& io, const std::string& file, bool json) {
    const Located located = Locate(file);
    if (json) {
        io.Out << "[";
        for (size_t i = 0; i < located.Entries.size(); ++i) {
            const ListedEntry& e = located.Entries[i];
            io.Out << (i == 0 ? "\n  " : ",\n  ")
                   << "{\"name\": " << JsonString(archive::ShownStoredText(e.Name))
                   << ", \"size\": " << e.Size << ", \"kind\": " << static_cast<int>(e.Kind) << "}";
        }
        io.Out << (located.Entries.empty() ? "]\n" : "\n]\n");
        return;
    }
    for (const ListedEntry& e : located.Entries) {
        io.Out << std::setw(12) << e.Size << "  " << static_cast<int>(e.Kind) << "  "
               << ShownName(e.Name) << "\n";
    }
}

void Info(Io& io, const std::string& file) {
    const Located located = Locate(file);
    const std::string viewer = ViewerOf(located);
    io.Out << "File: " << Shown(file) << "\n";
    io.Out << "Type: " << (located.Packaged ? "packaged e-book" : "plain archive") << "\n";
    if (located.Packaged) {
        io.Out << "Payload position: " << located.PasswordPos << "\n";
        io.Out << "Stored password: " << (located.StoredPassword.empty() ? "no" : "yes") << "\n";
        io.Out << "Signed: " << (located.Signed ? "yes" : "no") << "\n";
    }
    io.Out << "Archive position: " << located.StartPos << "\n";
    io.Out << "Header password: " << (located.Header.Passworded ? "yes" : "no") << "\n";
    io.Out << "Entries: " << located.Entries.size() << "\n";
    io.Out << "Data bytes: " << located.DataBytes << "\n";
    io.Out << "Viewer: " << (viewer.empty() ? "none" : ShownName(viewer)) << "\n";
}

void Extract(Io& io, const ExtractOptions& options) {
    const Located located = Locate(options.File);
    std::vector<size_t> chosen;
    for (const std::string& typed : options.Names) {
        chosen.push_back(FindListed(located.Entries, typed));
    }

    std::string password;
    if ((located.Packaged && !located.StoredPassword.empty()) || located.Header.Passworded) {
        password = AskPassword(io, options.File, options.PasswordStdin);
        if (located.Packaged && !located.StoredPassword.empty() &&
            password != located.StoredPassword) {
            throw Failure(options.File, "wrong password");
        }
    }

    const std::string folder = options.Folder.empty() ? platform::CurDir() : options.Folder;
    uint32_t attributes = 0;
    if (!platform::ResumeNext([&] { attributes = platform::GetAttributes(folder); })) {
        if (!platform::ResumeNext([&] { platform::MakeDir(folder); })) {
            throw Failure(folder, "no such folder, and it cannot be made");
        }
    } else if (!(attributes & platform::attr::kDirectory)) {
        throw Failure(folder, "is not a folder");
    }

    Scratch scratch;
    CliEvents events(io, io.ProgressToErr && !options.Quiet);
    Expect(events, located);
    clsFileArchive archive(scratch.Path());
    archive.SetEvents(&events);
    Load(archive, events, options.File, located, true, password);
    try {
        if (chosen.empty()) {
            archive.ExtractAll(folder);
            events.ThrowIfFailed(options.File);
        } else {
            CheckSameTable(archive, options.File, located);
            for (const size_t index : chosen) {
                archive.ExtractFileAt(static_cast<int32_t>(index), folder);
                events.ThrowIfFailed(archive::ShownStoredText(located.Entries[index].Name));
            }
        }
    } catch (const platform::RuntimeError& e) {
        throw Failure(options.File, e.what());
    }
    events.Finish();
}

void Rename(Io& io, const EditOptions& options, const std::string& oldName,
            const std::string& newName) {
    const Located located = Locate(options.File);
    const size_t index = FindListed(located.Entries, oldName);
    const ListedEntry& old = located.Entries[index];
    std::string target;
    if (!TypedEntryName(newName, target)) {
        throw Failure(newName, "has characters outside the code page a book stores names in");
    }
    if (old.Folder && !target.empty() && target.back() != archive::kNameSep)
        target += archive::kNameSep;
    if (!old.Folder && !target.empty() && target.back() == archive::kNameSep) {
        throw Failure(newName, "a file entry's name cannot end in a separator");
    }

    // A folder moves with everything below it.
    std::map<size_t, std::string> renames;  // entry index -> new name, in stored form
    renames[index] = target;
    if (old.Folder) {
        for (size_t i = 0; i < located.Entries.size(); ++i) {
            const std::string& name = located.Entries[i].Name;
            if (UnderFolder(name, old.Name)) renames[i] = target + name.substr(old.Name.size());
        }
    }
    // No renamed entry may take a name another entry keeps or gets (without regard to case).
    std::map<std::string, std::pair<std::string, bool>> taken;  // key -> final name, renamed
    for (size_t i = 0; i < located.Entries.size(); ++i) {
        const auto it = renames.find(i);
        const bool renamed = it != renames.end();
        const std::string final = renamed ? it->second : located.Entries[i].Name;
        if (renamed) {
            const std::string problem = NameProblem(final);
            if (!problem.empty()) throw Failure(archive::ShownStoredText(final), problem);
        }
        const auto [slot, fresh] =
            taken.emplace(CollisionKey(final), std::make_pair(final, renamed));
        if (!fresh && (renamed || slot->second.second)) {
            const std::string& mine = renamed ? final : slot->second.first;
            const std::string& other = renamed ? slot->second.first : final;
            throw Failure(archive::ShownStoredText(mine),
                          "name collides with " + ShownName(other) +
                              " (names are compared without regard to case)");
        }
    }

    EditPlain(io, options, located, [&](clsFileArchive& archive) {
        // Renaming one at a time never meets a name that is renamed later: the final names are
        // unique, and any entry still holding a clashing name is itself renamed first here.
        for (int pass = 0; pass < 2; ++pass) {
            for (const auto& [i, to] : renames) archive.RenameEntry(static_cast<int32_t>(i), to);
        }
        for (size_t i = 0; i < located.Entries.size(); ++i) {
            const auto it = renames.find(i);
            const std::string want = it == renames.end() ? located.Entries[i].Name : it->second;
            if (archive.FileNames(static_cast<int32_t>(i)) != want) {
                throw Failure(archive::ShownStoredText(located.Entries[i].Name),
                              "could not be renamed");
            }
        }
    });
}

void Remove(Io& io, const EditOptions& options, const std::vector<std::string>& names) {
    const Located located = Locate(options.File);
    std::vector<size_t> gone;
    for (const std::string& typed : names) {
        const size_t index = FindListed(located.Entries, typed);
        const ListedEntry& entry = located.Entries[index];
        gone.push_back(index);
        // A folder goes with everything below it.
        if (entry.Folder) {
            for (size_t i = 0; i < located.Entries.size(); ++i) {
                if (UnderFolder(located.Entries[i].Name, entry.Name)) gone.push_back(i);
            }
        }
    }
    EditPlain(io, options, located, [&](clsFileArchive& archive) {
        for (const size_t index : gone) archive.RemoveEntry(static_cast<int32_t>(index));
    });
}

}  // namespace qvcli
