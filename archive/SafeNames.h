// Entry-name rules: which names may be extracted, which may be stored, and which entry is the
// viewer. Archive names always use "\" between folders, so the checks apply the Windows rules
// (drives, UNC, "\", device names) on every platform, as pure logic before any file-system call.
// A name that passes stays below the target folder once its separators are turned into the
// platform's. Writers (the packer, renaming) store only names extraction will take.
#pragma once

#include <string>
#include <vector>

namespace archive {

// True when Name may be written below a target folder. Refused: an empty name; a leading "\"
// (absolute, UNC); any ":" (drive prefix, alternate stream) or "/" in the name; a control byte
// (0x00-0x1F); an empty component, except the trailing one of a folder entry ("a\" is a folder,
// "a\\b" is refused); a component made only of dots and spaces ("." "..", "..."; Windows drops
// trailing dots and spaces, so "... " would become ".."); a reserved device name as a
// component (CON PRN AUX NUL COM0-9 LPT0-9 and the superscript digits; any case, with or
// without an extension or trailing spaces). Unusual but harmless names (spaces, inner dots,
// 256 characters) pass.
bool IsSafeEntryName(const std::string& Name);

// Why Name may not be extracted ("" when IsSafeEntryName holds), as a phrase for a message
// ("name has a part made only of dots and spaces (\".\", \"..\")"). The one rule behind
// IsSafeEntryName.
std::string UnsafeNameReason(const std::string& Name);

// Why Name may not be stored in an archive, or "" when it may. Refused: every name extraction
// refuses (UnsafeNameReason), a name longer than the 256-byte name field (it would be cut), and
// a name ending in a space (the field's padding would swallow it). Writers may refuse more (a
// character Windows cannot hold, names that differ only in case), never less.
std::string StoredNameProblem(const std::string& Name);

// The viewer the launcher starts: an entry whose name ends in this, compared exactly (case
// counts). A folder entry, which ends in "\", never is the viewer.
constexpr const char* kViewerSuffix = "Folivue.exe";
bool IsViewerEntryName(const std::string& Name);

// True when Component (no separators) is a reserved device name of Windows.
bool IsReservedDeviceName(const std::string& Component);

// The last component of an entry name; a folder entry's keeps its "\" ("book\pics\" -> "pics\").
std::string LastNameComponent(const std::string& Name);

// The non-empty components of an entry name, in order.
std::vector<std::string> NameComponents(const std::string& Name);

// Name with every "\" replaced by the platform separator. Only for names that passed
// IsSafeEntryName.
std::string ToPlatformPath(const std::string& Name);

}  // namespace archive
