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
    Planner(const Options& options, Plan& plan) : options_(options), plan_(plan) {
        for (const std::string& p : options.Excludes) excludes_.Add(p, platform::FileNameCase());
        for (const std::string& p : options.ExcludesNoCase)
            excludes_.Add(p, platform::CaseRule::Ignore);
    }

    void Source(std::string source, std::string storedAs);
    std::vector<std::string> UnusedExcludes() const { return excludes_.Unused(); }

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
    // True when the author left path out (it is then named in the plan's LeftOut): its stored
    // path (relative) is selected by an exclusion, or its path below the source folder is one
    // the author named to leave out.
    bool Excluded(const std::string& path, const std::string& relative, size_t rootLength,
                  bool folder = false) {
        const bool out = excludes_.Select(relative) ||
                         std::any_of(options_.LeaveOut.begin(), options_.LeaveOut.end(),
                                     [&](const std::string& p) {
                                         return SplitPath(p) == SplitPath(path.substr(rootLength));
                                     });
        if (out) plan_.LeftOut.push_back(folder ? path + platform::kSepStr : path);
        return out;
    }
    enum class Added { Yes, Collides, NameRefused };
    // Adds the entry for path, stored as relative (the platform's separators); nameAt: where
    // a file's own name starts in path (0 for a folder). checkOnly: below a refused folder, the
    // name is checked but nothing is added.
    Added Add(std::string path, const std::string& relative, bool folder, int64_t size,
              const platform::FileIdentity& id, size_t nameAt, Siblings& siblings, bool checkOnly);
    // listedSize: the size the folder listing gave, or -1 to ask the file; knownReadable: the
    // listing showed that it may be read; id: the file's identity (links followed).
    void AddFile(std::string path, const std::string& relative, int64_t listedSize,
                 bool knownReadable, const platform::FileIdentity& id, size_t nameAt,
                 Siblings& siblings, bool checkOnly);
    // The folder entry and everything below it, folder by folder as the listing goes: a folder's
    // own entries first, then each of its folders in turn.
    void AddTree(const std::string& path, const std::string& relative);
    void ListBlock(const std::string& folder, const std::string& relative, size_t rootLength,
                   bool checkOnly);
    // What a folder's contents are checked as when the folder itself was refused: its own name
    // replaced by one that passes, so each name below is judged on its own, not for the part
    // above it that was refused already.
    static std::string StandIn(const std::string& relative) {
        const size_t sep = relative.rfind(platform::kSep);
        return (sep == std::string::npos ? std::string() : relative.substr(0, sep + 1)) + "_";
    }

    const Options& options_;
    Plan& plan_;
    PathPatterns excludes_;
    Siblings sources_;  // the sources' own entries
};

Planner::Added Planner::Add(std::string path, const std::string& relative, bool folder,
                            int64_t size, const platform::FileIdentity& id, size_t nameAt,
                            Siblings& siblings, bool checkOnly) {
    std::string name, why;
    if (!archive::TryStoredNameFromPath(relative, name, why)) {
        Refuse(path, "name " + why);
        return Added::NameRefused;
    }
    if (folder) name += archive::kNameSep;
    const std::string problem = NameProblem(name);
    if (!problem.empty()) {
        Refuse(path, problem);
        return Added::NameRefused;
    }
    const auto [it, fresh] = siblings.emplace(CollisionKey(name), name);
    if (!fresh) {
        const std::string other = archive::ToPlatformPath(archive::ShownStoredText(it->second));
        if (it->second == name) {
            Refuse(path,
                   "name is identical to that of " + other + " (the same source given twice?)");
        } else {
            plan_.Problems.push_back(Problem{
                path,
                "name collides with " + other + " (names are compared without regard to case)",
                false, name});
        }
        return Added::Collides;
    }
    if (checkOnly) return Added::Yes;
    plan_.StoredBytes += static_cast<int64_t>(archive::kEntrySize) + size;
    plan_.Entries.push_back(Entry{std::move(name), std::move(path), size, folder, id, nameAt});
    return Added::Yes;
}

void Planner::AddFile(std::string path, const std::string& relative, int64_t listedSize,
                      bool knownReadable, const platform::FileIdentity& id, size_t nameAt,
                      Siblings& siblings, bool checkOnly) {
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
    Add(std::move(path), relative, false, size, id, nameAt, siblings, checkOnly);
}

void Planner::AddTree(const std::string& path, const std::string& relative) {
    platform::Folder folder;
    const platform::FolderOutcome opened = platform::Folder::Open(path, folder);
    if (!opened) return Refuse(path, "cannot be read: " + opened.Reason);
    // A folder refused is still looked into, so every problem below shows at once; nothing
    // below a refused folder is added.
    const Added added =
        Add(path + platform::kSepStr, relative, true, 0, folder.Identity(), 0, sources_, false);
    ListBlock(path + platform::kSepStr, added == Added::NameRefused ? StandIn(relative) : relative,
              path.size() + 1, added != Added::Yes);
}

void Planner::ListBlock(const std::string& folder, const std::string& relative, size_t rootLength,
                        bool checkOnly) {
    struct Item {
        std::string Path, Relative;
        bool CheckOnly;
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
            if (Excluded(path, rel, rootLength, (a & platform::attr::kDirectory) != 0)) {
                // left out by the author's own pattern
            } else if ((a & platform::attr::kDirectory) && (a & platform::attr::kReparsePoint)) {
                Special(path, kFolderLink);
            } else if (a & platform::attr::kDirectory) {
                platform::Folder sub;
                const platform::FolderOutcome opened = platform::Folder::Open(path, sub);
                if (!opened) {
                    Refuse(path, "cannot be read: " + opened.Reason);
                } else {
                    const Added added = Add(path + platform::kSepStr, rel, true, 0, sub.Identity(),
                                            0, siblings, checkOnly);
                    subfolders.push_back(Item{path + platform::kSepStr,
                                              added == Added::NameRefused ? StandIn(rel) : rel,
                                              checkOnly || added != Added::Yes});
                }
            } else if (IsSpecial(a)) {
                Special(path, kSpecial);
            } else {
                AddFile(std::move(path), rel,
                        static_cast<int64_t>((static_cast<uint64_t>(data.FileSizeHigh) << 32) |
                                             data.FileSizeLow),
                        data.KnownReadable, data.Id, folder.size(), siblings, checkOnly);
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
        if (!Excluded(path, relative + platform::kSepStr + name, rootLength))
            Special(path, kDangling);
    }
    for (const Item& sub : subfolders) ListBlock(sub.Path, sub.Relative, rootLength, sub.CheckOnly);
}

void Planner::Source(std::string source, std::string storedAs) {
    const std::string given = source;
    // On Windows "/" separates folders too ("sub/book"): its last part is its name.
    source = platform::WithOwnSeparators(std::move(source));
    while (source.size() > 1 && source.back() == platform::kSep) source.pop_back();
    if (source == ".") source = platform::CurDir();
    while (!storedAs.empty() && IsSep(storedAs.back())) storedAs.pop_back();
    if (!storedAs.empty() && std::any_of(storedAs.begin(), storedAs.end(), IsSep)) {
        return Refuse(given, "the name to store it as (" + storedAs +
                                 ") must be one name, without \"/\" or \"\\\"");
    }
    const std::string name = storedAs.empty() ? modFileSystem::GetFileName(source) : storedAs;
    if (source.empty() || name.empty() || name == ".." || name == ".") {
        return Refuse(given,
                      "name the folder itself (its name becomes the first part of every entry)");
    }
    platform::Looked there;
    try {
        there = platform::Look(source);
    } catch (const platform::RuntimeError& e) {
        return Refuse(given, "cannot be looked at: " + platform::ReasonOf(e));
    }
    if (!there.Found) {
        if (platform::IsLink(source)) return Special(given, kDangling);
        return Refuse(given, "no such file or folder");
    }
    const uint32_t attributes = there.Attributes;
    if (attributes & platform::attr::kDirectory) return AddTree(source, name);
    if (IsSpecial(attributes)) return Special(given, kSpecial);
    const std::string own = modFileSystem::GetFileName(source);
    AddFile(source, name, -1, false, platform::IdentityOfPath(source), source.size() - own.size(),
            sources_, false);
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

bool PatternSelects(const std::string& pattern, const std::string& path, platform::CaseRule rule) {
    const std::vector<std::string> want = SplitPath(pattern);
    const std::vector<std::string> have = SplitPath(path);
    if (want.empty()) return false;
    // The path itself and each folder above it: have[0, end) against the pattern's parts, its
    // last part against the pattern's last.
    for (size_t end = have.size(); end >= want.size() && end > 0; --end) {
        bool all = true;
        for (size_t i = 0; all && i < want.size(); ++i) {
            all = platform::MatchesWildcard(want[i], have[end - want.size() + i], rule);
        }
        if (all) return true;
    }
    return false;
}

void PathPatterns::Add(const std::string& pattern, platform::CaseRule rule) {
    patterns_.push_back(Pattern{pattern, rule, false});
}

bool PathPatterns::Select(const std::string& path) {
    bool any = false;
    for (Pattern& p : patterns_) {
        if (PatternSelects(p.Text, path, p.Rule)) p.Used = any = true;
    }
    return any;
}

std::vector<std::string> PathPatterns::Unused() const {
    std::vector<std::string> unused;
    for (const Pattern& p : patterns_) {
        if (!p.Used) unused.push_back(p.Text);
    }
    return unused;
}

void SplitSourceArgument(const std::string& argument, std::string& path, std::string& storedAs) {
    path = argument;
    storedAs.clear();
    const size_t at = argument.rfind('=');
    if (at == std::string::npos || at == 0) return;
    const std::string left = argument.substr(0, at);
    if (!platform::Look(left).Found && !platform::IsLink(left)) return;
    path = left;
    storedAs = argument.substr(at + 1);
}

Plan PlanSources(const Options& options) {
    Plan plan;
    Planner planner(options, plan);
    for (size_t i = 0; i < options.Sources.size(); ++i)
        planner.Source(options.Sources[i], i < options.StoredAs.size() ? options.StoredAs[i] : "");
    plan.UnusedExcludes = planner.UnusedExcludes();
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
