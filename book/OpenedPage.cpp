#include "book/OpenedPage.h"

#include <algorithm>
#include <cstdint>

#include "opener/PageMark.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/Owned.h"

namespace book {

std::string OpenedPage(const std::string& file, const Located& located, const std::string& viewer) {
    const auto it = std::find_if(located.Entries.begin(), located.Entries.end(),
                                 [&](const ListedEntry& e) { return e.Name == viewer; });
    if (viewer.empty() || it == located.Entries.end()) return "";
    const int64_t take = std::min<int64_t>(it->Size, opener::kLongestMark);
    std::string end(static_cast<size_t>(take), '\0');
    try {
        const platform::OwnedFile in =
            platform::OwnedFile::Open(file, platform::OpenMode::Binary, platform::Access::Read);
        if (platform::GetBytes(in.Num(), it->DataAt + it->Size - take, end.data(), end.size()) !=
            end.size()) {
            return "";
        }
    } catch (const platform::RuntimeError&) {
        return "";
    }
    unsigned long length = 0;
    const long start = opener::PageNameStart(reinterpret_cast<const unsigned char*>(end.data()),
                                             static_cast<unsigned long>(end.size()), length);
    if (start < 0) return "";
    const std::string page = end.substr(static_cast<size_t>(start), length);
    for (const ListedEntry& entry : located.Entries) {
        if (!entry.Folder && entry.Name == page) return page;
    }
    return "";
}

}  // namespace book
