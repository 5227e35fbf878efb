// POSIX side of the CLI: the launcher image's name and command-line text in UTF-8.
#include <string>

#include "platform/Text.h"
#include "tools/quorvelin/Host.h"

namespace qvcli::host {

const char* const kLauncherFileName = "quorvelin-launcher";

void PrepareStreams() {}

std::string ToSystemText(const std::string& commandLineText) {
    return platform::BookTextFromUtf8(commandLineText);
}

std::string ToTerminalText(const std::string& systemText) {
    return platform::Utf8FromBookText(systemText);
}

}  // namespace qvcli::host
