// What the maker's window shows about a book folder and asks before building: the entries and
// problems of the folder (through the packing engine, the same checks the packer CLI makes), the
// viewer candidates, the outputs for the chosen platforms, and everything that still blocks a
// build. Pure logic without windows, so the window only shows it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "packing/Packing.h"

namespace maker {

enum class Target { Linux, Windows };
const char* TargetName(Target t);   // "linux" / "windows", as the packing engine names them
const char* TargetTitle(Target t);  // "Linux" / "Windows", for people

// "1,234,567": a byte count with thousands separators.
std::string GroupedNumber(int64_t n);

// The path of a file or folder below folder, relative to it with "/" between names (the form
// an exclusion pattern takes); "" when path is not below folder.
std::string RelativeBelow(const std::string& folder, const std::string& path);
// The same for an entry name of a plan made from folder ("Book\pics\a.jpg" -> "pics/a.jpg"):
// the first part (the folder's own name) is dropped. "" for the folder's own entry.
std::string RelativeOfEntry(const std::string& entryName);

// "1 problem" / "2 problems": a count with its noun in the right number, grouped.
std::string Counted(int64_t n, const char* one, const char* many);

// How many lines text (UTF-8; "\n" starts a line) takes when wrapped at spaces in a label
// widthPixels wide at 96 pixels per inch in the window's 9-point font, judged generously (a
// character as wide as the widest usual ones), so a label this many lines high shows it whole.
// A word wider than the label counts the lines it would take if broken. At least 1.
int WrappedLines(const std::string& text, int widthPixels);

// The name a folder is stored under unless the author types another: its own name when the
// book's code page holds it and the book may keep it, "" otherwise.
std::string StoredNameOf(const std::string& folder);

// The default output beside the folder: "<parent>/<name>-book" (no separator at the end).
std::string DefaultOutput(const std::string& folder);
// The file each target is written to from the output text: Linux the text without a final
// ".exe", Windows the text with ".exe" (any case) at the end.
std::string OutputFor(const std::string& output, Target t);

// One row of the entries list: an entry to be stored, a problem that blocks the build, or an
// entry the author left out. Paths in Text use the platform's separator throughout.
struct Row {
    enum class Kind { Entry, Problem, LeftOut } What = Kind::Entry;
    std::string Text;  // as shown in the list
    // The path below the folder that leaves exactly it out (or that left it out),
    // packing::Options::LeaveOut; "" when it cannot be left out.
    std::string Exclude;
};

// A scanned folder: the plan with the author's exclusions, the list rows, the viewer choice.
class FolderScan {
  public:
    // Plans folder (a path without a trailing separator) leaving out excludes (exact paths
    // below it). viewerChoice picks
    // among the viewer candidates (-1: the one the launcher would start, the last); candidates
    // after the chosen one are left out, since the launcher starts the last one it meets.
    // storedAs: the name the folder is stored under ("" for its own name).
    FolderScan(const std::string& folder, const std::string& storedAs,
               const std::vector<std::string>& excludes, int viewerChoice);

    const std::string& Folder() const { return folder_; }
    const std::string& StoredAs() const { return storedAs_; }
    const packing::Plan& Plan() const { return plan_; }
    const std::vector<Row>& Rows() const { return rows_; }
    // Entry names of the viewer candidates (files whose name ends in the viewer's name).
    const std::vector<std::string>& Viewers() const { return viewers_; }
    // Without a viewer: the pages the book may open with the reader's default program instead
    // (packing::PageCandidates); empty when there is a viewer.
    const std::vector<std::string>& Pages() const { return pages_; }
    // The chosen one of Viewers(), or of Pages() when there is no viewer.
    int ViewerChoice() const { return viewerChoice_; }
    // The chosen page's entry name, "" when the book has a viewer of its own or no page.
    std::string Page() const;
    // The chosen viewer's entry in Plan(), nullptr when there is none.
    const packing::Entry* Viewer() const;
    // The planning engine's problems, and a book past 2 GiB (the archive alone too large).
    int Problems() const;
    // "12 entries (3 folders), 1,234,567 bytes": what will be stored.
    std::string Totals() const;

  private:
    std::string folder_;
    std::string storedAs_;
    packing::Plan plan_;
    std::vector<Row> rows_;
    std::vector<std::string> viewers_;
    std::vector<std::string> pages_;
    int viewerChoice_ = -1;
    std::string tooLarge_;
};

// Everything the build needs besides the folder.
struct BuildChoices {
    bool Linux = false;
    bool Windows = false;
    std::string Password;  // as typed (UTF-8)
    std::string Confirm;
    std::string Output;  // the output text
    // The launcher image for a target, "" when none was found.
    std::string LinuxLauncher;
    std::string WindowsLauncher;
    // The opener for a target (a book that opens a page), "" when none was found.
    std::string LinuxOpener;
    std::string WindowsOpener;
};

struct Job {
    Target Which;
    std::string Output;
    std::string Launcher;
    std::string Opener;
};

// The plan a job writes: the scan's, with the job's opener as the viewer when the book opens a
// page (packing::AddOpener). A problem's text in problem (and the scan's plan) when it cannot.
packing::Plan PlanFor(const FolderScan& scan, const Job& job, std::string& problem);

// Why the build cannot start, in the order an author would fix them ("" reasons are never
// listed); empty when it can. scan may be null (no folder scanned yet).
std::vector<std::string> BuildBlockers(const FolderScan* scan, const BuildChoices& choices);
// The books to write, Linux first.
std::vector<Job> Jobs(const BuildChoices& choices);

}  // namespace maker
