// modFileSystem: folder enumeration into FileListItem lists, and deletion of folder trees.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fileprocs/modFileSystem.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Numeric.h"
#include "platform/Owned.h"
#include "platform/Process.h"

namespace modFileSystem {

int32_t ScanCount = 0;
bool StopScan = false;
platform::FindData FindData;

namespace {

bool IsFolder(uint32_t attributes) {
    return (attributes & platform::attr::kDirectory) != 0;
}
bool IsReparsePoint(uint32_t attributes) {
    return (attributes & platform::attr::kReparsePoint) != 0;
}

std::string WithoutTrailingSep(const std::string& path) {
    if (path.size() > 1 && EndsWithBackslash(path)) return path.substr(0, path.size() - 1);
    return path;
}

std::string WithTrailingSep(std::string path) {
    if (!EndsWithBackslash(path)) path += platform::kSep;
    return path;
}

// Takes one enumerated item into Items (growing it 5000 slots at a time) and remembers a
// folder for the descent. Entries "." and ".." and empty names are not items.
void TakeItem(const FileListItem& item, int32_t& ItemCount, std::vector<FileListItem>& Items,
              std::vector<std::string>& subfolders) {
    const std::string dot{'.', platform::kSep};
    const std::string dotdot{'.', '.', platform::kSep};
    if (item.Name.empty() || item.Name == dot || item.Name == dotdot) return;
    // A link to a folder is listed but never entered: its contents lie outside the tree, and a
    // link back up would make the walk endless.
    if (IsFolder(item.Attributes) && !IsReparsePoint(item.Attributes)) {
        subfolders.push_back(item.FullPath);
    }
    if (ItemCount < 0)
        platform::Raise(platform::err::kSubscriptOutOfRange, "Subscript out of range");
    if (static_cast<size_t>(ItemCount) >= Items.size()) {
        Items.resize(static_cast<size_t>(ItemCount) + 5001);
    }
    Items[static_cast<size_t>(ItemCount)] = item;
    ItemCount = platform::CheckedAdd32(ItemCount, 1);
    ScanCount = platform::CheckedAdd32(ScanCount, 1);
    platform::DoEvents();
}

std::vector<FileListItem> CutToCount(std::vector<FileListItem>& Items, int32_t ItemCount) {
    Items.resize(ItemCount > 0 ? static_cast<size_t>(ItemCount) : 0);
    return std::move(Items);
}

}  // namespace

void FillFileListItem(const std::string& Folder, const platform::FindData& Data,
                      FileListItem& Item) {
    const uint64_t size = (static_cast<uint64_t>(Data.FileSizeHigh) << 32) | Data.FileSizeLow;
    const uint64_t maxSize = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    Item.Size = static_cast<int32_t>(size > maxSize ? maxSize : size);
    Item.Attributes = Data.FileAttributes;
    const std::string name = TrimAtNul(Data.FileName);
    Item.Name = IsFolder(Item.Attributes) ? name + platform::kSep : name;
    Item.Folder = Folder;
    Item.FullPath = Folder + Item.Name;
}

platform::FindHandle FindFirstEntry(const std::string& Folder, FileListItem& Item) {
    const platform::FindHandle handle = platform::FindFirstFile(Folder + "*", FindData);
    FillFileListItem(Folder, FindData, Item);
    return handle;
}

bool FindNextEntry(const std::string& Folder, platform::FindHandle SearchHandle,
                   FileListItem& Item) {
    const bool found = SearchHandle != platform::kInvalidFindHandle &&
                       platform::FindNextFile(SearchHandle, FindData);
    FillFileListItem(Folder, FindData, Item);
    return found;
}

void CollectEntries(std::string Folder, int32_t& ItemCount, bool Recurse,
                    std::vector<FileListItem>& Items) {
    std::vector<std::string> subfolders;
    {
        FileListItem item;
        const platform::OwnedFind search(FindFirstEntry(Folder, item));
        if (!search.IsValid()) return;
        // The opening entry is handled like every other: in an ordinary folder it is "." and is
        // skipped; in a drive's root it is a real entry and must not be lost.
        bool found = true;
        while (found && !StopScan) {
            TakeItem(item, ItemCount, Items, subfolders);
            found = FindNextEntry(Folder, search.Get(), item);
        }
    }
    if (Recurse) {
        for (const std::string& sub : subfolders) CollectEntries(sub, ItemCount, Recurse, Items);
    }
}

std::vector<FileListItem> ListFolder(std::string& Folder, bool /*Unused*/) {
    std::vector<FileListItem> Items(5001);
    int32_t ItemCount = 0;
    if (!EndsWithBackslash(Folder)) Folder += platform::kSep;
    CollectEntries(Folder, ItemCount, true, Items);
    return CutToCount(Items, ItemCount);
}

std::vector<FileListItem> ListFolderTree(const std::string& Folder, bool Recurse) {
    std::vector<FileListItem> Items(1);
    int32_t ItemCount = 0;
    ScanCount = 0;
    CollectEntries(WithTrailingSep(Folder), ItemCount, Recurse, Items);
    return CutToCount(Items, ItemCount);
}

void DeleteFolderTree(const std::string& Path, bool ClearReadOnly) {
    using platform::ResumeNext;
    if (!EndsWithBackslash(Path)) {
        ResumeNext([&] { platform::Kill(Path); });
        return;
    }
    const std::string folder = WithoutTrailingSep(Path);
    // A link given as the tree itself is removed as a link; what it points to is not ours.
    if (platform::IsLink(folder)) {
        ResumeNext([&] { platform::RemoveDir(folder); });
        return;
    }
    std::vector<FileListItem> list;
    ResumeNext([&] { list = ListFolderTree(Path, true); });

    if (ClearReadOnly) {
        // Cleared before anything is deleted, so that a read-only folder does not keep its
        // contents from being deleted. Links are left alone: their attributes are the target's.
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            const std::string path = WithoutTrailingSep(it->FullPath);
            if (platform::IsLink(path)) continue;
            ResumeNext([&] {
                const uint32_t attributes = platform::GetAttributes(path);
                if (attributes & platform::attr::kReadOnly) {
                    platform::SetAttributes(path, attributes & ~platform::attr::kReadOnly);
                }
            });
        }
    }
    // A read-only file stays unless the caller asked for the bit to be cleared: Windows refuses
    // to delete it, and POSIX, which would, is made to keep it the same way.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (IsFolder(it->Attributes)) continue;
        if (!ClearReadOnly && (it->Attributes & platform::attr::kReadOnly)) continue;
        ResumeNext([&] { platform::Kill(it->FullPath); });
    }
    // A link to a folder is removed as the link itself, never followed.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (IsFolder(it->Attributes)) {
            ResumeNext([&] { platform::RemoveDir(WithoutTrailingSep(it->FullPath)); });
        }
    }
    ResumeNext([&] { platform::RemoveDir(folder); });
}

}  // namespace modFileSystem
