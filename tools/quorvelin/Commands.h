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

struct PackOptions {
    std::vector<std::string> Sources;
    std::string Output;
    std::string Launcher;  // "" to look for the target's launcher (FindLauncher)
    std::string Target;    // "linux", "windows", or "" for this program's own platform
    PasswordSource Password;
    bool AllowNoViewer = false;
    bool Quiet = false;
};
void Pack(Io& io, const PackOptions& options);

struct CreateOptions {
    std::string Output;
    std::vector<std::string> Sources;
    PasswordSource Password;
    bool Quiet = false;
};
void Create(Io& io, const CreateOptions& options);

void List(Io& io, const std::string& file, bool json);
void Info(Io& io, const std::string& file);

struct ExtractOptions {
    std::string File;
    std::string Folder;  // "" for the current folder
    std::vector<std::string> Names;
    bool PasswordStdin = false;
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
