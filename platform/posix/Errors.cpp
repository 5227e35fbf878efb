// POSIX: errno to run-time error numbers, in one place. The raw errno and its text go with the
// error as parts, and into its text, so a failure can be diagnosed from the report alone.
//
// This file must contain only generic POSIX code.
#include <cerrno>
#include <cstring>

#include "platform/Error.h"
#include "platform/detail/Os.h"
#include "platform/posix/Posix.h"

namespace platform::posix {

namespace {

int NumberOf(int e, int fallback) {
    switch (e) {
        case ENOENT:
            return err::kFileNotFound;
        case ENOTDIR:
            return err::kPathNotFound;
        case EEXIST:
            return err::kFileAlreadyExists;
        case ENOTEMPTY:
            return err::kPathFileAccessError;
        case EACCES:
        case EROFS:
        case EISDIR:
        case ENXIO:
            return err::kPathFileAccessError;
        case EPERM:
        case EBUSY:
        case ETXTBSY:
        case ELOOP:
            return err::kPermissionDenied;
        case ENOSPC:
        case EFBIG:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return err::kDiskFull;
        case EMFILE:
        case ENFILE:
            return err::kTooManyFiles;
        case ENAMETOOLONG:
        case EINVAL:
            return fallback == err::kDeviceIOError ? fallback : err::kBadFileNameOrNumber;
        case ENOMEM:
            return err::kOutOfMemory;
        case EIO:
            return err::kDeviceIOError;
        default:
            return fallback;
    }
}

}  // namespace

void RaiseErrno(int e, int fallback, const std::string& action, const std::string& subject) {
    RaiseErrnoAs(e, NumberOf(e, fallback), action, subject);
}

void RaiseErrnoAs(int e, int number, const std::string& action, const std::string& subject) {
    RaiseSystem(number, SystemFailure{e, action, subject, std::strerror(e)}, "errno");
}

}  // namespace platform::posix
