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
// Windows-1252 lower / upper case of each byte (ASCII and the accented Latin letters): for the
// stored form.
std::string LowerAnsi(const std::string& s);
std::string UpperAnsi(const std::string& s);

// ---- The same rules for UTF-8 text (names on disk, paths), identical on every platform.

// Lower / upper case of a UTF-8 text: each character Windows-1252 has is folded as LowerAnsi /
// UpperAnsi fold its byte; every other character, and every byte that is not UTF-8, stays as it is.
std::string LowerUtf8(const std::string& utf8);
std::string UpperUtf8(const std::string& utf8);
// A key whose byte order orders UTF-8 texts: texts made only of characters Windows-1252 has come
// in the byte order of their Windows-1252 form (so listings keep the order they always had);
// a character it lacks sorts after every character it has, by code point; a byte that is not
// UTF-8 sorts after every character. Fold first (UpperUtf8) to order without regard to case.
std::string OrderKey(const std::string& utf8);
// True when text is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(const std::string& text);
// The Levenshtein distance between a and b, counted in bytes: for naming the nearest of several
// names to one typed wrong.
size_t EditDistance(const std::string& a, const std::string& b);
// Whether letters that differ only in case are the same letter: Ignore folds them as UpperUtf8
// does (ASCII and the accented Latin letters); Exact compares characters as they are.
enum class CaseRule { Exact, Ignore };
// The rule of the system's own file names: Exact on POSIX (FAQ.html and faq.html are two files),
// Ignore on Windows (they are one).
CaseRule FileNameCase();
// The one wildcard match of the system: whether name matches pattern, "*" standing for any run of
// characters, "?" for one character and "[...]" for one character of a set ("[abc]", a range
// "[a-z]", "[!a]" or "[^a]" for any other; a "[" that no "]" closes stands for itself), letters
// compared by rule. Time at most linear in the name's length times the pattern's, whatever the
// number of stars. (Windows' file searches, which Dir follows, know no sets.)
bool MatchesWildcard(const std::string& pattern, const std::string& name, CaseRule rule);
// The name of the code page a book stores names and passwords in, for messages: "Windows-1252"
// on POSIX, "the system ANSI code page 1251" on Windows.
std::string BookCodePageName();

// -1, 0 or 1 as the UTF-8 text a sorts before, equal to or after b without regard to case, in the
// system's text order: Windows CompareStringW in the user's locale (NORM_IGNORECASE; text that is
// not UTF-8 by its byte values); POSIX the order of OrderKey over LowerUtf8, the same everywhere.
int CompareTextNoCase(const std::string& a, const std::string& b);

}  // namespace platform
