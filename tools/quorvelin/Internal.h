// Shared pieces of the CLI's commands: failures with one message, the scratch folder, files
// written beside their target, progress from the archive's events, finding an archive in a file,
// and reading passwords. Planning and writing books is the packing library's (packing/).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/ArchiveFormat.h"
#include "archive/clsFileArchive.h"
#include "book/Locate.h"
#include "packing/Packing.h"
#include "platform/Folder.h"
#include "platform/FileSystem.h"
#include "platform/Owned.h"
#include "tools/quorvelin/Cli.h"
#include "tools/quorvelin/Commands.h"

namespace qvcli {

// A command that cannot go on: Subject (a path or a name, UTF-8) and the cause; Details
// are further lines, one per problem (every bad source at once).
class Failure : public std::runtime_error {
  public:
    Failure(std::string subject, const std::string& cause,
            std::vector<packing::Problem> details = {})
        : std::runtime_error(cause), Subject(std::move(subject)), Details(std::move(details)) {}
    std::string Subject;
    std::vector<packing::Problem> Details;
};

// Text for people on the terminal, from the program's text (UTF-8): control bytes and DEL are
// shown escaped ("\x1b"), so a name cannot move the cursor or erase what is shown; a text with
// no terminal form (bytes that are not UTF-8) shows its bytes above 0x7F escaped too. Never throws.
std::string Shown(const std::string& systemText);
// An entry name (stored form) for people: its UTF-8 form (archive::ShownStoredText), shown.
std::string ShownName(const std::string& entryName);
// The terminal form without escapes, for output that escapes in its own way (JSON); the text
// itself when it has no terminal form. Never throws.
std::string TerminalText(const std::string& systemText);
// Text with its control bytes and DEL (with highBytesToo also every byte above 0x7F) written as
// "\xNN": the one escaping of text shown to people.
std::string Printable(const std::string& text, bool highBytesToo = false);

// A folder of our own for one archive object's working file, made new in the folder a reader's
// files go to (platform::ChooseReaderFolder of the temp folder) and held open from its making to
// its removal, with everything in it, through the folder above it (platform::Folder::RemoveTree).
class Scratch {
  public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::string& Path() const { return path_; }
    // From now until the end of this object, an end from outside (Ctrl+C) removes archive's
    // working file and this folder, and writes notice (a line) on standard error.
    void Guard(const clsFileArchive& archive, const std::string& notice);

  private:
    platform::Folder above_;   // the folder it is made in
    platform::Folder folder_;  // the scratch folder itself
    std::string name_;         // its name in above_
    std::string path_;
    bool guarded_ = false;
};

// What is at path (platform::Look); a path that cannot be looked at is a Failure naming it
// with the system's reason.
platform::Looked LookAt(const std::string& path);

// Refuses a target nothing may be written at (packing::OutputKindProblem): a folder, a device,
// a FIFO or a socket.
void CheckTargetFile(const std::string& target);

// ---- Launcher images (book/LauncherFinder.h), with the CLI's failures ----

// An unknown target is a Failure.
std::string LauncherFileName(const std::string& target);
// The first place that is a file; a Failure naming every place looked at otherwise.
std::string FindLauncher(const std::string& programFolder, const std::string& fileName);

// The opener's file name for a book's platform (packing/Opener.h): "linux" gives
// "quorvelin-opener", "windows" "quorvelin-opener.exe", "" the one of this program's platform.
std::string OpenerFileName(const std::string& platformName);
// The opener is installed with the launchers and found the same way (LauncherPlaces).
std::string FindOpener(const std::string& programFolder, const std::string& fileName);

// Receives the archive's events: remembers the first error; draws progress on Err when asked.
class CliEvents : public ArchiveEvents {
  public:
    CliEvents(Io& io, bool draw) : io_(io), draw_(draw) {}
    ~CliEvents() override;
    // Bytes of each entry, for the bar of bytes done.
    void Expect(const std::string& name, int64_t bytes);

    void Error(int32_t Number, const std::string& Description) override;
    void Progress(float Percent) override;
    void FileNameChange(const std::string& TheName) override;
    // Each kept place is named on Err (--keep-old-files), unless quiet.
    void Kept(const std::string& Path) override;
    void SetQuiet(bool Quiet) { quiet_ = Quiet; }

    bool Failed() const { return number_ != 0; }
    int32_t Number() const { return number_; }
    const std::string& Description() const { return description_; }
    // Throws Failure(subject, description) when an error was reported.
    void ThrowIfFailed(const std::string& subject) const;
    void Finish();
    // A second pass over the same entries (saving after adding): the bar starts again.
    void Restart();

  private:
    void Draw(double fraction);

    Io& io_;
    bool draw_;
    int32_t number_ = 0;
    std::string description_;
    std::unordered_map<std::string, int64_t> sizes_;
    int64_t total_ = 0;
    int64_t done_ = 0;
    int64_t current_ = 0;
    std::string name_;
    int lastPercent_ = -1;
    bool drawn_ = false;
    bool quiet_ = false;
};

// ---- Finding the archive in a file ----

using book::ListedEntry;
using book::Located;
// book::Locate, its refusal raised as a Failure.
Located Locate(const std::string& path);

// The viewer entry the launcher starts (the last file entry whose name ends in the viewer's
// name); "" when none.
std::string ViewerOf(const Located& located);
// The platform a packaged book runs on: the kind of its launcher image. Unknown for a plain
// archive.
packing::ExecutableKind BookPlatform(const std::string& file, const Located& located);
// Where an entry lands below folder (UTF-8), its stored folders kept unless flat; "" when its
// name has no path form (extraction itself then says why).
std::string LandingPath(const std::string& folder, const std::string& storedName, bool flat);

// Reads a password line: from In (--password-stdin), a file, or the terminal. A leading
// byte-order mark is dropped; 0x00, text that is not UTF-8 and characters the book cannot hold
// are refused, naming the source.
std::string PasswordFromStdin(Io& io);
std::string PasswordFromFile(const std::string& path);
// Typed on the terminal without echo after prompt (on Err).
std::string TypePassword(Io& io, const std::string& prompt, const std::string& subject);
// The password of an existing book named subject: from the source's option (standard input is
// typed without echo when it is a terminal), else typed on the terminal; a Failure when there is
// no way to ask.
std::string AskPassword(Io& io, const std::string& subject, const PasswordSource& source);

}  // namespace qvcli
