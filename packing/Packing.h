// The packing engine shared by the packer CLI and the book maker: what a set of sources adds to
// a book (checked whole, every problem listed at once, nothing written), whether an output would
// overwrite one of the author's own files, whether a viewer fits the book's platform, and the
// writer that puts a book or a plain archive on disk in one pass.
//
// Paths are in the program's text with the platform's separator; entry names use "\" on every
// platform. No UI toolkit: progress goes through ArchiveEvents, cancelling through a flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/clsFileArchive.h"  // ArchiveEvents
#include "platform/Folder.h"         // FileIdentity
#include "platform/Text.h"           // CaseRule

namespace packing {

// A path (or an entry name) and why it stops packing, or why it was left out.
struct Problem {
    std::string Path;
    std::string Reason;
    // A link or special file, which Options::SkipSpecial would leave out instead.
    bool Special = false;
    // A name that collides with another without regard to case: this one's stored name ("" for
    // other problems), for the ways out a command names.
    std::string ClashOf = std::string();
};

struct Entry {
    std::string Name;    // entry name, "\" between folders; a folder's ends in "\"
    std::string Source;  // the file-system path its data (or the folder) comes from
    int64_t Size = 0;    // data bytes; 0 for a folder
    bool Folder = false;
    // Which folder or file it is (links followed), as planning saw it: the writer refuses one
    // that is another by then. A file's comes from the folder listing (Known false where the
    // listing does not say, Windows), so planning costs no more than reading attributes.
    platform::FileIdentity Id;
    // A file's: where its own name starts in Source; what comes before is its folder, with the
    // separator ("" for the current folder). The writer reads files through their open folder.
    size_t NameAt = 0;
    // An entry the packer makes itself (the opener, packing/Opener.h): its bytes are Data, and
    // Source names the program they were made from.
    bool InMemory = false;
    std::string Data = std::string();
};

struct Options {
    // Files, and folders with everything below them. A folder's own name becomes the first part
    // of every entry from it; a file is stored under its file name alone.
    std::vector<std::string> Sources;
    // The name each source (by position) is stored under instead of its own: one name, no
    // separators ("" or none: its own name). A folder with a name the book cannot hold is
    // packed this way.
    std::vector<std::string> StoredAs;
    // Left out: what one of these patterns selects (PathPatterns), matched against each path's
    // stored form ("Book/pics/raw.png" for SOURCE=Book), letters as the file system compares
    // them (platform::FileNameCase: exact on POSIX, so "faq.html" leaves FAQ.html in). A folder
    // left out goes with everything below it.
    std::vector<std::string> Excludes;
    // The same, letters compared without regard to case on every platform.
    std::vector<std::string> ExcludesNoCase;
    // Left out: exactly these paths relative to each source folder (either separator), every
    // character as itself ("*" too): what the maker's Leave out names.
    std::vector<std::string> LeaveOut;
    // Links to folders, links that lead nowhere, FIFOs, sockets and devices are left out with a
    // warning instead of being refused.
    bool SkipSpecial = false;
};

struct Plan {
    std::deque<Entry> Entries;      // in the order they are written
    std::vector<Problem> Problems;  // any: nothing may be written
    std::vector<Problem> Warnings;  // what was left out (SkipSpecial)
    // The paths the author's exclusions left out, in the order met (a folder's with its final
    // separator; what is below it is not looked at, and goes with it).
    std::vector<std::string> LeftOut;
    // The exclusion patterns that left nothing out, in the order given (a warning, not a
    // problem: the author may have misspelt one).
    std::vector<std::string> UnusedExcludes;
    int64_t StoredBytes = 0;  // records and data of every entry
    bool Ok() const { return Problems.empty(); }
};

// Checks every source before anything is written: existence, readability, every name (the
// archive's own rules, a character Windows file names cannot hold, a "\" inside a POSIX file
// name, a trailing dot or space), names that collide without regard to case, links and special
// files. Links to files are followed (their content is stored). Every problem is listed, with
// its path; a folder refused is still looked into, each name below judged on its own, so every
// problem shows at once. The entries are those a clean plan would write.
Plan PlanSources(const Options& options);

// A source argument of the form SOURCE=NAME (stored under NAME): split at the last "=" when the
// text before it names an existing file or folder; otherwise the whole argument is the path.
// So a path holding "=" is given as it is, or as "PATH=" (its own name) where the text before
// its last "=" also exists. Raises (platform::Look) when the text before it cannot be looked at:
// which of the two is meant is not known then.
void SplitSourceArgument(const std::string& argument, std::string& path, std::string& storedAs);

// Why an entry name may not be written ("" when it may): archive::StoredNameProblem, the
// characters Windows file names cannot hold, a part ending in a dot or a space.
std::string NameProblem(const std::string& entryName);
// Names with the same key would land on one path on Windows: upper case, without a folder's
// final "\" (a file and a folder cannot share a name).
std::string CollisionKey(const std::string& entryName);

// Whether pattern selects path (a stored path, "/" or "\" between its parts): when it matches
// the path's last parts, as many as it has itself ("*.png" the name at any depth, "pics/*.png"
// a file in a folder pics at any depth, "book/pics/*.png" the last three parts), or selects one
// of the folders above the path (a folder selected brings everything below it). "*" and "?"
// match within one part, "[...]" one character of a set (platform::MatchesWildcard); letters
// compared by rule. The one rule of pack --exclude, extract's names and --exclude and list's
// names.
bool PatternSelects(const std::string& pattern, const std::string& path, platform::CaseRule rule);

// Patterns given together (every --exclude of a command line), each remembering whether it has
// selected anything, so that one that matched nothing can be named.
class PathPatterns {
  public:
    void Add(const std::string& pattern, platform::CaseRule rule);
    bool Empty() const { return patterns_.empty(); }
    // Whether one of the patterns selects path (PatternSelects); every one that does is marked.
    bool Select(const std::string& path);
    // The patterns that have selected nothing so far, in the order added.
    std::vector<std::string> Unused() const;

  private:
    struct Pattern {
        std::string Text;
        platform::CaseRule Rule;
        bool Used;
    };
    std::vector<Pattern> patterns_;
};

// Why nothing may be written at output ("" when a book may be): a folder there, or something
// that is not a regular file (a device, a FIFO, a socket), which putting a new file in its place
// would destroy (as root, /dev/null itself). A new name, a regular file and a link (the link is
// replaced, never followed) may be written. Asks only the file system, reads nothing.
std::string OutputKindProblem(const std::string& output);

// The book a source is made into when no output is named: beside it, the name it is stored
// under with "-book" ("mybook/" gives "mybook-book", "Моя книга/" stored as "Book/" gives
// "Book-book" in the folder that holds "Моя книга"), and ".exe" for a Windows book. "" for an
// empty source. source is a path ("/" or the platform's separator), never SOURCE=NAME.
std::string DefaultOutput(const std::string& source, const std::string& storedAs, bool windowsBook);

// The ways an output would destroy what the author packs from, compared by file identity (not
// by spelling): the output is one of the plan's files, one of otherInputs (the launcher image,
// a password file), or lies inside one of the plan's folders. Also OutputKindProblem.
std::vector<Problem> OutputProblems(const std::string& output, const Plan& plan,
                                    const std::vector<std::string>& otherInputs);

// ---- Executables and platforms ----

// Script: a file that starts with "#!", which POSIX systems start through the interpreter it
// names and Windows cannot start at all.
enum class ExecutableFormat { Unknown, Elf, Pe, Script };

struct ExecutableKind {
    ExecutableFormat Format = ExecutableFormat::Unknown;
    std::string Architecture;  // "x86", "x86_64", "arm", "arm64", or "machine 0xNNNN"
    // "linux", "windows", or "" when the format is unknown or a script.
    std::string Platform() const;
};

// The kind of the executable image in bytes (its first bytes; a PE needs its header too).
ExecutableKind ExecutableKindOf(const std::string& bytes);
// The kind of the file at path (reads only its headers). Unknown when it cannot be read.
ExecutableKind ExecutableKindOfFile(const std::string& path);

// Why a viewer of kind viewer cannot be started by a launcher of kind launcher ("" when it
// can): an ELF viewer or a script in a Windows book, a PE viewer in a Linux book, an ELF viewer
// for a machine the launcher's cannot run; each message names the book's platform. Only a
// launcher that is an ELF or PE program is judged against (one of no known kind, or a script,
// may carry any viewer), and a viewer of unknown format is not judged (it may be unreadable
// now, which packing reports itself).
std::string ViewerFitProblem(const ExecutableKind& viewer, const ExecutableKind& launcher);

// Why the name of a book whose launcher is of kind launcher will not start where the book is
// for ("" when it will): a Windows book whose file name does not end in ".exe" (any case), which
// Windows does not start as a program. Only a warning: the name is the author's to choose (a
// book may be renamed when it is published).
std::string BookNameProblem(const std::string& output, const ExecutableKind& launcher);

// The viewer entry the launcher starts: the last file entry whose name ends in the viewer's
// name; nullptr when none.
const Entry* ViewerEntry(const Plan& plan);

// ---- Writing ----

struct WriteOptions {
    std::string Output;
    // A packaged book: the launcher image, then StoredPassword and its 0x00, the archive and the
    // trailer. "" for a plain archive that fills its file.
    std::string Launcher;
    std::string StoredPassword;  // the book's text; no 0x00
    std::string HeaderPassword;  // hashed into the archive's header; "" for none
};

// Why a book cannot carry stored (the book's text of a password for its launcher), "" when it
// can: a 0x00 inside, or longer than a launcher looks for its end.
std::string StoredPasswordProblem(const std::string& stored);
// Why password cannot be hashed into the archive's header, "" when it can: the hash overflows
// for some passwords longer than archive::kLongestSurePassword bytes.
std::string HeaderPasswordProblem(const std::string& password);

struct Written {
    int64_t Bytes = 0;
    size_t Entries = 0;
};

// A failure of writing, about Path (an output or a source).
class WriteError : public std::runtime_error {
  public:
    WriteError(std::string path, const std::string& reason)
        : std::runtime_error(reason), Path(std::move(path)) {}
    std::string Path;
};
// Writing stopped because *cancel became true.
class Cancelled : public std::runtime_error {
  public:
    Cancelled() : std::runtime_error("cancelled") {}
};

// Writes the plan (which must be Ok) in one pass into a new file beside Output: launcher image,
// stored password, archive header, each record followed by its data, the header's count, the
// trailer; then puts it in Output's place in one step. The data is copied once, straight from
// each source. Nothing is left behind on a failure, on cancel, or when the process is ended
// from outside (the temporary file is armed with platform/EndCleanup). A source that changed
// since planning is a failure: each folder is opened through the folder above it (a source
// folder by its path), never through a link, and each file through its open folder; a folder
// or file that is not the one planned (a folder swapped for a link, a file replaced) stops
// writing, naming it, with nothing written. events (may be null) gets FileNameChange for each entry
// and Progress within large ones; cancel (may be null) is looked at between pieces.
Written WriteBook(const Plan& plan, const WriteOptions& options, ArchiveEvents* events,
                  const std::atomic<bool>* cancel);

// The length WriteBook would write; throws WriteError when it would not fit 32-bit positions.
int64_t BookLength(const Plan& plan, const WriteOptions& options);

}  // namespace packing
