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
    const std::string page = PageOpenedBy(end);
    if (page.empty()) return "";
    for (const ListedEntry& entry : located.Entries) {
        if (!entry.Folder && entry.Name == page) return page;
    }
    return "";
}

std::string PageOpenedBy(const std::string& viewerEnd) {
    unsigned long length = 0;
    const long start =
        opener::PageNameStart(reinterpret_cast<const unsigned char*>(viewerEnd.data()),
                              static_cast<unsigned long>(viewerEnd.size()), length);
    return start < 0 ? std::string() : viewerEnd.substr(static_cast<size_t>(start), length);
}

}  // namespace book
