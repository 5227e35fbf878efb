// What the CLI alone needs from the host: the launcher image's file name and the text of the
// command line. One implementation per platform (HostPosix.cpp, HostWin32.cpp), chosen by the
// build; the operating system's services themselves are in platform/.
#pragma once

#include <string>

namespace qvcli::host {

// The launcher image's file name beside the CLI: "quorvelin-launcher" or "quorvelin-launcher.exe".
extern const char* const kLauncherFileName;

// Command-line text -> the program's text (UTF-8), and the program's text -> the terminal's.
// POSIX passes both unchanged (ToTerminalText raises error 5 for bytes that are not UTF-8, which
// callers then show escaped); entry names and passwords are converted to and from a book's code
// page only where they meet a book (archive/BookText.h).
std::string ToSystemText(const std::string& commandLineText);
std::string ToTerminalText(const std::string& systemText);

}  // namespace qvcli::host
