// POSIX side of platform/Environment.h. Must contain only generic POSIX code.
#include "platform/Environment.h"

#include <cstdlib>

#include "platform/Error.h"

namespace platform {

void SetEnviron(const std::string& name, const std::string& value) {
    if (name.empty() || name.find('=') != std::string::npos)
        Raise(err::kInvalidProcedureCall, "Not a name for an environment variable: " + name);
    const int rc =
        value.empty() ? ::unsetenv(name.c_str()) : ::setenv(name.c_str(), value.c_str(), 1);
    if (rc != 0) Raise(err::kInvalidProcedureCall, "The environment could not be changed: " + name);
}

}  // namespace platform
