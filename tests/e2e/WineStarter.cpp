// Windows helper for end-to-end runs under Wine, which replaces an inherited `temp` with its own:
//   qv_e2e_starter TEMPFOLDER BOOK
// sets `temp` inside Windows, starts BOOK, waits for it and returns its exit code.
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qv_e2e_starter TEMPFOLDER BOOK\n");
        return 2;
    }
    if (!SetEnvironmentVariableA("temp", argv[1])) return 3;
    std::string cmd = std::string("\"") + argv[2] + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(argv[2], &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        std::fprintf(stderr, "cannot start %s (error %lu)\n", argv[2], GetLastError());
        return 4;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}
