// A book whose author has pages, not a viewer program: our opener program is stored as the
// book's viewer, with the name of the page it opens appended (opener/PageMark.h). The packer
// CLI and the book maker both add it to a plan here, after planning the author's sources.
#pragma once

#include <string>
#include <vector>

#include "packing/Packing.h"

namespace packing {

// The name the opener is stored under: the viewer's name, at the top of the book.
constexpr const char* kOpenerEntryName = "Folivue.exe";

// The entry of plan that page names (UTF-8 as typed, "/" or "\" between folders): an entry
// stored under that name (exactly, else the one that matches without regard to case), else the
// entry of that name below one of the book's top folders ("index.html" is "mybook\index.html"
// when mybook/ is packed). A Problem about page when there is none (naming the nearest entry),
// when it is a folder (naming a page in it), or when several top folders hold it; found receives
// the entry's index.
Problem FindPage(const Plan& plan, const std::string& page, size_t& found);

// The opener image (the file at opener) with the page's stored name appended: the viewer's bytes.
// Throws WriteError when the image cannot be read.
std::string OpenerBytes(const std::string& opener, const std::string& pageName);

// Adds to plan, as its first entry, the opener that opens page (FindPage), stored as the book's
// viewer (kOpenerEntryName). Refused with a Problem (nothing added) when the plan holds a viewer
// of its own, when FindPage refuses the page, when the opener cannot be read, or when another
// entry has the opener's name.
Problem AddOpener(Plan& plan, const std::string& opener, const std::string& page);

// The files a maker offers to open when the book folder holds no viewer, in plan order: every
// file named index.html or index.htm and every .pdf and .epub in the book's top folder or a
// folder directly in it. Entry names.
std::vector<std::string> PageCandidates(const Plan& plan);
// The one chosen first among candidates: the first index.html, else the first index.htm, else
// the first; -1 when there are none.
int FirstPageChoice(const std::vector<std::string>& candidates);

}  // namespace packing
