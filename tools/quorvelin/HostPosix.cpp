// POSIX side of the CLI: the terminal takes the program's UTF-8 as it is.
#include "tools/quorvelin/Host.h"

namespace qvcli::host {

void PrepareStreams() {}

}  // namespace qvcli::host
