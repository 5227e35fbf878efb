// The system's text is bytes in the ANSI code page (Windows-1252 on POSIX). These convert at
// the boundary with the operating system and the terminal, and compare without regard to case.
#pragma once

#include <string>

namespace platform {

// Windows-1252 <-> UTF-8. A text that cannot be converted raises error 5 with the reason:
// names are never silently mangled. On Windows the OS takes ANSI text directly, so the
// file-system code there does not call these.
std::string AnsiToUtf8(const std::string& ansi);
std::string Utf8ToAnsi(const std::string& utf8);

// The locale-aware case-insensitive comparison of the system: CompareStringA with
// NORM_IGNORECASE on Windows; Windows-1252 case folding (ASCII and accented Latin letters)
// on POSIX.
bool EqualNoCase(const std::string& a, const std::string& b);
// A key for EqualNoCase: two texts are EqualNoCase exactly when their keys are equal, so names
// can be looked up in a hash table instead of compared one by one.
std::string NoCaseKey(const std::string& s);
// Windows-1252 lower / upper case of each byte (ASCII and the accented Latin letters).
std::string LowerAnsi(const std::string& s);
std::string UpperAnsi(const std::string& s);

}  // namespace platform
