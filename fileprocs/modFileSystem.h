// modFileSystem: path and file helpers, folder listing and tree deletion, and (in the headers
// included at the end) the general file utilities.
//
// Paths use the platform separator (platform::kSep), which these procedures call "the
// backslash": "\" on Windows, "/" on POSIX. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace modFileSystem {

// ---- Path and file helpers ----

// True when the last character of Text is the separator; false for an empty text.
bool EndsWithBackslash(const std::string& Text);
// The directory search for Path with folders included yields a name. Never raises.
bool DirExists(const std::string& Path);
// The directory search for Path, plain files only, yields a name. Never raises. The search
// skips hidden names (every name starting with "." on POSIX): not for deciding "missing".
bool FileExists(const std::string& Path);
// Whether a file (anything but a folder) is at the one path Path, hidden or not, as
// platform::Look sees it. Raises what Look raises when Path cannot be looked at.
bool FileThere(const std::string& Path);
// Appends the separator to the caller's Path when missing, then tests that the folder has an
// entry (its "."). Never raises.
bool FolderExists(std::string& Path);
// Creates the last folder of Path when missing (its parent must exist). Ends when a creation
// fails without the folder appearing, answering false then; true when the folder exists.
bool MakeFolderTree(const std::string& Path);
// Open under the next free file number and return it. Errors go to the caller.
int16_t OpenBinary(const std::string& Path, bool ForWrite);
int16_t OpenRandom(const std::string& Path, bool ForWrite);
int16_t OpenText(const std::string& Path, bool ForWrite);
void CloseFileNumber(int16_t FileNum);
// Reads bytes from Pos up to the first 0 byte; Pos ends just after it. At the end of the file
// without a 0 byte, returns what was read and leaves Pos after the last byte read.
std::string ReadZString(int16_t FileNum, int32_t& Pos);
std::string GetFileName(const std::string& FileName);
std::string ParentFolder(const std::string& Text);
std::string FolderOfPath(const std::string& Text);
std::string GetExtension(const std::string& Path);
std::string TrimAtNul(const std::string& Text);

// ---- Folder listing and tree deletion ----

// One file or folder found by a walk.
struct FileListItem {
    std::string Name;      // a folder's name ends in the separator
    std::string Folder;    // the folder enumerated, ending in the separator
    std::string FullPath;  // Folder & Name
    int32_t Size = 0;      // bytes; 0 for a folder. A file of 2^31 bytes or more holds
                           // 2147483647 (saturated: "at least this"), never a wrapped value.
    uint32_t Attributes = 0;
};

// Module state.
extern int32_t ScanCount;  // entries taken in by the walks since last reset
extern bool StopScan;      // set by a caller to stop walks from taking entries
extern platform::FindData FindData;

// Overwrites every field of Item from the find data; Folder must end in the separator.
void FillFileListItem(const std::string& Folder, const platform::FindData& Data,
                      FileListItem& Item);
// Opens the enumeration of Folder & "*" into FindData and Item; kInvalidFindHandle (-1) when it
// cannot be opened (Item is then not to be used).
platform::FindHandle FindFirstEntry(const std::string& Folder, FileListItem& Item);
// The next entry into FindData and Item; false at the end or for an invalid handle.
bool FindNextEntry(const std::string& Folder, platform::FindHandle SearchHandle,
                   FileListItem& Item);
// Depth-first walk of Folder (ending in the separator), appending to Items[ItemCount...] and
// adding to ScanCount; yields to the message loop after each item. Stops taking entries while
// StopScan is true. Every entry is handled alike, the one the enumeration opens with included
// ("." and ".." are skipped wherever they come), so a drive root loses no entry. Never descends
// into an item with the reparse-point bit: links to folders are listed, not entered.
void CollectEntries(std::string Folder, int32_t& ItemCount, bool Recurse,
                    std::vector<FileListItem>& Items);
// Whole tree below Folder (always recursive); appends the separator to the caller's Folder.
std::vector<FileListItem> ListFolder(std::string& Folder, bool Unused = false);
// Sets ScanCount to 0 and lists Folder (a copy gets the separator).
std::vector<FileListItem> ListFolderTree(const std::string& Folder, bool Recurse);
// Path without trailing separator: deletes that file (or wildcard match). With it: deletes the
// tree below and the folder itself. Never deletes anything outside the tree (links are removed,
// never followed; a link given as Path is removed itself). Read-only files stay unless
// ClearReadOnly, which clears the bit on every listed item but links before deleting. Failures
// are skipped.
void DeleteFolderTree(const std::string& Path, bool ClearReadOnly);

}  // namespace modFileSystem
#include "fileprocs/FileSearch.h"
#include "fileprocs/FileTools.h"
