// Entry-name checks for extraction. Archive names always use "\" between folders, so the
// checks apply the Windows rules (drives, UNC, "\", device names) on every platform, as pure
// logic before any file-system call. A name that passes stays below the target folder once its
// separators are turned into the platform's.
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
