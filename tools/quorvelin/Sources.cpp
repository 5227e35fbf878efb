// What a set of sources adds to an archive, checked whole before anything is written.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "archive/BookText.h"
#include "archive/SafeNames.h"
#include "filesystem/modFileSystem.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"
#include "tools/quorvelin/Internal.h"

namespace qvcli {

namespace {

// The entry name of a relative path (UTF-8) in the book's code page; a Failure naming the
// source when the code page cannot hold it.
std::string ToEntryName(const std::string& path, const std::string& source) {
    try {
        // StoredNameFromPath throws platform::RuntimeError when the path cannot be stored. That
        // error is raised again here as a Failure naming the source.
        return archive::StoredNameFromPath(path);
    } catch (const platform::RuntimeError&) {
        throw Failure(source,
                      "name has characters outside the code page a book stores names in, or a "
                      "\"\\\", which a book uses between folders");
    }
}

// The name (stored form) as a file-system path, for messages.
std::string ToPath(const std::string& entryName) {
    std::string path = archive::ShownStoredText(entryName);
    // The book's folder separator becomes the platform's, so messages show an ordinary path.
    std::replace(path.begin(), path.end(), archive::kNameSep, platform::kSep);
    return path;
}

// Opens and closes the file for reading, so that an unreadable file is refused while planning,
// before anything is written. The system's reason is kept in the message.
void CheckReadable(const std::string& path) {
    try {
        const int16_t num = platform::FreeFile();
        platform::OpenFile(num, path, platform::OpenMode::Binary, platform::Access::Read);
        platform::Close(num);
    } catch (const platform::RuntimeError& e) {
        throw Failure(path, std::string("cannot be read: ") + e.what());
    }
}

void CheckListable(const std::string& folder) {
    platform::FindData data;
    const platform::FindHandle h = platform::FindFirstFile(folder + "*", data);
    if (h == platform::kInvalidFindHandle)
        throw Failure(folder, "cannot be read (folder listing refused)");
    platform::FindClose(h);
}

}  // namespace

std::string NameProblem(const std::string& entryName) {
    // What the archive may store comes first; Windows refuses a few more characters in names.
    const std::string problem = archive::StoredNameProblem(entryName);
    if (!problem.empty()) return problem;
    // This is checked after the archive's own rule, so the archive's reason is the one given when
    // both apply.
    if (entryName.find_first_of("<>\"|?*") != std::string::npos) {
        return "name has a character that Windows file names cannot hold";
    }
    return "";
}

// Upper-cases the name and drops one trailing folder separator. A folder entry "Docs" plus
// separator and a file "docs" therefore share the key "DOCS" and collide.
std::string CollisionKey(const std::string& entryName) {
    std::string key = platform::UpperAnsi(entryName);
    if (!key.empty() && key.back() == archive::kNameSep) key.pop_back();
    return key;
}

// Builds the entries in the order AddFiles is expected to add them. It keeps AddPaths and
// EntriesPerPath in step, one count per path, so AddPlanned can match them. The first problem
// found throws.
Plan PlanSources(const std::vector<std::string>& sources) {
    Plan plan;
    std::map<std::string, std::string> seen;  // upper-case name -> name
    // Every entry, from any source, gets its name checked and is compared case-insensitively with
    // all names planned so far. StoredBytes grows by kEntrySize plus the entry's size: a 100-byte
    // file adds kEntrySize + 100.
    auto add = [&](PlannedEntry entry) {
        const std::string problem = NameProblem(entry.Name);
        if (!problem.empty()) throw Failure(entry.Source, problem);
        const auto [it, fresh] = seen.emplace(CollisionKey(entry.Name), entry.Name);
        if (!fresh) {
            throw Failure(ToPath(entry.Name), "name collides with " + Shown(ToPath(it->second)) +
                                                  " (names are compared without regard to case)");
        }
        plan.StoredBytes += static_cast<int64_t>(archive::kEntrySize) + entry.Size;
        plan.Entries.push_back(std::move(entry));
    };

    // The source is taken by copy so it can be trimmed, while given keeps the caller's form for
    // messages.
    for (std::string source : sources) {
        const std::string given = source;
        while (source.size() > 1 && source.back() == platform::kSep) source.pop_back();
        // "." becomes the current folder, so the entries take that folder's own name.
        if (source == ".") source = platform::CurDir();
        uint32_t attributes = 0;
        try {
            attributes = platform::GetAttributes(source);
        } catch (const platform::RuntimeError&) {
            throw Failure(given, "no such file or folder");
        }
        const std::string name = modFileSystem::GetFileName(source);
        // Every entry's name starts with the source's own name, so a root or ".." that has no name
        // of its own is refused.
        if (source.empty() || source.back() == platform::kSep || name == "..") {
            throw Failure(
                given, "name the folder itself (its name becomes the first part of every entry)");
        }
        // A file source gives exactly one entry, named by its last component and sized by FileLen.
        if (!(attributes & platform::attr::kDirectory)) {
            CheckReadable(source);
            PlannedEntry entry{ToEntryName(name, source), source, platform::FileLen(source), false};
            plan.AddPaths.push_back(source);
            plan.EntriesPerPath.push_back(1);
            add(std::move(entry));
            continue;
        }
        // The root with its separator is both the path handed to AddFiles and the prefix cut from
        // each listed item's FullPath.
        const std::string root = source + platform::kSepStr;
        plan.AddPaths.push_back(root);
        const size_t firstEntry = plan.Entries.size();
        CheckListable(root);
        // The folder's own entry comes first, and its name ends with the book's separator.
        add(PlannedEntry{ToEntryName(name, source) + archive::kNameSep, root, 0, true});
        std::vector<modFileSystem::FileListItem> items;
        try {
            // ListFolder is given a copy of root, so root stays intact for cutting prefixes below.
            std::string folder = root;
            items = modFileSystem::ListFolder(folder);
        } catch (const platform::RuntimeError& e) {
            throw Failure(root, std::string("cannot be listed: ") + e.what());
        }
        for (const modFileSystem::FileListItem& item : items) {
            const bool folder = (item.Attributes & platform::attr::kDirectory) != 0;
            // The entry name is the folder name plus the path below root. Root "/x/docs/" and item
            // "/x/docs/a/b.txt" give "docs/a/b.txt", in stored form.
            PlannedEntry entry{
                ToEntryName(name + platform::kSepStr + item.FullPath.substr(root.size()),
                            item.FullPath),
                item.FullPath, 0, folder};
            if (folder) {
                // Folders that are reparse points are not checked for listing.
                if (!(item.Attributes & platform::attr::kReparsePoint))
                    CheckListable(item.FullPath);
            } else {
                CheckReadable(item.FullPath);
                entry.Size = platform::FileLen(item.FullPath);
            }
            add(std::move(entry));
        }
        // The count of entries this folder contributed, including its own entry.
        plan.EntriesPerPath.push_back(plan.Entries.size() - firstEntry);
    }
    return plan;
}

void AddPlanned(clsFileArchive& archive, CliEvents& events, const Plan& plan) {
    // Each planned size is registered first, so the progress bar knows the total before any bytes
    // are copied.
    for (const PlannedEntry& entry : plan.Entries) events.Expect(entry.Name, entry.Size);
    size_t next = 0;
    for (size_t source = 0; source < plan.AddPaths.size(); ++source) {
        const std::string& path = plan.AddPaths[source];
        // The entries of this path are expected at indexes before through before + expected - 1.
        const int32_t before = archive.FileCount();
        try {
            archive.AddFiles(path);
        } catch (const platform::RuntimeError& e) {
            throw Failure(path, e.what());
        }
        // An error reported through the events during AddFiles becomes a Failure for this path.
        events.ThrowIfFailed(path);
        if (!archive.SkippedNames.empty()) {
            throw Failure(ToPath(archive.SkippedNames.front()),
                          "name collides with an entry already added (names are compared "
                          "without regard to case)");
        }
        // Exactly the planned entries, in the planned order, with their planned sizes: an entry
        // whose source failed to read or whose copy failed is missing from the archive.
        const size_t expected = plan.EntriesPerPath[source];
        for (size_t k = 0; k < expected; ++k) {
            const PlannedEntry& want = plan.Entries[next + k];
            const int32_t index = before + static_cast<int32_t>(k);
            if (index >= archive.FileCount() || archive.FileNames(index) != want.Name) {
                throw Failure(want.Source,
                              "could not be added (it could not be read, or the "
                              "scratch folder's disk is full)");
            }
            // The stored Length is scaled by Currency::kScale, so dividing it out gives the byte
            // count compared with the planned size.
            const int64_t stored =
                archive.EntryRecord(index).Length.Raw() / platform::Currency::kScale;
            if (stored != want.Size) throw Failure(want.Source, "changed while it was being added");
        }
        // The archive must have grown by exactly the planned count; more entries means the source
        // gained files after planning.
        if (archive.FileCount() != before + static_cast<int32_t>(expected)) {
            throw Failure(path, "added entries that were not planned; was it changed meanwhile?");
        }
        // next moves on to the first planned entry of the following path.
        next += expected;
    }
}

}  // namespace qvcli
