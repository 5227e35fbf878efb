// Internal to platform/posix: the one translation of errno into run-time errors. Paths are the
// program's UTF-8 text and go to the OS unchanged.
//
// This folder must contain only generic POSIX code (Linux specifics behind feature tests).
#pragma once

#include <string>

#include <sys/stat.h>

#include "platform/Folder.h"  // FileIdentity

namespace platform::posix {

// Raises the RuntimeError for errno value e: the number mapped from e (fallback when e has no
// mapping of its own), its parts (platform/Error.h) and the text
// "<description>: <action> <subject>: <strerror> (errno N)".
[[noreturn]] void RaiseErrno(int e, int fallback, const std::string& action,
                             const std::string& subject = "");
// As RaiseErrno, with the number decided by the caller (the errno and its text are still kept).
[[noreturn]] void RaiseErrnoAs(int e, int number, const std::string& action,
                               const std::string& subject = "");

// A user's name from the password file, else "user id N" (no name service is asked: the
// launcher is a static program).
std::string UserName(uid_t uid);

// Which file a stat result describes: its device and inode.
inline FileIdentity IdentityOfStat(const struct stat& st) {
    FileIdentity id;
    id.Device = static_cast<uint64_t>(st.st_dev);
    id.Index = static_cast<uint64_t>(st.st_ino);
    id.Known = true;
    return id;
}

}  // namespace platform::posix
