// The commands of the CLI. Each returns normally on success and throws Failure otherwise.
#pragma once

#include <string>
#include <vector>

#include "tools/quorvelin/Cli.h"

namespace qvcli {

struct PasswordSource {
    bool FromStdin = false;
    std::string File;  // "" when none
};

// What pack and create read, whatever they write.
struct SourceOptions {
    // Each SOURCE or SOURCE=NAME (stored under NAME; packing::SplitSourceArgument).
    std::vector<std::string> Sources;
    std::vector<std::string> Excludes;        // --exclude PATTERN (packing::Options::Excludes)
    std::vector<std::string> ExcludesNoCase;  // --exclude-nocase PATTERN
    bool SkipSpecial = false;                 // --skip-special
    // -v: each entry named as it is written, each path left out named.
    bool Verbose = false;
    // -q: no progress, no summary, no warnings (errors stay).
    bool Quiet = false;
};

struct PackOptions {
    SourceOptions In;
    std::string Output;    // "" for packing::DefaultOutput of the first source
    std::string Launcher;  // "" to look for the target's launcher (FindLauncher)
    std::string Target;    // "linux", "windows", or "" for this program's own platform
    PasswordSource Password;
    bool AllowNoViewer = false;
    bool AllowForeignViewer = false;
    std::string Open;    // --open PAGE: our opener is the viewer, it opens PAGE ("" for none)
    std::string Opener;  // the opener program to store ("" to look for it, FindOpener)
};
void Pack(Io& io, const PackOptions& options);

struct CreateOptions {
    std::string Output;
    SourceOptions In;
    PasswordSource Password;
};
void Create(Io& io, const CreateOptions& options);

struct ListOptions {
    std::string File;
    // Entry names or patterns, as extract takes them (a folder with everything below it);
    // empty for every entry.
    std::vector<std::string> Names;
    bool Json = false;
    bool Verbose = false;  // a header line, then the entries, then their totals
};
void List(Io& io, const ListOptions& options);
void Info(Io& io, const std::string& file);

struct ExtractOptions {
    std::string File;
    std::string Folder;  // "" for the current folder
    // Entry names, or patterns matched against the stored paths (* ? [...]), as --exclude
    // matches them; empty for every entry.
    std::vector<std::string> Names;
    std::vector<std::string> Excludes;  // --exclude PATTERN: entries (and folders) left out
    PasswordSource Password;
    bool Flat = false;     // each named file directly into Folder, without its stored folders
    bool Stdout = false;   // the one named file's bytes to Out
    bool KeepOld = false;  // -k: a file already at an entry's place is kept, with a warning
    bool Verbose = false;  // -v: each entry named on Out as it is written
    bool Quiet = false;
};
void Extract(Io& io, const ExtractOptions& options);

struct EditOptions {
    std::string File;
    PasswordSource Password;
    bool Quiet = false;
};
void Rename(Io& io, const EditOptions& options, const std::string& oldName,
            const std::string& newName);
void Remove(Io& io, const EditOptions& options, const std::vector<std::string>& names);

struct TestOptions {
    std::string File;
    std::string Against;  // "" when the entries are not compared with a folder
};
// Reads the whole book as the launcher would and lists every problem on Out; with Against,
// also every difference between the entries and the files there. A Failure counting them when
// there is any.
void Test(Io& io, const TestOptions& options);

}  // namespace qvcli
