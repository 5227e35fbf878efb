// modFileSystem: filtered searches, listings, sorting by full path and the list-box helpers.
#include "fileprocs/FileSearch.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Numeric.h"
#include "platform/Owned.h"
#include "platform/Process.h"
#include "platform/Text.h"

namespace modFileSystem {

// The filter values and MatchCount are module state that persists between calls. SearchFiles sets
// every filter value and PassesFilter reads them for each entry, so a later direct SearchFolder
// call reuses whatever filter was set last.
int32_t MatchCount = 0;
int32_t SearchMinSize = 0;
int32_t SearchMaxSize = 0;
bool IncludeFolders = false;
bool IncludeFiles = false;
bool IncludeNotReadOnly = false;
bool IncludeNotArchive = false;
bool IncludeNotHidden = false;
bool IncludeNotSystem = false;
int32_t NameCompareMode = 0;

namespace {

using platform::attr::kArchive;
using platform::attr::kDirectory;
using platform::attr::kHidden;
using platform::attr::kReadOnly;
using platform::attr::kReparsePoint;
using platform::attr::kSystem;

// Lists start with 5001 slots and grow to 5000 slots past any index they need, so resizing is
// rare. Slots past the count stay as empty items until the caller trims the list to its count.
constexpr size_t kListGrowth = 5000;

bool IsFolder(uint32_t attributes) {
    return (attributes & kDirectory) != 0;
}
// A folder the walks enter: links to folders are listed but never entered.
bool IsWalkableFolder(uint32_t attributes) {
    return IsFolder(attributes) && (attributes & kReparsePoint) == 0;
}

// A folder's Name carries a trailing separator, so the dot entries can also arrive as "." or ".."
// with the separator appended.
bool IsDotName(const std::string& name) {
    return name == "." || name == ".." || name == std::string{'.', platform::kSep} ||
           name == std::string{'.', '.', platform::kSep};
}

// Enumerates Folder & "*" and calls examine(item) for every entry but "." and ".." (the opening
// entry included), until examine returns false. A folder that cannot be enumerated gives nothing.
template <class F>
void WalkFolder(const std::string& Folder, F&& examine) {
    // FindFirstEntry fills item with the first entry. The loop therefore examines before it asks
    // for the next entry, and OwnedFind ends the enumeration on every return, including an early
    // stop by examine.
    FileListItem item;
    const platform::OwnedFind search(FindFirstEntry(Folder, item));
    if (!search.IsValid()) return;
    bool found = true;
    while (found) {
        if (!item.Name.empty() && !IsDotName(item.Name)) {
            if (!examine(item)) return;
        }
        found = FindNextEntry(Folder, search.Get(), item);
    }
}

// Makes sure index count exists (growing by 5000 slots past it), as the lists here grow.
template <class T>
size_t SlotFor(std::vector<T>& list, int32_t count) {
    // A negative count raises error 9. For example, count 5001 on a list of 5001 slots resizes the
    // list to 10002 and returns 5001.
    if (count < 0) platform::Raise(platform::err::kSubscriptOutOfRange, "Subscript out of range");
    const size_t index = static_cast<size_t>(count);
    if (index >= list.size()) list.resize(index + kListGrowth + 1);
    return index;
}

void PutItem(std::vector<FileListItem>& items, int32_t& count, const FileListItem& item) {
    items[SlotFor(items, count)] = item;
    // Count moves on only after the item is stored, so Count always equals the number of filled
    // slots.
    count = platform::CheckedAdd32(count, 1);
}

// An empty part is found in any text, so an empty Find matches every name.
bool Contains(const std::string& text, const std::string& part, bool ignoreCase) {
    if (ignoreCase)
        return platform::LowerUtf8(text).find(platform::LowerUtf8(part)) != std::string::npos;
    return text.find(part) != std::string::npos;
}

// -1, 0 or 1 as a sorts before, equal to or after b, ignoring case, in the system's text order
// (Windows: the user's locale; POSIX: one order on every system).
int CompareNoCase(const std::string& a, const std::string& b) {
    return platform::CompareTextNoCase(a, b);
}

// A false Include flag means the attribute is required. For example, ReadOnlyOnly makes
// IncludeNotReadOnly false, and an item without the read-only bit is rejected. Both size bounds
// are inclusive.
bool PassesFilter(const FileListItem& item) {
    const uint32_t a = item.Attributes;
    if (item.Size < SearchMinSize || item.Size > SearchMaxSize) return false;
    if (IsFolder(a) ? !IncludeFolders : !IncludeFiles) return false;
    if (!(a & kReadOnly) && !IncludeNotReadOnly) return false;
    if (!(a & kArchive) && !IncludeNotArchive) return false;
    if (!(a & kHidden) && !IncludeNotHidden) return false;
    if (!(a & kSystem) && !IncludeNotSystem) return false;
    return true;
}

// The directory-search pattern for a path: a path ending in the separator stands for every
// entry in that folder.
std::string SearchPattern(const std::string& path) {
    // For example, "C:\dir\" becomes "C:\dir\*", while "C:\dir\*.txt" is used as it stands.
    return EndsWithBackslash(path) ? path + "*" : path;
}

// Names the directory search yields for pattern: no hidden or system entries, no "." or "..";
// folders only when includeFolders. Each name goes to take(name, attributes).
template <class F>
void DirectorySearch(const std::string& pattern, bool includeFolders, F&& take) {
    platform::FindData data;
    const platform::OwnedFind search = platform::OwnedFind::First(pattern, data);
    if (!search.IsValid()) return;
    bool found = true;
    while (found) {
        const uint32_t a = data.FileAttributes;
        // TrimAtNul cuts the name at its first NUL.
        const std::string name = TrimAtNul(data.FileName);
        const bool skip = name.empty() || name == "." || name == ".." ||
                          (a & (kHidden | kSystem)) != 0 || (!includeFolders && IsFolder(a));
        if (!skip) take(name);
        // found is cleared before the step, so a failing Next ends the loop instead of examining
        // the same entry again.
        found = false;
        platform::ResumeNext([&] { found = search.Next(data); });
    }
}

// This is a Hoare-style partition around the middle item's FullPath. With order -1, i skips items
// that sort before the pivot and j skips items that sort after it, which gives ascending order;
// with order 1 the roles swap and the result is descending. The i < last and j > first bounds keep
// both scans inside the range.
void Quicksort(std::vector<FileListItem>& items, int32_t first, int32_t last, int order) {
    if (last <= first) return;
    int32_t i = first;
    int32_t j = last;
    // The pivot is copied, because swaps move other items into its index.
    const std::string pivot = items[static_cast<size_t>(first + (last - first) / 2)].FullPath;
    while (i <= j) {
        while (i < last && CompareNoCase(items[static_cast<size_t>(i)].FullPath, pivot) == order)
            ++i;
        while (j > first && CompareNoCase(pivot, items[static_cast<size_t>(j)].FullPath) == order)
            --j;
        if (i <= j) {
            std::swap(items[static_cast<size_t>(i)], items[static_cast<size_t>(j)]);
            ++i;
            --j;
        }
    }
    // After partitioning, [first, j] and [i, last] are sorted separately. Any items between them
    // equal the pivot and are already in place.
    if (first < j) Quicksort(items, first, j, order);
    if (i < last) Quicksort(items, i, last, order);
}

}  // namespace

std::vector<FileListItem> SearchFiles(ui::ListBox& List, std::string& Folder,
                                      const std::string& Find, int32_t MinSize, int32_t MaxSize,
                                      bool NoFolders, bool NoFiles, bool ReadOnlyOnly,
                                      bool ArchiveOnly, bool HiddenOnly, bool SystemOnly,
                                      bool MatchCase) {
    std::vector<FileListItem> results;
    // The results start with 5001 empty slots. SearchFolder fills them from index 0, and the
    // resize below trims them to the hits.
    ResetSearchResults(results);
    List.Clear();
    if (!EndsWithBackslash(Folder)) Folder += platform::kSep;

    SearchMinSize = MinSize;
    // A MaxSize of -1 becomes INT32_MAX, so no size is too large.
    SearchMaxSize = MaxSize == -1 ? INT32_MAX : MaxSize;
    IncludeFolders = !NoFolders;
    IncludeFiles = !NoFiles;
    IncludeNotReadOnly = !ReadOnlyOnly;
    IncludeNotArchive = !ArchiveOnly;
    IncludeNotHidden = !HiddenOnly;
    IncludeNotSystem = !SystemOnly;
    // MatchCase true gives mode 0 (case-sensitive); false gives mode 1.
    NameCompareMode = MatchCase ? 0 : 1;

    int32_t count = 0;
    // The search is recursive and uses a contained-name match, never an exact one.
    SearchFolder(List.hWnd(), Folder, Find, count, true, results, false);
    results.resize(static_cast<size_t>(count));
    return results;
}

void SearchFolder(ui::Handle ListHandle, const std::string& Folder, const std::string& Find,
                  int32_t& Count, bool Recursive, std::vector<FileListItem>& Results,
                  bool ExactName) {
    // The message loop runs once before each folder is enumerated, in addition to once per entry
    // below.
    platform::DoEvents();
    std::vector<std::string> subfolders;
    // Subfolders are only collected during the walk and searched after it. This closes this
    // folder's enumeration before any deeper one opens, and puts a folder's own hits before those
    // of its subfolders.
    WalkFolder(Folder, [&](const FileListItem& item) {
        // Folders are queued whether or not they pass the filter, so a filtered-out folder is
        // still searched.
        if (IsWalkableFolder(item.Attributes)) subfolders.push_back(item.FullPath);
        if (PassesFilter(item)) {
            const bool nameMatches =
                ExactName ? item.Name == Find : Contains(item.Name, Find, NameCompareMode != 0);
            if (nameMatches) {
                AddStringByHandle(ListHandle, item.FullPath);
                MatchCount = platform::CheckedAdd32(MatchCount, 1);
                PutItem(Results, Count, item);
            }
        }
        // ScanCount counts every entry examined, hit or not.
        ScanCount = platform::CheckedAdd32(ScanCount, 1);
        platform::DoEvents();
        // StopScan can be set while DoEvents runs other code. Returning false then ends this
        // folder's walk, and the check after the walk stops the recursion.
        return !StopScan;
    });
    if (StopScan || !Recursive) return;
    for (const std::string& sub : subfolders) {
        SearchFolder(ListHandle, sub, Find, Count, Recursive, Results, ExactName);
    }
}

void ResetSearchFilter() {
    // Only these two flags are reset. Sizes and the attribute flags keep their last values, and a
    // zero SearchMaxSize passes only items of Size 0 or less.
    IncludeFolders = true;
    IncludeFiles = true;
}

void ResetSearchResults(std::vector<FileListItem>& List) {
    // assign replaces the list's old contents entirely, whatever its size was.
    List.assign(kListGrowth + 1, FileListItem{});
    StopScan = false;
    ScanCount = 0;
    MatchCount = 0;
}

std::vector<FileListItem> FindFiles(std::string& Folder, const std::string& Find, int32_t SortMode,
                                    int32_t MinSize, int32_t MaxSize) {
    if (!EndsWithBackslash(Folder)) Folder += platform::kSep;
    ScanCount = 0;

    std::vector<FileListItem> all;
    int32_t count = 0;
    // all starts empty and SlotFor grows it, so count, not all.size(), marks the filled items.
    AppendFolderItems(Folder, count, all);
    // Breadth-first: each pass widens the folders that the previous pass appended.
    int32_t passStart = 0;
    // Each pass covers the items the previous pass appended, and the loop ends when a pass appends
    // nothing. The whole tree is listed before any filtering.
    while (passStart < count) {
        const int32_t passEnd = count;
        for (int32_t k = passStart; k < passEnd; ++k) {
            const FileListItem& item = all[static_cast<size_t>(k)];
            if (!IsWalkableFolder(item.Attributes)) continue;
            // Name already ends in the separator for a folder, so Folder + Name is the path to
            // enumerate.
            const std::string sub = item.Folder + item.Name;  // copied: the list may grow
            AppendFolderItems(sub, count, all);
        }
        passStart = passEnd;
    }

    std::vector<FileListItem> hits;
    for (int32_t k = 0; k < count; ++k) {
        const FileListItem& item = all[static_cast<size_t>(k)];
        if (Contains(item.Name, Find, true) && item.Size >= MinSize && item.Size <= MaxSize) {
            hits.push_back(item);
        }
    }
    if (SortMode == 1 && !hits.empty()) {
        // Order -1 gives ascending FullPath order.
        SortFileList(hits, 0, static_cast<int32_t>(hits.size()) - 1, -1);
    }
    return hits;
}

void SortFileList(std::vector<FileListItem>& Items, int32_t First, int32_t Last, int32_t Order) {
    // Order is checked first. An empty or reversed range then returns before the bounds check, so
    // First 3 and Last 2 on an empty list raise nothing.
    if (Order != -1 && Order != 1) {
        platform::Raise(platform::err::kInvalidProcedureCall, "Invalid procedure call or argument");
    }
    if (Last <= First) return;
    if (First < 0 || static_cast<size_t>(Last) >= Items.size()) {
        platform::Raise(platform::err::kSubscriptOutOfRange, "Subscript out of range");
    }
    Quicksort(Items, First, Last, Order);
}

std::vector<FileListItem> ListFolderItems(const std::string& Folder) {
    ScanCount = 0;
    // The items are presized, then trimmed to the count filled.
    std::vector<FileListItem> items(kListGrowth + 1);
    int32_t count = 0;
    AppendFolderItems(Folder, count, items);
    items.resize(static_cast<size_t>(count));
    return items;
}

void AppendFolderItems(const std::string& Folder, int32_t& Count,
                       std::vector<FileListItem>& Items) {
    // Every entry is appended with no filter, and the walk never stops early; StopScan is not
    // consulted here.
    WalkFolder(Folder, [&](const FileListItem& item) {
        platform::DoEvents();
        PutItem(Items, Count, item);
        ScanCount = platform::CheckedAdd32(ScanCount, 1);
        return true;
    });
}

void AppendFolderTree(const std::string& Folder, int32_t& Count, std::vector<FileListItem>& Items) {
    // start and end bracket only this folder's own items. Items that recursive calls append beyond
    // end are handled by those calls, which keeps the order depth-first.
    const int32_t start = Count;
    AppendFolderItems(Folder, Count, Items);
    const int32_t end = Count;
    for (int32_t k = start; k < end; ++k) {
        const FileListItem& item = Items[static_cast<size_t>(k)];
        if (!IsWalkableFolder(item.Attributes)) continue;
        const std::string sub = item.FullPath;  // copied: the list may grow
        AppendFolderTree(sub, Count, Items);
    }
}

void AddFileListItem(std::vector<FileListItem>& Items, int32_t& Count, const std::string& Name,
                     const std::string& Folder) {
    // The slot reference stays valid, because nothing below grows Items.
    FileListItem& slot = Items[SlotFor(Items, Count)];
    slot.Name = Name;
    slot.Folder = Folder;
    const std::string path = Folder + Name;
    bool folder = false;
    // If reading the attributes fails, folder stays false, so a Size read is still attempted, and
    // it too fails for a missing path.
    platform::ResumeNext([&] {
        slot.Attributes = platform::GetAttributes(path);
        folder = IsFolder(slot.Attributes);
    });
    if (!folder) {
        platform::ResumeNext([&] { slot.Size = platform::ToInt32(platform::FileLen(path)); });
    }
    Count = platform::CheckedAdd32(Count, 1);
}

std::vector<std::string> GetFileNames(const std::string& PathOrPattern) {
    std::vector<std::string> names;
    DirectorySearch(SearchPattern(PathOrPattern), false,
                    [&](const std::string& name) { names.push_back(name); });
    return names;
}

std::vector<std::string> GetSubfolderNames(const std::string& Folder) {
    std::vector<std::string> names;
    DirectorySearch(SearchPattern(Folder), true, [&](const std::string& name) {
        // DirectorySearch already lets files through when folders are included, so this attribute
        // test keeps only the folders.
        if (IsFolder(platform::GetAttributes(Folder + name))) names.push_back(name);
    });
    return names;
}

int32_t SetListBoxExtent(ui::ListBox& List, int32_t Width) {
    // The width travels as the message's wParam, and the answer is cast back to 32 bits.
    const intptr_t answer = ui::SendMessageA(List.hWnd(), ui::kLB_SETHORIZONTALEXTENT,
                                             static_cast<uintptr_t>(Width), 0);
    return static_cast<int32_t>(answer);
}

void AddStringByHandle(ui::Handle hWnd, const std::string& Text) {
    ui::SendMessageA(hWnd, ui::kLB_ADDSTRING, 0, reinterpret_cast<intptr_t>(Text.c_str()));
}

void AddStringToListBox(ui::ListBox& List, const std::string& Text) {
    AddStringByHandle(List.hWnd(), Text);
}

void FillListBox(ui::ListBox& List, const std::vector<FileListItem>& Items) {
    using platform::ResumeNext;
    // Each step is wrapped on its own, so a failing add skips only that item, and the unlock at
    // the end still runs after earlier failures.
    ResumeNext([&] { List.Clear(); });
    ResumeNext([&] { ui::LockWindowUpdate(List.hWnd()); });
    for (const FileListItem& item : Items) {
        ResumeNext([&] { List.AddItem(item.Folder + item.Name); });
    }
    // A handle of 0 releases the drawing lock taken above.
    ResumeNext([&] { ui::LockWindowUpdate(0); });
}

}  // namespace modFileSystem
