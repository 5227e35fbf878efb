// Changing this process's environment, which the programs it starts inherit.
#pragma once

#include <string>

namespace platform {

// Sets (or, with an empty value, removes) an environment variable of this process. Names and
// values are UTF-8. Error 5 for a name that is empty or holds "=".
void SetEnviron(const std::string& name, const std::string& value);

}  // namespace platform
