// Windows side of the CLI: the launcher image's name; command-line text is the system's already.
#include <string>

#include "tools/quorvelin/Host.h"

namespace qvcli::host {

const char* const kLauncherFileName = "quorvelin-launcher.exe";

std::string ToSystemText(const std::string& commandLineText) {
    return commandLineText;
}
std::string ToTerminalText(const std::string& systemText) {
    return systemText;
}

}  // namespace qvcli::host
