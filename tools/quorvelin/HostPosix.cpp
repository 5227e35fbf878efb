// POSIX side of the CLI: the launcher image's name; command-line and terminal text are UTF-8,
// as the program's own text is.
#include <string>

#include "platform/Error.h"
#include "platform/Text.h"
#include "tools/quorvelin/Host.h"

namespace qvcli::host {

const char* const kLauncherFileName = "quorvelin-launcher";

std::string ToSystemText(const std::string& commandLineText) {
    // Passed on unchanged, whatever its bytes: a path that is not UTF-8 is still a path.
    return commandLineText;
}

std::string ToTerminalText(const std::string& systemText) {
    if (!platform::IsUtf8(systemText))
        platform::Raise(platform::err::kInvalidProcedureCall,
                        "Invalid procedure call: the text is not UTF-8");
    return systemText;
}

}  // namespace qvcli::host
