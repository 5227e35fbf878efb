// Win32: environment, the running executable, CreateProcessW with the program path quoted
// (never a shell), ending the process.
//
// This file must contain only Win32 code.
#include "platform/win32/Win32.h"

#include <psapi.h>
#include <winternl.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/Error.h"
#include "platform/Folder.h"
#include "platform/Process.h"

namespace platform {

namespace win32 {

int ShowCommand(WindowStyle style) {
    switch (style) {
        case WindowStyle::Hidden:
            return SW_HIDE;
        case WindowStyle::NormalFocus:
            return SW_SHOWNORMAL;
        case WindowStyle::Minimized:
            return SW_SHOWMINIMIZED;
        case WindowStyle::Maximized:
            return SW_SHOWMAXIMIZED;
        case WindowStyle::NormalNoFocus:
            return SW_SHOWNOACTIVATE;
        case WindowStyle::MinimizedNoFocus:
            return SW_SHOWMINNOACTIVE;
        case WindowStyle::ShellDefault:
            return SW_SHOWDEFAULT;
    }
    return SW_SHOWNORMAL;
}

}  // namespace win32

namespace {

// One argument quoted so that the CommandLineToArgvW rules (and the C runtime's) give it back
// unchanged: backslashes are doubled only where they precede a quote.
std::string QuoteArgument(const std::string& a) {
    if (!a.empty() && a.find_first_of(" \t\n\v\"") == std::string::npos) return a;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : a) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"')
            out.append(backslashes * 2 + 1, '\\');
        else
            out.append(backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

PROCESS_INFORMATION Create(const std::string& program, const std::vector<std::string>& args,
                           WindowStyle style) {
    if (program.find('"') != std::string::npos)
        Raise(err::kFileNotFound,
              "File not found: start " + program + ": a path cannot contain a quote");
    std::string line = "\"" + program + "\"";
    for (const std::string& a : args) line += " " + QuoteArgument(a);
    // CreateProcessW may write into the command line: a buffer of our own.
    std::wstring buffer = win32::Wide(line);
    const std::wstring wprogram = win32::Wide(program);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = static_cast<WORD>(win32::ShowCommand(style));
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(wprogram.c_str(), &buffer[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &si, &pi))
        win32::RaiseLastErrorAs(GetLastError(), err::kFileNotFound, "start", program);
    return pi;
}

std::string StripTrailingSeparators(std::string s) {
    while (s.size() > 1 && (s.back() == '\\' || s.back() == '/') && !(s.size() == 3 && s[1] == ':'))
        s.pop_back();
    return s;
}

}  // namespace

std::string Environ(const std::string& name) {
    std::wstring wname;
    if (!win32::TryWide(name, wname)) return std::string();  // no such name can be set
    std::vector<wchar_t> buf(256);
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD n =
            GetEnvironmentVariableW(wname.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return std::string();
        if (n < buf.size()) return win32::Utf8(buf.data(), n);
        buf.resize(n + 1);
    }
}

// `temp` alone, as the books have always been extracted: unset is empty, which the callers
// refuse with their reason, never another folder of the system's choosing.
std::string TempFolder() {
    return StripTrailingSeparators(Environ("temp"));
}

std::string ExecutablePath() {
    // Grown until the whole path fits: a program started by a long (\\?\) path has one longer
    // than MAX_PATH, and a cut one is not told apart from a whole one otherwise.
    std::vector<wchar_t> buf(MAX_PATH + 1);
    DWORD n;
    for (;;) {
        n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) win32::RaiseLastError(GetLastError(), err::kFileNotFound, "executable path");
        if (n < buf.size()) break;
        buf.resize(buf.size() * 2);
    }
    return win32::Utf8(buf.data(), n);
}

// The loader keeps the program's file open for as long as it runs; the system names that file
// (in its own form, "\Device\..." or "\??\C:\...") for the memory it is mapped at, and the
// name is opened as it is, for its attributes only.
FileIdentity RunningProgramIdentity() {
    std::vector<wchar_t> name(1024);
    DWORD n;
    for (;;) {
        n = GetMappedFileNameW(GetCurrentProcess(),
                               reinterpret_cast<void*>(GetModuleHandleW(nullptr)), name.data(),
                               static_cast<DWORD>(name.size()));
        if (n == 0) return FileIdentity{};
        if (n + 1 < name.size() || name.size() >= 32768) break;
        name.resize(name.size() * 2);
    }
    UNICODE_STRING text;
    text.Buffer = name.data();
    text.Length = static_cast<USHORT>(n * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE file = nullptr;
    if (NtOpenFile(&file, FILE_READ_ATTRIBUTES | SYNCHRONIZE, &attributes, &io,
                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                   FILE_SYNCHRONOUS_IO_NONALERT | FILE_NON_DIRECTORY_FILE) != 0)
        return FileIdentity{};
    const FileIdentity id = win32::IdentityOfHandle(file);
    CloseHandle(file);
    return id;
}

std::string ExecutableFolder() {
    const std::string p = ExecutablePath();
    const size_t cut = p.find_last_of("\\/");
    return cut == std::string::npos ? std::string(".") : p.substr(0, cut);
}

int StartProgram(const std::string& program, const std::vector<std::string>& args,
                 WindowStyle style) {
    const PROCESS_INFORMATION pi = Create(program, args, style);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(pi.dwProcessId);
}

int RunAndWait(const std::string& program, const std::vector<std::string>& args) {
    const PROCESS_INFORMATION pi = Create(program, args, WindowStyle::NormalFocus);
    CloseHandle(pi.hThread);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    const BOOL ok = GetExitCodeProcess(pi.hProcess, &code);
    const DWORD e = GetLastError();
    CloseHandle(pi.hProcess);
    if (!ok) win32::RaiseLastError(e, err::kDeviceIOError, "exit code of", program);
    return static_cast<int>(code);
}

bool WaitForExit(int processId, int milliseconds, int& code) {
    const HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                       static_cast<DWORD>(processId));
    if (!process) {
        win32::RaiseLastError(GetLastError(), err::kDeviceIOError,
                              "wait for process " + std::to_string(processId));
    }
    const DWORD waited = WaitForSingleObject(process, static_cast<DWORD>(milliseconds));
    DWORD exitCode = 0;
    const bool ended = waited == WAIT_OBJECT_0 && GetExitCodeProcess(process, &exitCode);
    CloseHandle(process);
    code = static_cast<int>(exitCode);
    return ended;
}

// The CommandLineToArgvW rules: the program name (first) ends at a blank outside quotes and takes
// no escapes; after it, 2n backslashes + quote give n backslashes and toggle quoting, 2n+1 give n
// backslashes and a literal quote, other backslashes are literal, and "" inside quotes is a quote.
std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> out;
    size_t i = 0;
    const size_t n = commandLine.size();
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (i < n && blank(commandLine[i])) ++i;
    if (i >= n) return out;
    {
        std::string prog;
        bool quoted = false;
        for (; i < n; ++i) {
            const char c = commandLine[i];
            if (c == '"')
                quoted = !quoted;
            else if (!quoted && blank(c))
                break;
            else
                prog += c;
        }
        out.push_back(prog);
    }
    for (;;) {
        while (i < n && blank(commandLine[i])) ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n) {
            const char c = commandLine[i];
            if (c == '\\') {
                size_t count = 0;
                while (i < n && commandLine[i] == '\\') {
                    ++count;
                    ++i;
                }
                if (i < n && commandLine[i] == '"') {
                    arg.append(count / 2, '\\');
                    if (count % 2) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(count, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (quoted && i + 1 < n && commandLine[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            if (!quoted && blank(c)) break;
            arg += c;
            ++i;
        }
        out.push_back(arg);
    }
    return out;
}

std::vector<std::string> ProgramArguments(int, char**) {
    std::vector<std::string> args = SplitCommandLine(win32::Utf8(GetCommandLineW()));
    if (!args.empty()) args.erase(args.begin());  // the program's own name
    return args;
}

int ProcessId() {
    return static_cast<int>(GetCurrentProcessId());
}

void EndProcess(int exitCode) {
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

}  // namespace platform
