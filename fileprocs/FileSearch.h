// modFileSystem: filtered searches of folder trees, flat and breadth-first listings, sorting of
// item lists by full path, and the list-box helpers that show them.
//
// The walks use the folder enumeration of the folder listing (FindFirstEntry / FindNextEntry,
// ScanCount, StopScan). They examine every entry except "." and ".." (the opening entry of an
// enumeration included, so a drive's root loses nothing), yield to the message loop for each
// one, and never descend into an item with the reparse-point bit (a link to a folder is listed,
// not entered).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fileprocs/modFileSystem.h"
#include "ui/ListBox.h"

namespace modFileSystem {

// ---- Search filter and counters (module state; zero / false at program start) ----

extern int32_t MatchCount;       // hits found by SearchFiles / SearchFolder
extern int32_t SearchMinSize;    // smallest Size that passes
extern int32_t SearchMaxSize;    // largest Size that passes
extern bool IncludeFolders;      // folders may pass
extern bool IncludeFiles;        // files may pass
extern bool IncludeNotReadOnly;  // items without the read-only bit may pass
extern bool IncludeNotArchive;   // items without the archive bit may pass
extern bool IncludeNotHidden;    // items without the hidden bit may pass
extern bool IncludeNotSystem;    // items without the system bit may pass
extern int32_t NameCompareMode;  // 0: contained-name match is case-sensitive; 1: ignores case

// Searches the whole tree below Folder (the caller's text gets a trailing separator when it
// lacks one). Sets every filter value from the arguments (MaxSize -1 means no upper bound; each
// ...Only flag requires its attribute; NoFolders / NoFiles leave those out), clears the list box,
// resets the counters and StopScan, and shows each hit's FullPath in the list box as it is found.
// Returns the hits, depth-first in enumeration order.
std::vector<FileListItem> SearchFiles(ui::ListBox& List, std::string& Folder,
                                      const std::string& Find, int32_t MinSize, int32_t MaxSize,
                                      bool NoFolders, bool NoFiles, bool ReadOnlyOnly,
                                      bool ArchiveOnly, bool HiddenOnly, bool SystemOnly,
                                      bool MatchCase);

// The search step: examines Folder's entries against the stored filter (set it first, e.g. with
// ResetSearchFilter) and the name (Find contained in Name as NameCompareMode says, or with
// ExactName, Name equal to Find case-sensitively; a folder's Name ends in the separator). A hit
// goes to the list box window ListHandle (LB_ADDSTRING), MatchCount, and Results at index Count
// (Results grows when needed; Count advances). Then, unless StopScan was set or Recursive is
// false, the subfolders in enumeration order. Folder must end in the separator.
void SearchFolder(ui::Handle ListHandle, const std::string& Folder, const std::string& Find,
                  int32_t& Count, bool Recursive, std::vector<FileListItem>& Results,
                  bool ExactName);

// IncludeFolders and IncludeFiles become true; the other filter values keep theirs.
void ResetSearchFilter();
// List becomes 5001 empty items; StopScan false; ScanCount and MatchCount 0.
void ResetSearchResults(std::vector<FileListItem>& List);

// Breadth-first listing of the tree below Folder (the caller's text gets a trailing separator),
// keeping the items whose Name contains Find (ignoring case) and whose Size lies from MinSize to
// MaxSize inclusive (-1 is taken literally). SortMode 1 sorts the hits ascending by FullPath.
// Sets ScanCount to 0 first; StopScan is not consulted.
std::vector<FileListItem> FindFiles(std::string& Folder, const std::string& Find, int32_t SortMode,
                                    int32_t MinSize, int32_t MaxSize);

// Quicksort of Items[First..Last] by FullPath, ignoring case. Order -1 ascending, 1 descending;
// items with equal FullPath may end in either order. Error 9 when the range lies outside Items,
// error 5 for another Order.
void SortFileList(std::vector<FileListItem>& Items, int32_t First, int32_t Last, int32_t Order);

// Folder's own items (Folder ends in the separator); sets ScanCount to 0 first.
std::vector<FileListItem> ListFolderItems(const std::string& Folder);
// Appends Folder's own items at index Count onwards (growing Items), advancing Count and
// ScanCount.
void AppendFolderItems(const std::string& Folder, int32_t& Count, std::vector<FileListItem>& Items);
// As AppendFolderItems, then the subtree of each appended folder in order (depth-first).
void AppendFolderTree(const std::string& Folder, int32_t& Count, std::vector<FileListItem>& Items);
// Puts an item for Folder & Name at index Count (growing Items): Name, Folder, the path's
// Attributes and, for a file, its Size; FullPath stays empty. A failing step is passed over
// (a missing path keeps the slot's old Attributes and Size); the item is counted anyway.
void AddFileListItem(std::vector<FileListItem>& Items, int32_t& Count, const std::string& Name,
                     const std::string& Folder);

// Names (no folder part) of the plain files the directory search yields for a path or pattern
// (a path ending in the separator stands for every entry in that folder): no folders, no hidden
// or system entries, in the order yielded.
std::vector<std::string> GetFileNames(const std::string& PathOrPattern);
// Names (without a trailing separator) of the folders directly in Folder that the directory
// search yields (no hidden or system ones). Folder must end in the separator: otherwise the
// attribute test of Folder & name raises (error 53).
std::vector<std::string> GetSubfolderNames(const std::string& Folder);

// Sends LB_SETHORIZONTALEXTENT with the width in pixels; returns the list box's answer.
int32_t SetListBoxExtent(ui::ListBox& List, int32_t Width);
// Sends LB_ADDSTRING with the text to the list box window hWnd.
void AddStringByHandle(ui::Handle hWnd, const std::string& Text);
// The same through the list box's window handle.
void AddStringToListBox(ui::ListBox& List, const std::string& Text);
// Clears the list box and adds Folder & Name of every item, with the window's drawing locked
// meanwhile. Each failing step is passed over.
void FillListBox(ui::ListBox& List, const std::vector<FileListItem>& Items);

}  // namespace modFileSystem
