// Windows: whether a file may run is not a file mode, so there is nothing to set.
//
// This file must contain only Win32 code.
#include "platform/Process.h"

namespace platform {

void MakeExecutable(const std::string&, uint32_t) {}

}  // namespace platform
