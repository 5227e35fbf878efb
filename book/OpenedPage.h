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

// The path of the page named stored (its stored name) below folder, each part of the name made
// a path component as extraction makes it; "" with why when a part has no path form.
std::string PagePathBelow(const std::string& folder, const std::string& stored, std::string& why);

// Why an opener did not open its page, from its exit status (opener/Verdict.h); "" when the
// status says it opened it or told the reader why itself.
std::string PageNotOpenedReason(int status);
// What the reader is told under opener::kNotOpenedText: the reason, what to do, the page's path.
std::string PageNotOpenedDetail(const std::string& reason, const std::string& pagePath);

// The page an opener opens, from the book file at book whose viewer entry is viewer (stored
// name): as OpenedPage, with the book located first; "" for any other viewer or a book that
// cannot be read.
std::string PageOpenedByViewerOf(const std::string& book, const std::string& viewer);

// What became of a page an opener was started on.
struct PageVerdict {
    bool Opened = true;
    // When not opened and the opener has not told the reader itself: what the reader is to be
    // told under opener::kNotOpenedText (PageNotOpenedDetail).
    std::string Detail;
};
// Waits for the verdict of the opener started as processId (a child of this process) on the
// page at pagePath, at most the opener's own time for it and a margin. An opener still running
// then has handed the page to a program: opened.
PageVerdict AwaitPageVerdict(int processId, const std::string& pagePath);

}  // namespace book
