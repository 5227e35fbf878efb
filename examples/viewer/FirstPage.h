// The sample viewer's helpers shared by its platform front ends: where the book's first page is,
// and the page as plain text for a terminal.
#pragma once

#include <string>

namespace folivue {

// The viewer's own folder, without a trailing separator.
std::string OwnFolder();

// The book's first page beside the viewer: Folder/book/index.html, else Folder/index.html.
// "" when neither exists.
std::string FindFirstPage(const std::string& Folder);

// The readable text of an HTML page: tags dropped, a few entities decoded, blank runs folded,
// a line break after block elements.
std::string PageText(const std::string& Html);

// The whole file, or "" when it cannot be read.
std::string ReadFileText(const std::string& Path);

}  // namespace folivue
