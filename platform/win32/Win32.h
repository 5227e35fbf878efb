// Internal to platform/win32: <windows.h> without the A/W macros that collide with the names
// of the runtime layer, and the one translation of GetLastError values into run-time errors.
//
// This folder must contain only Win32 code.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// Our FindFirstFile / FindNextFile / CopyFile are functions of their own, not the A/W macros.
#undef FindFirstFile
#undef FindNextFile
#undef CopyFile

#include <string>

#include "platform/Process.h"

namespace platform::win32 {

// The SW_ show command of a window style: the one mapping, for CreateProcess and ShellExecute.
int ShowCommand(WindowStyle style);

// Raises the RuntimeError for the Windows error code e: the number mapped from e (fallback when
// e has no mapping of its own), the text "<description>: <what>: <system message> (error N)".
// The system's message for e, without a trailing period or line end.
std::string SystemMessage(DWORD e);
// "<what>: <system message> (error N)": the text a failure carries, for callers that report
// instead of raising.
std::string ErrorText(DWORD e, const std::string& what);
[[noreturn]] void RaiseLastError(DWORD e, int fallback, const std::string& what);
// As RaiseLastError, with the number decided by the caller.
[[noreturn]] void RaiseLastErrorAs(DWORD e, int number, const std::string& what);

}  // namespace platform::win32
