// What goes when the process is asked to end from outside: the launcher's working file and, when
// the launcher made it, its scratch folder; a new file being written in a target's place; a file
// that extraction has not finished writing. The
// normal ways out remove them through the archive object; this covers the ways that never reach it
// (POSIX: SIGINT, SIGTERM, SIGHUP; Windows: Ctrl+C, Ctrl+Break, the console being closed, logoff
// and shutdown).
//
// The paths are taken in advance, so the handler does nothing but delete the one file and remove
// the one folder (only when it is empty), then lets the process end as it would have.
#pragma once

#include <string>

namespace platform {

// Arms the handler with WorkingFile and Folder ("" = leave every folder alone). A later call
// replaces the paths. A signal that the process ignored when it was first armed stays ignored.
void ArmEndCleanup(const std::string& WorkingFile, const std::string& Folder);
// A line (its end included) written on standard error when the armed cleanup runs, so a person
// who pressed Ctrl+C learns what was left; "" for none (the default). Kept until replaced.
void SetEndCleanupNotice(const std::string& Line);
// A new file being written beside its target (platform::FileBeside), removed by an end from
// outside along with what ArmEndCleanup named; "" for none. Arms the handler when given a path;
// "" leaves the rest as it is armed.
void SetEndCleanupNewFile(const std::string& Path);
// A file that extraction is writing and that is not whole yet (a new file under its own name,
// or the new copy that is to replace an existing file), removed by an end from outside so that
// only whole files stay; "" when none is being written. Arms the handler when given a path.
void SetEndCleanupPartFile(const std::string& Path);
// From now on an end from outside removes nothing (the normal way out has done it); the paths
// are forgotten.
void DisarmEndCleanup();
// Runs the armed cleanup now, once, on the calling thread (also what the handler does); for a
// window system's end-of-session message. Afterwards the handler is disarmed.
void RunEndCleanup();

}  // namespace platform
