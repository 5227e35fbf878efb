// What goes when the process is asked to end from outside: the launcher's working file and, when
// the launcher made it, its scratch folder; a new file being written in a target's place; a file
// that extraction has not finished writing; a folder tree made for a while (the maker's tries).
// The normal ways out remove them through the objects that made them; this covers the ways that
// never reach them (POSIX: SIGINT, SIGTERM, SIGHUP; Windows: Ctrl+C, Ctrl+Break, the console
// being closed, logoff and shutdown).
//
// What to remove is taken in advance, so the handler does nothing but delete the files and
// remove the one folder (only when it is empty), then lets the process end as it would have.
// A file or folder given through an open folder is removed through that folder (POSIX: a
// duplicate of its descriptor, kept for the handler), never by walking its path again: swapping
// the folder's path for a link meanwhile changes nothing.
#pragma once

#include <string>

#include "platform/Folder.h"

namespace platform {

// Arms the handler with WorkingFile and Folder ("" = leave every folder alone), by their paths.
// A later call replaces them. A signal that the process ignored when it was first armed stays
// ignored.
void ArmEndCleanup(const std::string& WorkingFile, const std::string& Folder);
// The same through open folders: the file WorkingFile in In, then the folder FolderName in Above
// (only when it is empty); "" for either leaves it alone.
void ArmEndCleanup(const Folder& In, const std::string& WorkingFile, const Folder& Above,
                   const std::string& FolderName);
// A line (its end included) written on standard error when the armed cleanup runs, so a person
// who pressed Ctrl+C learns what was left; "" for none (the default). Kept until replaced.
void SetEndCleanupNotice(const std::string& Line);
// A new file being written beside its target (platform::FileBeside), removed by an end from
// outside along with what ArmEndCleanup named; "" for none. Arms the handler when given a name;
// "" leaves the rest as it is armed. By its path, or the file Name in the open folder In.
void SetEndCleanupNewFile(const std::string& Path);
void SetEndCleanupNewFile(const Folder& In, const std::string& Name);
// A file that extraction is writing and that is not whole yet (a new file under its own name,
// or the new copy that is to replace an existing file): Name in the open folder In, removed by an
// end from outside so that only whole files stay; "" when none is being written. Arms the
// handler when given a name.
void SetEndCleanupPartFile(const Folder& In, const std::string& Name);
// A folder Name in the open folder In, to be removed with everything in it (Folder::RemoveTree)
// while it is still the folder Id; "" for none. Kept until replaced: DisarmEndCleanup leaves it.
// Listing a folder is not safe in a signal handler, so on POSIX the handler hands the whole
// cleanup to a thread of its own while a tree is set; that thread then ends the process with the
// signal.
void SetEndCleanupTree(const Folder& In, const std::string& Name, const FileIdentity& Id);
// From now on an end from outside removes none of the files and folders above (the normal way out
// has done it); they are forgotten.
void DisarmEndCleanup();
// Runs the armed cleanup now, once, on the calling thread (also what the handler does); for a
// window system's end-of-session message. Afterwards the handler is disarmed.
void RunEndCleanup();

}  // namespace platform
