// Run-time errors: the one place that throws them.
#include "platform/Error.h"
#include "platform/detail/Os.h"

namespace platform {

// Program-side errors are raised here; the thrown error's SystemFailure keeps Code 0, which
// ReasonOf and ShownFailure read as the program's own.
void Raise(int number, const std::string& text) {
    throw RuntimeError(number, text);
}

// Joins only the parts that are present. Action "open", Subject "" and Reason "No such file or
// directory" give "open: No such file or directory"; with Action and Subject both empty, Reason
// stands alone.
std::string SystemFailure::Shown() const {
    std::string done = Action;
    if (!Subject.empty()) done += (done.empty() ? "" : " ") + Subject;
    return done.empty() ? Reason : done + ": " + Reason;
}

// Given 53, Action "open", Subject "a.txt", Reason "No such file or directory", codeName "errno"
// and Code 2, the text is "File not found: open a.txt: No such file or directory (errno 2)". The
// text is built before system is moved into the error.
void RaiseSystem(int number, SystemFailure system, const char* codeName) {
    const std::string text = std::string(detail::ErrorDescription(number)) + ": " + system.Shown() +
                             " (" + codeName + " " + std::to_string(system.Code) + ")";
    throw RuntimeError(number, text, std::move(system));
}

std::string ReasonOf(const std::exception& e) {
    const auto* runtime = dynamic_cast<const RuntimeError*>(&e);
    if (runtime && runtime->System().Code != 0) return runtime->System().Reason;
    return e.what();
}

std::string ShownFailure(const std::exception& e) {
    const auto* runtime = dynamic_cast<const RuntimeError*>(&e);
    if (runtime && runtime->System().Code != 0) return runtime->System().Shown();
    return e.what();
}

namespace detail {

// Numbers without a case of their own (6, 9, 11, 54, 55, 62) get the plain word "Error".
const char* ErrorDescription(int number) {
    switch (number) {
        case err::kInvalidProcedureCall:
            return "Invalid procedure call";
        case err::kOutOfMemory:
            return "Out of memory";
        case err::kBadFileNameOrNumber:
            return "Bad file name or number";
        case err::kFileNotFound:
            return "File not found";
        case err::kFileAlreadyExists:
            return "File already exists";
        case err::kDiskFull:
            return "Disk full";
        case err::kTooManyFiles:
            return "Too many files";
        case err::kPermissionDenied:
            return "Permission denied";
        case err::kPathFileAccessError:
            return "Path/File access error";
        case err::kPathNotFound:
            return "Path not found";
        case err::kDeviceIOError:
            return "Device I/O error";
        default:
            return "Error";
    }
}

}  // namespace detail

}  // namespace platform
