// POSIX side of the CLI: the launcher image's name; the terminal takes the program's UTF-8 as it
// is.
#include "tools/quorvelin/Host.h"

namespace qvcli::host {

const char* const kLauncherFileName = "quorvelin-launcher";

void PrepareStreams() {}

}  // namespace qvcli::host
