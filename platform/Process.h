// Process and environment: the running executable, environment variables, starting programs
// (never through a shell), ending the process, and the yield to the message loop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

struct FileIdentity;  // platform/Folder.h

// The value of an environment variable (UTF-8), "" when not set (case-insensitive on Windows).
std::string Environ(const std::string& name);

// The folder that extraction targets: Windows `temp` ("" when it is not set); POSIX the first
// set of temp, TEMP, TMPDIR, else /tmp. No trailing separator.
std::string TempFolder();

// The file this program was started from, as it was named at the start: Windows the module's
// own path (whatever its extension: a book may be started as Book.com or Book.scr), POSIX
// /proc/self/exe resolved, as it was at the first call.
std::string ExecutablePath();
// The folder of ExecutablePath(), no trailing separator.
std::string ExecutableFolder();
// The identity of the file this program runs from, asked of the running image rather than found
// by a name that may since lead elsewhere (POSIX /proc/self/exe, Windows the file mapped at the
// program's base): a file opened by ExecutablePath() is the started one only when its identity
// is this. Known false when the system cannot say.
FileIdentity RunningProgramIdentity();

// How a started program's first window is shown. The numbers are the show-state codes callers
// pass (0-4, 6); ShellDefault (10) leaves the choice to the system. Windows maps each to its
// SW_ value in one place; POSIX has no such choice.
enum class WindowStyle {
    Hidden = 0,
    NormalFocus = 1,
    Minimized = 2,
    Maximized = 3,
    NormalNoFocus = 4,
    MinimizedNoFocus = 6,
    ShellDefault = 10,
};
// The style for a show-state code; false for a code that names none (ShellDefault included:
// it is not a code callers choose).
bool WindowStyleFromCode(int32_t code, WindowStyle& style);

// Starts program with the arguments (argv[0] is the program itself), without a shell and
// without waiting. args are the arguments after the program: the implementation puts program
// in argv[0] (POSIX) or quoted first on the command line (Windows, each argument quoted so
// that the CommandLineToArgvW rules give it back unchanged). Returns the new process id. Error 53
// when it cannot be started.
int StartProgram(const std::string& program, const std::vector<std::string>& args,
                 WindowStyle style = WindowStyle::NormalNoFocus);

// Makes path runnable: POSIX sets its permission bits to mode (0700 by default: the private mode
// of extracted files plus the execute bit). Windows: nothing to do. Error 53 / 70 / 75 from the
// OS when the mode cannot be set.
void MakeExecutable(const std::string& path, uint32_t mode = 0700);

// Runs program with args and waits; returns its exit code. Error 53 when it cannot be started.
int RunAndWait(const std::string& program, const std::vector<std::string>& args);

// Waits up to milliseconds for the program started as processId (by StartProgram or
// ShellExecuteOpen, a child of this process) to end: true with its exit code in code when it
// ended, false when it still runs. Error 57 when it cannot be waited for.
bool WaitForExit(int processId, int milliseconds, int& code);

// shell32 ShellExecuteA with the verb "Open": lets the shell open file (a document, folder or
// URL) with its associated program. params and dir may be empty. Returns the shell's answer:
// above 32 on success, otherwise an error code (2 file not found, 31 no associated program).
// POSIX: `xdg-open` found on PATH, started without a shell and not waited for (dir, when given,
// is where a relative file is found; params are further arguments). started, when given,
// receives the id of the process started to open it (POSIX: xdg-open's) or 0 when the system
// does not say (Windows).
int ShellExecuteOpen(const std::string& file, const std::string& params, const std::string& dir,
                     WindowStyle style, int* started = nullptr);

// As ShellExecuteOpen, the file opened as a file of the kind mimeType ("text/html") whatever its
// content looks like: POSIX asks the desktop which program opens that kind (`xdg-mime query
// default`), starts it with the file as its desktop entry says, and falls back to
// ShellExecuteOpen when the desktop names none; started receives that program's id. Windows
// opens by the file name's extension already: ShellExecuteOpen.
int ShellOpenAs(const std::string& file, const std::string& mimeType, int* started = nullptr);

// Splits a command line into an argument vector by the platform's rules
// (Windows: CommandLineToArgvW rules; POSIX: blanks separate, double quotes group).
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// The arguments this program was started with, after its own name, as UTF-8. Windows: from the
// wide command line by SplitCommandLine (main's argv holds the ANSI code page only, with "?" for
// every other character); POSIX: argv[1..] as they are.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// This process's id.
int ProcessId();

// Ends the process at once: no destructors, no unload handlers; open files are closed by the OS.
[[noreturn]] void EndProcess(int exitCode);

// The yield to the message loop. The UI backend installs its pump; without one it does nothing.
void SetDoEventsHook(std::function<void()> pump);
void DoEvents();

}  // namespace platform
