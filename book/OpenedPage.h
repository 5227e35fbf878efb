// Which page a book made to open one with the reader's default program opens: the page mark at
// the end of its viewer entry (opener/PageMark.h).
#pragma once

#include <string>

#include "book/Locate.h"

namespace book {

// The stored name of the page the viewer entry named viewer of the located book in file opens,
// when that viewer is our opener and the page is a file entry of the book; "" otherwise (also
// when the file cannot be read).
std::string OpenedPage(const std::string& file, const Located& located, const std::string& viewer);

// The stored page name that the data of an opener (the end of a viewer entry) says it opens;
// "" when it is not an opener's.
std::string PageOpenedBy(const std::string& viewerEnd);

}  // namespace book
