// The quorvelin packer CLI as a library: one call runs one command line, so the tests drive it
// in-process on every platform and main() is only the glue to the real streams.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace qvcli {

struct Io {
    std::istream& In;
    std::ostream& Out;
    std::ostream& Err;
    // Standard input is a terminal: a password may be asked there (without echo).
    bool InteractiveInput = false;
    // Standard error is a terminal: progress is drawn there.
    bool ProgressToErr = false;
    // Standard output is a terminal: no book or archive is written there (it is binary).
    bool OutputToTerminal = false;
};

// Runs one command line (the arguments after the program name, UTF-8).
// Returns the exit code: 0 success, 1 error (one message on Err), 2 usage error.
int Run(const std::vector<std::string>& args, Io& io);

}  // namespace qvcli
