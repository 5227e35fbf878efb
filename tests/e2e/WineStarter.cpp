// Windows helper for end-to-end runs under Wine, which replaces an inherited `temp` with its own:
//   qv_e2e_starter TEMPFOLDER BOOK [ARGUMENT...]
// sets `temp` inside Windows, starts BOOK with the arguments, waits for it and returns its exit
// code. Its arguments are taken from the wide command line (with the system's own splitter, not
// the code under test), so a folder or book named with any characters, outside the ANSI code
// page too, reaches the book unchanged.
#include <windows.h>

#include <cstdio>
#include <string>

#include <shellapi.h>

namespace {

// One argument quoted for the command line (backslashes doubled only before a quote).
std::wstring Quoted(const std::wstring& a) {
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : a) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 3) {
        std::fprintf(stderr, "usage: qv_e2e_starter TEMPFOLDER BOOK [ARGUMENT...]\n");
        return 2;
    }
    if (!SetEnvironmentVariableW(L"temp", argv[1])) return 3;
    const std::wstring book = argv[2];
    std::wstring cmd = Quoted(book);
    for (int i = 3; i < argc; ++i) cmd += L" " + Quoted(argv[i]);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(book.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
        std::fprintf(stderr, "cannot start the book (error %lu)\n", GetLastError());
        return 4;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}
