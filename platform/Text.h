// Text inside the program is UTF-8 (paths, environment values, arguments, typed lines, window
// texts). Only what a book stores (entry names, the stored password) is in the book's code page:
// the system ANSI code page on Windows, Windows-1252 on POSIX. These convert between the two where
// they meet, and compare stored names without regard to case.
#pragma once

#include <string>

namespace platform {

// UTF-8 <-> the book's code page. A text that cannot be converted raises error 5 naming it and
// the reason: names are never silently mangled.
std::string Utf8FromBookText(const std::string& bookText);
std::string BookTextFromUtf8(const std::string& utf8);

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
