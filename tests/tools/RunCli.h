// The packer CLI run in-process, as the tests of its commands drive it.
#pragma once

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

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace qvtest
