// What a set of sources adds to a book, checked whole before anything is written: every problem
// is collected with its path instead of stopping at the first.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "archive/BookText.h"
#include "archive/ArchiveFormat.h"
#include "archive/SafeNames.h"
#include "fileprocs/modFileSystem.h"
#include "packing/Packing.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Folder.h"
#include "platform/Owned.h"
#include "platform/Text.h"

namespace packing {

namespace {

// A link or special file: why it is refused, and what the warning says when it is left out.
struct SpecialKind {
    const char* Refused;
    const char* LeftOut;
};
constexpr SpecialKind kFolderLink{"is a link to a folder (name the folder itself)",
                                  "left out: it is a link to a folder"};
constexpr SpecialKind kDangling{"is a link that leads nowhere",
                                "left out: it is a link that leads nowhere"};
constexpr SpecialKind kSpecial{"is not a file or a folder but a FIFO, socket or device",
                               "left out: it is a FIFO, socket or device"};

bool IsSep(char c) {
    return c == '/' || c == '\\';
}

std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (const char c : path) {
        if (IsSep(c)) {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// POSIX marks what is neither a file nor a folder (FIFO, socket, device) with the system bit
// alone; on Windows that bit is an ordinary attribute of files, and such things are not listed.
bool IsSpecial(uint32_t attributes) {
    return platform::kSep == '/' && (attributes & platform::attr::kSystem) &&
           !(attributes & (platform::attr::kArchive | platform::attr::kDirectory));
}

class Planner {
  public:
    Planner(const Options& options, Plan& plan) : options_(options), plan_(plan) {}

    void Source(std::string source);

  private:
    // Collision keys of the entries of one folder (or of the sources' own entries) -> entry
    // name. Two names can land on one path only when every part matches without regard to
    // case, so a name is compared with its siblings alone (a folder that collides is not
    // looked into).
    using Siblings = std::map<std::string, std::string>;

    void Refuse(const std::string& path, const std::string& reason, bool special = false) {
        plan_.Problems.push_back(Problem{path, reason, special});
    }
    // A link or special file: refused, or left out with a warning.
    void Special(const std::string& path, const SpecialKind& kind) {
        if (options_.SkipSpecial) {
            plan_.Warnings.push_back(Problem{path, kind.LeftOut});
        } else {
            Refuse(path, kind.Refused, true);
        }
    }
    bool Excluded(const std::string& path, size_t rootLength) const {
        if (options_.Excludes.empty()) return false;
        const std::string relative = path.substr(rootLength);
        for (const std::string& pattern : options_.Excludes) {
            if (ExcludeMatches(pattern, relative)) return true;
        }
        return false;
    }
    // Adds the entry for path, stored as relative (the platform's separators); nameAt: where
    // a file's own name starts in path (0 for a folder). False when it is refused.
    bool Add(std::string path, const std::string& relative, bool folder, int64_t size,
             const platform::FileIdentity& id, size_t nameAt, Siblings& siblings);
    // listedSize: the size the folder listing gave, or -1 to ask the file; knownReadable: the
    // listing showed that it may be read; id: the file's identity (links followed).
    void AddFile(std::string path, const std::string& relative, int64_t listedSize,
                 bool knownReadable, const platform::FileIdentity& id, size_t nameAt,
                 Siblings& siblings);
    // The folder entry and everything below it, folder by folder as the listing goes: a folder's
    // own entries first, then each of its folders in turn.
    void AddTree(const std::string& path, const std::string& relative);
    void ListBlock(const std::string& folder, const std::string& relative, size_t rootLength);

    const Options& options_;
    Plan& plan_;
    Siblings sources_;  // the sources' own entries
};

bool Planner::Add(std::string path, const std::string& relative, bool folder, int64_t size,
                  const platform::FileIdentity& id, size_t nameAt, Siblings& siblings) {
    // A folder refused is not looked into: every name below it holds the same part, and would
    // only repeat its problem.
    const char* below = folder ? "; what is below it is not checked" : "";
    std::string name, why;
    if (!archive::TryStoredNameFromPath(relative, name, why)) {
        Refuse(path, "name " + why + below);
        return false;
    }
    if (folder) name += archive::kNameSep;
    const std::string problem = NameProblem(name);
    if (!problem.empty()) {
        Refuse(path, problem + below);
        return false;
    }
    const auto [it, fresh] = siblings.emplace(CollisionKey(name), name);
    if (!fresh) {
        Refuse(path, "name collides with " +
                         archive::ToPlatformPath(archive::ShownStoredText(it->second)) +
                         " (names are compared without regard to case)" + below);
        return false;
    }
    plan_.StoredBytes += static_cast<int64_t>(archive::kEntrySize) + size;
    plan_.Entries.push_back(Entry{std::move(name), std::move(path), size, folder, id, nameAt});
    return true;
}

void Planner::AddFile(std::string path, const std::string& relative, int64_t listedSize,
                      bool knownReadable, const platform::FileIdentity& id, size_t nameAt,
                      Siblings& siblings) {
    // Checked to be readable without being read; its size is the listing's when there was one.
    int64_t size = listedSize;
    try {
        if (size < 0) {
            size = platform::FileLen(path);
        }
        if (!knownReadable) platform::CheckReadable(path);
    } catch (const platform::RuntimeError& e) {
        return Refuse(path, std::string("cannot be read: ") + e.what());
    }
    Add(std::move(path), relative, false, size, id, nameAt, siblings);
}

void Planner::AddTree(const std::string& path, const std::string& relative) {
    platform::Folder folder;
    const platform::FolderOutcome opened = platform::Folder::Open(path, folder);
    if (!opened) return Refuse(path, "cannot be read: " + opened.Reason);
    if (Add(path + platform::kSepStr, relative, true, 0, folder.Identity(), 0, sources_)) {
        ListBlock(path + platform::kSepStr, relative, path.size() + 1);
    }
}

void Planner::ListBlock(const std::string& folder, const std::string& relative, size_t rootLength) {
    struct Item {
        std::string Path, Relative;
    };
    std::vector<Item> subfolders;
    Siblings siblings;
    platform::FindData data;
    const platform::OwnedFind search = platform::OwnedFind::First(folder + "*", data);
    if (!search.IsValid()) return Refuse(folder, "cannot be read (folder listing refused)");
    for (bool found = true; found;) {
        const std::string name = data.FileName;
        if (!name.empty() && name != "." && name != "..") {
            std::string path = folder + name;
            const std::string rel = relative + platform::kSepStr + name;
            const uint32_t a = data.FileAttributes;
            if (Excluded(path, rootLength)) {
                // left out by the author's own pattern
            } else if ((a & platform::attr::kDirectory) && (a & platform::attr::kReparsePoint)) {
                Special(path, kFolderLink);
            } else if (a & platform::attr::kDirectory) {
                platform::Folder sub;
                const platform::FolderOutcome opened = platform::Folder::Open(path, sub);
                if (!opened) {
                    Refuse(path, "cannot be read: " + opened.Reason);
                } else {
                    if (Add(path + platform::kSepStr, rel, true, 0, sub.Identity(), 0, siblings)) {
                        subfolders.push_back(Item{path + platform::kSepStr, rel});
                    }
                }
            } else if (IsSpecial(a)) {
                Special(path, kSpecial);
            } else {
                AddFile(std::move(path), rel,
                        static_cast<int64_t>((static_cast<uint64_t>(data.FileSizeHigh) << 32) |
                                             data.FileSizeLow),
                        data.KnownReadable, data.Id, folder.size(), siblings);
            }
        }
        try {
            found = search.Next(data);
        } catch (const platform::RuntimeError& e) {
            // A name the program cannot hold: named, and the listing goes on after it.
            Refuse(folder, e.what());
            found = true;
            data.FileName.clear();
        }
    }
    for (const std::string& name : platform::DanglingLinksPassed(search.Get())) {
        const std::string path = folder + name;
        if (!Excluded(path, rootLength)) Special(path, kDangling);
    }
    for (const Item& sub : subfolders) ListBlock(sub.Path, sub.Relative, rootLength);
}

void Planner::Source(std::string source) {
    const std::string given = source;
    while (source.size() > 1 && source.back() == platform::kSep) source.pop_back();
    if (source == ".") source = platform::CurDir();
    const std::string name = modFileSystem::GetFileName(source);
    if (source.empty() || name.empty() || name == "..") {
        return Refuse(given,
                      "name the folder itself (its name becomes the first part of every entry)");
    }
    uint32_t attributes = 0;
    try {
        attributes = platform::GetAttributes(source);
    } catch (const platform::RuntimeError&) {
        if (platform::IsLink(source)) return Special(given, kDangling);
        return Refuse(given, "no such file or folder");
    }
    if (attributes & platform::attr::kDirectory) return AddTree(source, name);
    if (IsSpecial(attributes)) return Special(given, kSpecial);
    AddFile(source, name, -1, false, platform::IdentityOfPath(source), source.size() - name.size(),
            sources_);
}

}  // namespace

std::string NameProblem(const std::string& entryName) {
    // What the archive may store comes first; Windows refuses a few more characters in names,
    // and drops a trailing dot or space from each part of a path.
    const std::string problem = archive::StoredNameProblem(entryName);
    if (!problem.empty()) return problem;
    if (entryName.find_first_of("<>\"|?*") != std::string::npos) {
        return "name has a character that Windows file names cannot hold";
    }
    for (size_t i = 0; i < entryName.size(); ++i) {
        const char c = entryName[i];
        const bool partEnds = i + 1 == entryName.size() || entryName[i + 1] == archive::kNameSep;
        if (partEnds && (c == '.' || c == ' ')) {
            return "name ends in a dot or a space, which Windows drops from file names";
        }
    }
    return "";
}

std::string CollisionKey(const std::string& entryName) {
    std::string key = platform::UpperAnsi(entryName);
    if (!key.empty() && key.back() == archive::kNameSep) key.pop_back();
    return key;
}

bool ExcludeMatches(const std::string& pattern, const std::string& relativePath) {
    const std::vector<std::string> want = SplitPath(pattern);
    const std::vector<std::string> have = SplitPath(relativePath);
    if (want.empty() || have.empty()) return false;
    auto same = [](const std::string& p, const std::string& s) {
        return platform::MatchesWildcard(p, s);
    };
    const bool anchored = std::any_of(pattern.begin(), pattern.end(), IsSep);
    if (!anchored) return same(want.front(), have.back());
    if (want.size() != have.size()) return false;
    for (size_t i = 0; i < want.size(); ++i) {
        if (!same(want[i], have[i])) return false;
    }
    return true;
}

Plan PlanSources(const Options& options) {
    Plan plan;
    Planner planner(options, plan);
    for (const std::string& source : options.Sources) planner.Source(source);
    if (options.Sources.empty()) plan.Problems.push_back(Problem{"", "no sources to pack"});
    return plan;
}

const Entry* ViewerEntry(const Plan& plan) {
    const Entry* viewer = nullptr;
    for (const Entry& entry : plan.Entries) {
        if (!entry.Folder && archive::IsViewerEntryName(entry.Name)) viewer = &entry;
    }
    return viewer;
}

}  // namespace packing
