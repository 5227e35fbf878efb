// Windows: the shell's "Open" of a document, with ShellExecuteW.
//
// This file must contain only Win32 code.
// clang-format off
#include "platform/win32/Win32.h"  // <windows.h> before the headers that need it
#include <shellapi.h>
// clang-format on

#include <string>

#include "platform/Process.h"

namespace platform {

int ShellExecuteOpen(const std::string& file, const std::string& params, const std::string& dir,
                     WindowStyle style, int* started) {
    if (started) *started = 0;  // ShellExecuteW does not say which process opens it
    const std::wstring wfile = win32::Wide(file);
    const std::wstring wparams = win32::Wide(params);
    const std::wstring wdir = win32::Wide(dir);
    const HINSTANCE h =
        ::ShellExecuteW(nullptr, L"Open", wfile.c_str(), params.empty() ? nullptr : wparams.c_str(),
                        dir.empty() ? nullptr : wdir.c_str(), win32::ShowCommand(style));
    // The answer is an HINSTANCE only by type: a number above 32 on success, an error code else.
    return static_cast<int>(reinterpret_cast<INT_PTR>(h));
}

int ShellOpenAs(const std::string& file, const std::string&, int* started) {
    return ShellExecuteOpen(file, "", "", WindowStyle::NormalFocus, started);
}

}  // namespace platform
