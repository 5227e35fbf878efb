// POSIX: the execute bit of a program file the launcher has written.
//
// This file must contain only generic POSIX code.
#include <sys/stat.h>

#include <cerrno>

#include "platform/Error.h"
#include "platform/Process.h"
#include "platform/posix/Posix.h"

namespace platform {

void MakeExecutable(const std::string& path, uint32_t mode) {
    if (::chmod(path.c_str(), static_cast<mode_t>(mode & 07777)) != 0)
        posix::RaiseErrno(errno, err::kPathFileAccessError, "chmod", path);
}

}  // namespace platform
