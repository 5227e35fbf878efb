// What an opener tells the program that started it, by its exit status, and the words a reader
// is given when the page could not be opened: one place for both openers (the Windows one shows
// them in its own box; the Linux one prints them, and the launcher shows them in a window).
//
// Plain constants and no library: the Windows opener links no C++ runtime.
#pragma once

namespace opener {

// The page was opened (or handed to a program that still runs, or, with no desktop, its path
// was printed for the reader).
constexpr int kOpened = 0;
// Not opened, and the opener has told the reader why itself (its message box, or a page it
// could not find beside it).
constexpr int kToldReader = 1;
// Not opened: the desktop's opener (xdg-open) was not found.
constexpr int kNoDesktopOpener = 20;
// Not opened: the desktop's opener ended with status s (1..99); the exit status is this plus s.
constexpr int kDesktopOpenerFailed = 20;
constexpr int kLastDesktopOpenerStatus = 99;
// xdg-open's status when it found no program for that kind of file.
constexpr int kNoProgramStatus = 3;

// The longest an opener takes for its verdict: the desktop's generic opener asks several tools
// in turn, which takes seconds; one still running after this has handed the page to a program
// that shows it (the generic opener waits for that program).
constexpr int kVerdictMs = 30000;

constexpr char kNotOpenedText[] = "The book's page could not be opened.";
constexpr char kWhatToDoText[] = "To read this book, open this file with a program of your choice:";
constexpr char kNoDesktopOpenerText[] = "xdg-open, the desktop's opener, was not found.";
constexpr char kNoProgramText[] = "No program opens this kind of file here.";
constexpr char kProgramFailedText[] = "The program for it failed; xdg-open ended with status ";

}  // namespace opener
