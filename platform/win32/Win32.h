// Internal to platform/win32 and the project's other Windows-only sources (the Win32 UI backend,
// the Windows sample viewer): <windows.h> without the A/W macros that collide with the names of
// the runtime layer, the one conversion between the program's UTF-8 and the UTF-16 of the wide
// functions, and the one translation of GetLastError values into run-time errors.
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

// UTF-8 -> UTF-16 for a wide function. Bytes that are not UTF-8 raise error 5 naming the text:
// such a text names no file, and is never passed on altered.
std::wstring Wide(const std::string& utf8);
// As Wide without raising: false when utf8 is not UTF-8 (out is then unspecified).
bool TryWide(const std::string& utf8, std::wstring& out);
// As Wide, for text that is only shown (window texts, messages): bytes that are not UTF-8
// become U+FFFD instead of an error.
std::wstring DisplayWide(const std::string& utf8);
// UTF-16 from a wide function -> UTF-8. Never fails: a lone surrogate (possible in a file
// name) keeps its own 3-byte form, so Wide gives back exactly the same name.
std::string Utf8(const wchar_t* w, size_t n);
std::string Utf8(const std::wstring& w);
std::string Utf8(const wchar_t* nulTerminated);
// A text for a message: valid UTF-8 as it is, other bytes and control characters as \xNN.
std::string Printable(const std::string& text);

// The SW_ show command of a window style: the one mapping, for CreateProcess and ShellExecute.
int ShowCommand(WindowStyle style);

// The system's message for e, without a trailing period or line end.
std::string SystemMessage(DWORD e);
// Raises the RuntimeError for the Windows error code e: the number mapped from e (fallback when
// e has no mapping of its own), its parts (platform/Error.h) and the text
// "<description>: <action> <subject>: <system message> (error N)".
[[noreturn]] void RaiseLastError(DWORD e, int fallback, const std::string& action,
                                 const std::string& subject = "");
// As RaiseLastError, with the number decided by the caller.
[[noreturn]] void RaiseLastErrorAs(DWORD e, int number, const std::string& action,
                                   const std::string& subject = "");

// The identity of the file or folder open as h (volume serial number and file index); Known
// false when the system cannot say.
FileIdentity IdentityOfHandle(HANDLE h);

// The final path of the file or folder open as h, in the usual form (no \\?\ prefix); raises 53
// about what when the system cannot say.
std::string FinalPathOfHandle(HANDLE h, const std::string& what);

}  // namespace platform::win32
