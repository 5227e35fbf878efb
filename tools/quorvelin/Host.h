// The few things the CLI needs from the host beyond the runtime layer: terminals, reading a
// secret without echo, the text of the command line, executable permission and replacing a file
// in one step. One implementation per platform (HostPosix.cpp, HostWin32.cpp), chosen by the build.
#pragma once

#include <string>

namespace qvcli::host {

// The launcher image's file name beside the CLI: "quorvelin-launcher" or "quorvelin-launcher.exe".
extern const char* const kLauncherFileName;

// True when the standard stream (0 in, 1 out, 2 err) is a terminal / console.
bool IsTerminal(int fd);

// Reads one line from the terminal with echo turned off (restored afterwards), without its line
// end. False at the end of input.
bool ReadSecretLine(std::string& line);

// Command-line and terminal text <-> the system's text (Windows-1252). POSIX converts from and
// to UTF-8 and raises error 5 for text that has no Windows-1252 form; Windows passes it through.
std::string ToSystemText(const std::string& commandLineText);
std::string ToTerminalText(const std::string& systemText);

// Makes a file executable for everyone who may read it (POSIX 0755); nothing on Windows.
void MakeExecutable(const std::string& path);

// Puts `from` in the place of `to` in one step, replacing an existing `to`. RuntimeError on failure.
void MoveIntoPlace(const std::string& from, const std::string& to);

int ProcessId();

}  // namespace qvcli::host
