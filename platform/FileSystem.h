// File-system operations by path: directory search, enumeration with find data, attributes,
// folders, deleting, copying and renaming files.
//
// Paths use the platform separator (kSep); wildcard patterns use * and ? in the last component,
// matched without regard to case (Windows rules, on every platform).
//
// POSIX emulation of the Windows find functions: an enumeration yields ".", "..", then the
// entries sorted by name case-insensitively (byte order as tie-break), so listings are
// reproducible. Attribute bits there: 16 for folders, 1 when the owner may not write, 2 for
// dot-names (never "." and ".."), 32 for regular files, 1024 for a symbolic link to a folder
// (together with 16). A link is described by what it points to, except for that 1024 bit.
// Further POSIX decisions: a dangling link is skipped (it names no file to read) and
// GetAttributes raises 53 for it; devices, FIFOs and sockets carry the system bit (4), so the
// directory search never yields them; a pattern without wildcards names exactly one path and
// matches with the file system's own case rule (case-sensitive), so a name found can be opened.
// Names are UTF-8 as the file system has them, whatever characters they hold. The order is
// that of OrderKey (platform/Text.h) of the upper-case name: names Windows-1252 can hold keep
// the order of their Windows-1252 form; a character it lacks sorts after the ones it has.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Folder.h"  // FileIdentity

namespace platform {

extern const char kSep;  // '\\' on Windows, '/' on POSIX
extern const char* const kSepStr;

// Whether c separates folders in a path of this system: "/" everywhere, and "\" on Windows too
// ("\" is a character of names on POSIX).
bool IsPathSep(char c);
// path with every separator IsPathSep takes written as kSep (on Windows "sub/book" becomes
// "sub\book"; on POSIX the path as it is), so that a path can be split at kSep alone.
std::string WithOwnSeparators(std::string path);

namespace attr {
constexpr uint32_t kReadOnly = 1;
constexpr uint32_t kHidden = 2;
constexpr uint32_t kSystem = 4;
constexpr uint32_t kDirectory = 16;
constexpr uint32_t kArchive = 32;
constexpr uint32_t kNormal = 128;
constexpr uint32_t kReparsePoint = 1024;
}  // namespace attr

// The contents of WIN32_FIND_DATA that the system uses. Times are FILETIME values
// (100 ns since 1601-01-01 UTC).
struct FindData {
    uint32_t FileAttributes = 0;
    uint64_t CreationTime = 0;
    uint64_t LastAccessTime = 0;
    uint64_t LastWriteTime = 0;
    uint32_t FileSizeHigh = 0;
    uint32_t FileSizeLow = 0;
    std::string FileName;  // the entry's name only (UTF-8)
    // The listing alone shows that this program may read the file (POSIX: it owns the file and
    // the owner's read bit is set). False says only "not known": ask CheckReadable.
    bool KnownReadable = false;
    // Which file it is, links followed (POSIX: device and inode, from the look the listing
    // takes anyway). Known false where the listing does not say (Windows).
    FileIdentity Id;
};

using FindHandle = intptr_t;
constexpr FindHandle kInvalidFindHandle = -1;

// FindFirstFileA / FindNextFileA / FindClose. FindFirstFile returns kInvalidFindHandle when
// nothing matches or the folder cannot be read (the data is left untouched then).
FindHandle FindFirstFile(const std::string& pattern, FindData& data);
bool FindNextFile(FindHandle handle, FindData& data);
void FindClose(FindHandle handle);

// The directory search: the name (no folder part) of the first entry matching pattern, or ""
// when none does. Never yields hidden or system entries; with includeFolders false, yields only
// files. A pattern ending in the separator stands for every entry in that folder (so it yields
// "." for an existing folder). Raises on an invalid pattern only.
std::string Dir(const std::string& pattern, bool includeFolders);

// Attributes of one path (follows links, adds kReparsePoint for a link to a folder). Error 53.
uint32_t GetAttributes(const std::string& path);
// What a look at one path found.
struct Looked {
    bool Found = false;       // false: nothing is there
    uint32_t Attributes = 0;  // as GetAttributes gives them, when Found
};
// Looks at path as GetAttributes does, telling "nothing there" from "cannot be looked at":
// missing is an answer (no such name, a component on the way that is not a folder, a symbolic
// link that leads nowhere); every other failure (permission, input/output, a name too long, a
// loop of links) raises with the system's reason, so it reaches the user instead of passing for
// a missing file. The one way to ask "is anything there?" when the answer matters.
Looked Look(const std::string& path);
// Sets read-only (1) and, on Windows, hidden/system/archive. POSIX honours only bit 1.
void SetAttributes(const std::string& path, uint32_t attributes);
// True when path itself is a symbolic link (or, on Windows, a reparse point). Never raises.
bool IsLink(const std::string& path);
// Raises what opening path for reading would raise (53, 75, 70 with the system's reason), without
// keeping it open; POSIX asks the system with one call (access for the effective user) instead
// of opening and closing. For checking many files before any is read.
void CheckReadable(const std::string& path);
// The names the search has passed over so far because they name nothing: POSIX symbolic links
// that lead nowhere, each as the file system spells it, in the listing's order. Windows lists
// such links itself: none. Never raises; an unknown handle gives none.
std::vector<std::string> DanglingLinksPassed(FindHandle search);

void MakeDir(const std::string& path);    // error 75 when it exists or cannot be made
void RemoveDir(const std::string& path);  // error 75 when not empty / not removable
// Deletes one file, or every plain file matching a wildcard pattern (hidden ones too; folders
// never). Error 53 when none matched.
void Kill(const std::string& pattern);
// Deletes exactly the one file (or link) named path; * and ? in it are plain characters here.
void RemoveFile(const std::string& path);
void CopyFile(const std::string& from, const std::string& to);    // replaces `to`
void RenamePath(const std::string& from, const std::string& to);  // error 58 when `to` exists
// Puts `from` in the place of `to` in one step (POSIX rename, Windows MoveFileEx), replacing an
// existing `to`. A link at `to` is itself replaced, never the file it points to. Both must lie
// in the same folder tree of one volume.
void MoveIntoPlace(const std::string& from, const std::string& to);
// The path of the file that path names after every symbolic link in it is followed (POSIX
// realpath; Windows the final path of the opened file). Error 53 when it does not exist.
std::string FinalPath(const std::string& path);
int64_t FileLen(const std::string& path);
// The current working folder.
std::string CurDir();

}  // namespace platform
