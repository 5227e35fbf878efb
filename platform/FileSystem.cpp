// The parts of the file-system layer that are the same on every platform: the directory
// search and deleting by wildcard, both built on the find functions.
#include "platform/FileSystem.h"

#include <vector>

#include "platform/Error.h"
#include "platform/detail/Os.h"

namespace platform {

namespace {

// Closes a search on every path out, including an error raised while enumerating.
class SearchGuard {
public:
    explicit SearchGuard(FindHandle h) : h_(h) {}
    ~SearchGuard() {
        if (h_ != kInvalidFindHandle) FindClose(h_);
    }
    SearchGuard(const SearchGuard&) = delete;
    SearchGuard& operator=(const SearchGuard&) = delete;

private:
    FindHandle h_;
};

bool IsDots(const std::string& name) { return name == "." || name == ".."; }

}  // namespace

std::string Dir(const std::string& pattern, bool includeFolders) {
    if (pattern.find('\0') != std::string::npos)
        Raise(err::kBadFileNameOrNumber, "Bad file name or number: the pattern contains a NUL byte");
    if (pattern.empty()) return "";
    std::string p = pattern;
    if (p.back() == kSep) p += '*';
    FindData data;
    const FindHandle h = FindFirstFile(p, data);
    if (h == kInvalidFindHandle) return "";
    SearchGuard guard(h);
    do {
        if (data.FileAttributes & (attr::kHidden | attr::kSystem)) continue;
        if ((data.FileAttributes & attr::kDirectory) && !includeFolders) continue;
        return data.FileName;
    } while (FindNextFile(h, data));
    return "";
}

void Kill(const std::string& pattern) {
    const size_t cut = pattern.rfind(kSep);
    const std::string folder = cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
    const std::string name = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
    if (!detail::HasWildcards(name)) {
        detail::OsDeleteFile(pattern);
        return;
    }
    // Collect first, delete afterwards: the enumeration is not disturbed by the deletions.
    std::vector<std::string> victims;
    {
        FindData data;
        const FindHandle h = FindFirstFile(pattern, data);
        SearchGuard guard(h);
        if (h != kInvalidFindHandle) {
            do {
                if (IsDots(data.FileName) || (data.FileAttributes & attr::kDirectory)) continue;
                victims.push_back(folder + data.FileName);
            } while (FindNextFile(h, data));
        }
    }
    if (victims.empty()) Raise(err::kFileNotFound, "File not found: " + pattern);
    for (const std::string& v : victims) detail::OsDeleteFile(v);
}

}  // namespace platform
