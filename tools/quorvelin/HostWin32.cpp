// Windows host services of the CLI: console handles, MoveFileExA. ANSI text throughout.
#include <windows.h>

#include <iostream>
#include <string>

#include "platform/Error.h"
#include "tools/quorvelin/Host.h"

namespace qvcli::host {

const char* const kLauncherFileName = "quorvelin-launcher.exe";

namespace {
HANDLE StdHandle(int fd) {
    switch (fd) {
        case 0: return GetStdHandle(STD_INPUT_HANDLE);
        case 1: return GetStdHandle(STD_OUTPUT_HANDLE);
        default: return GetStdHandle(STD_ERROR_HANDLE);
    }
}
}  // namespace

bool IsTerminal(int fd) {
    DWORD mode = 0;
    const HANDLE h = StdHandle(fd);
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

bool ReadSecretLine(std::string& line) {
    const HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
    DWORD old = 0;
    const bool console = GetConsoleMode(h, &old) != 0;
    if (console) SetConsoleMode(h, old & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (console) SetConsoleMode(h, old);
    if (got && !line.empty() && line.back() == '\r') line.pop_back();
    return got;
}

std::string ToSystemText(const std::string& commandLineText) { return commandLineText; }
std::string ToTerminalText(const std::string& systemText) { return systemText; }

void MakeExecutable(const std::string&) {}

void MoveIntoPlace(const std::string& from, const std::string& to) {
    if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD e = GetLastError();
        platform::Raise(platform::err::kPathFileAccessError,
                        "Cannot rename into place (GetLastError " + std::to_string(e) + ")");
    }
}

int ProcessId() { return static_cast<int>(GetCurrentProcessId()); }

}  // namespace qvcli::host
