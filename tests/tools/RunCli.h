// The packer CLI run in-process, as the tests of its commands drive it.
#pragma once

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/quorvelin/Cli.h"

namespace qvtest {

struct CliResult {
    int Code;
    std::string Out, Err;
};

// Runs the CLI with args (no program name) and input as its standard input.
inline CliResult RunCli(const std::vector<std::string>& args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    qvcli::Io io{in, out, err};
    const int code = qvcli::Run(args, io);
    return {code, out.str(), err.str()};
}

// As RunCli, standard output being a terminal (as the program finds it when it is).
inline CliResult RunCliOnTerminal(const std::vector<std::string>& args) {
    std::istringstream in;
    std::ostringstream out, err;
    qvcli::Io io{in, out, err};
    io.OutputToTerminal = true;
    const int code = qvcli::Run(args, io);
    return {code, out.str(), err.str()};
}

// The files below folder (UTF-8), relative, "/" between their parts: what an extraction wrote.
inline std::set<std::string> FilesBelow(const std::string& folder) {
    namespace fs = std::filesystem;
    std::set<std::string> files;
    if (!fs::exists(fs::u8path(folder))) return files;
    for (const auto& it : fs::recursive_directory_iterator(fs::u8path(folder))) {
        if (it.is_regular_file())
            files.insert(fs::relative(it.path(), fs::u8path(folder)).generic_u8string());
    }
    return files;
}

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace qvtest
