// Where what a book stores meets the rest of the program. Entry names and the stored password
// are in the book's code page (platform::Utf8FromBookText / BookTextFromUtf8); paths, typed
// names and passwords, and everything shown to people are UTF-8. These are the only crossings:
// FindEntry, the viewer-name rule and the case-insensitive rules work on the stored form.
#pragma once

#include <string>

namespace archive {

// The entry name a file or folder gets when added: relativePathUtf8 (platform separators, a
// folder's with its final separator) with each component in the book's code page, joined by
// "\". Raises error 5 naming the path when a component has a character the code page lacks, or
// (where "\" is not the separator) holds a "\", which a book uses between folders.
std::string StoredNameFromPath(const std::string& relativePathUtf8);
// The same without raising: false with why ("has a character ...: U+041A "К", which the
// book's code page, Windows-1252, lacks", "holds a ...", to follow the word "name") when the
// name cannot be stored.
bool TryStoredNameFromPath(const std::string& relativePathUtf8, std::string& stored,
                           std::string& why);

// One component of a stored name (already past the entry-name rules) as a path component
// (UTF-8), checked again by those rules after the conversion. NotText: a byte the code page does
// not define; Unsafe: the converted component breaks a rule. reason is then a phrase for a message.
enum class ComponentProblem { None, NotText, Unsafe };
ComponentProblem PathComponentFromStored(const std::string& storedComponent, std::string& component,
                                         std::string& reason);

// A text the user typed (UTF-8: an entry name, a password) in the book's form. False when the
// code page lacks one of its characters: such a text equals no stored one.
bool BookFormOfTyped(const std::string& typedUtf8, std::string& bookText);

// True when the typed password (UTF-8) is the stored one (book form). A password with a
// character the code page lacks never is.
bool PasswordMatches(const std::string& typedUtf8, const std::string& storedPassword);

// A stored text (an entry name, an entry's text) as UTF-8, for people and for callers: a byte
// the code page does not define becomes U+FFFD. Never raises.
std::string ShownStoredText(const std::string& stored);

}  // namespace archive
