// The parts of the file-system layer that are the same on every platform: the directory
// search and deleting by wildcard, both built on the find functions.
#include "platform/FileSystem.h"

#include <vector>

#include "platform/Error.h"
#include "platform/Owned.h"
#include "platform/detail/Os.h"

namespace platform {

namespace {

bool IsDots(const std::string& name) {
    return name == "." || name == "..";
}

}  // namespace

std::string Dir(const std::string& pattern, bool includeFolders) {
    if (pattern.find('\0') != std::string::npos)
        Raise(err::kBadFileNameOrNumber,
              "Bad file name or number: the pattern contains a NUL byte");
    if (pattern.empty()) return "";
    std::string p = pattern;
    if (p.back() == kSep) p += '*';
    FindData data;
    const OwnedFind search = OwnedFind::First(p, data);
    if (!search.IsValid()) return "";
    do {
        // Hidden and system entries are skipped. On POSIX, devices, FIFOs and sockets carry the
        // system bit, so they never appear here.
        if (data.FileAttributes & (attr::kHidden | attr::kSystem)) continue;
        if ((data.FileAttributes & attr::kDirectory) && !includeFolders) continue;
        return data.FileName;
    } while (search.Next(data));
    return "";
}

void RemoveFile(const std::string& path) {
    detail::OsDeleteFile(path);
}

void Kill(const std::string& pattern) {
    const size_t cut = pattern.rfind(kSep);
    const std::string folder =
        cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
    const std::string name = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
    // A name without wildcards is deleted directly, so its errors come from OsDeleteFile rather
    // than the not-found raise below.
    if (!detail::HasWildcards(name)) {
        detail::OsDeleteFile(pattern);
        return;
    }
    // Collect first, delete afterwards: the enumeration is not disturbed by the deletions.
    std::vector<std::string> victims;
    {
        FindData data;
        const OwnedFind search = OwnedFind::First(pattern, data);
        if (search.IsValid()) {
            do {
                // Folders, ".", and ".." are never collected, but hidden files are.
                if (IsDots(data.FileName) || (data.FileAttributes & attr::kDirectory)) continue;
                victims.push_back(folder + data.FileName);
            } while (search.Next(data));
        }
    }
    // A pattern that matched nothing, or only folders, raises file not found before anything is
    // deleted.
    if (victims.empty()) Raise(err::kFileNotFound, "File not found: " + pattern);
    for (const std::string& v : victims) detail::OsDeleteFile(v);
}

bool IsPathSep(char c) {
    return c == '/' || c == kSep;
}

std::string WithOwnSeparators(std::string path) {
    for (char& c : path) {
        // On Windows both '/' and '\' become '\'; on POSIX kSep is '/', so the path comes back
        // unchanged.
        if (IsPathSep(c)) c = kSep;
    }
    return path;
}

}  // namespace platform
