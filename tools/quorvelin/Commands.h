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
    std::vector<std::string> Sources;
    std::vector<std::string> Excludes;  // --exclude PATTERN (packing::Options::Excludes)
    bool SkipSpecial = false;           // --skip-special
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
    bool Quiet = false;
};
void Pack(Io& io, const PackOptions& options);

struct CreateOptions {
    std::string Output;
    SourceOptions In;
    PasswordSource Password;
    bool Quiet = false;
};
void Create(Io& io, const CreateOptions& options);

// verbose: a header line, then the entries, then their totals.
void List(Io& io, const std::string& file, bool json, bool verbose);
void Info(Io& io, const std::string& file);

struct ExtractOptions {
    std::string File;
    std::string Folder;  // "" for the current folder
    std::vector<std::string> Names;
    bool PasswordStdin = false;
    std::string PasswordFile;  // "" when none
    bool Flat = false;         // each named file directly into Folder, without its stored folders
    bool Stdout = false;       // the one named file's bytes to Out
    bool Quiet = false;
};
void Extract(Io& io, const ExtractOptions& options);

struct EditOptions {
    std::string File;
    bool PasswordStdin = false;
    bool Quiet = false;
};
void Rename(Io& io, const EditOptions& options, const std::string& oldName,
            const std::string& newName);
void Remove(Io& io, const EditOptions& options, const std::vector<std::string>& names);

}  // namespace qvcli
