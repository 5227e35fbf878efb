// quorvelin: the authoring side of packaged e-books (pack, create, list, extract, info, rename,
// remove). Arguments are converted to the system's text here, once.
#include <iostream>
#include <string>
#include <vector>

#include "platform/Console.h"
#include "platform/Error.h"
#include "platform/Process.h"
#include "tools/quorvelin/Cli.h"
#include "tools/quorvelin/Host.h"

int main(int argc, char** argv) {
    qvcli::host::PrepareStreams();
    std::vector<std::string> args;
    for (const std::string& arg : platform::ProgramArguments(argc, argv)) {
        try {
            args.push_back(qvcli::host::ToSystemText(arg));
        } catch (const platform::RuntimeError&) {
            std::cerr << "quorvelin: " << arg
                      << ": has characters outside the Windows-1252 code page that names in a "
                         "book must use\n";
            return 1;
        }
    }
    qvcli::Io io{std::cin, std::cout, std::cerr};
    io.InteractiveInput = platform::IsTerminal(0);
    io.ProgressToErr = platform::IsTerminal(2);
    const int code = qvcli::Run(args, io);
    std::cout.flush();
    return code;
}
