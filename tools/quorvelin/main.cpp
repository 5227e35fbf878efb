// quorvelin: the authoring side of packaged e-books (pack, create, list, extract, info, rename,
// remove). Arguments become the program's text (UTF-8) here, once.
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
    const std::vector<std::string> args = platform::ProgramArguments(argc, argv);
    qvcli::Io io{std::cin, std::cout, std::cerr};
    io.InteractiveInput = platform::IsTerminal(0);
    io.ProgressToErr = platform::IsTerminal(2);
    io.OutputToTerminal = platform::IsTerminal(1);
    const int code = qvcli::Run(args, io);
    std::cout.flush();
    return code;
}
