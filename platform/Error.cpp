// Run-time errors: the one place that throws them.
#include "platform/Error.h"

namespace platform {

void Raise(int number, const std::string& text) {
    throw RuntimeError(number, text);
}

}  // namespace platform
