// The Windows launcher's handler for an exception that nothing caught: end at once.
//
// The C++ runtime's own handler prints the exception's demangled type name on stderr, which a
// program of the GUI subsystem does not have; its demangler and the printf machinery behind it
// were about a tenth of the stub. Defining the handler here keeps them out of the link.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() {
    std::abort();
}
}  // namespace __gnu_cxx
