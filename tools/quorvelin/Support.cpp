// Scratch folders, files written beside their target, progress drawing and password input.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iostream>
#include <string>

#include "archive/BookText.h"
#include "book/LauncherFinder.h"
#include "book/PayloadLocation.h"
#include "platform/Console.h"
#include "platform/EndCleanup.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Owned.h"
#include "platform/Process.h"
#include "platform/ReaderFolder.h"
#include "platform/Text.h"
#include "tools/quorvelin/Internal.h"

namespace qvcli {

namespace {
std::atomic<int> uniqueCounter{0};

std::string UniqueSuffix() {
    return std::to_string(platform::ProcessId()) + "-" + std::to_string(++uniqueCounter);
}
}  // namespace

std::string Printable(const std::string& text, bool highBytesToo) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || (highBytesToo && c >= 0x80)) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string TerminalText(const std::string& systemText) {
    return systemText;
}

std::string Shown(const std::string& systemText) {
    // Bytes that are not UTF-8 have no form on the terminal: they are shown as their values too.
    return Printable(systemText, !platform::IsUtf8(systemText));
}

std::string ShownName(const std::string& entryName) {
    return Printable(archive::ShownStoredText(entryName));
}

Scratch::Scratch() {
    const std::string named = platform::TempFolder();
    // Empty on Windows when `temp` is not set: never the drive's root in its place.
    if (named.empty()) throw Failure("temp", "is not set: there is no folder for scratch files");
    const char* const cannot = "cannot make a scratch folder there: ";
    // Only in a folder that is the user's alone all the way up: nobody else can move it or put
    // a link in its place while it is used.
    std::string base;
    try {
        base = platform::ChooseReaderFolder(named).Path;
    } catch (const platform::RuntimeError& e) {
        throw Failure(named, cannot + platform::ReasonOf(e));
    }
    const platform::FolderOutcome opened = platform::Folder::Open(base, above_);
    if (!opened) throw Failure(base, cannot + opened.Reason);
    std::string reason;
    for (int attempt = 0; attempt < 100 && name_.empty(); ++attempt) {
        const std::string candidate = "quorvelin-" + UniqueSuffix();
        const platform::FolderOutcome made = above_.MakeNewChild(candidate, folder_);
        if (made) {
            name_ = candidate;
        } else {
            // A name taken is tried again; the last reason told.
            reason = made.System.Code != 0 ? made.System.Reason : made.Reason;
            if (made.Status != platform::FolderStatus::Exists) break;
        }
    }
    if (name_.empty()) throw Failure(base, cannot + reason);
    path_ = folder_.Path();
}

void Scratch::Guard(const clsFileArchive& archive, const std::string& notice) {
    platform::SetEndCleanupNotice(notice);
    // The working file is made in this folder (the archive is given its path): removed through
    // the folder held, as is the folder itself when it is empty.
    const std::string& working = archive.WorkingFilePath();
    const std::string inside = path_ + platform::kSepStr;
    const std::string leaf =
        working.compare(0, inside.size(), inside) == 0 ? working.substr(inside.size()) : "";
    platform::ArmEndCleanup(folder_, leaf, above_, name_);
    guarded_ = true;
}

Scratch::~Scratch() {
    if (guarded_) {
        platform::DisarmEndCleanup();
        platform::SetEndCleanupNotice("");
    }
    if (name_.empty()) return;
    const platform::FileIdentity made = folder_.Identity();
    folder_ = platform::Folder();  // let go: Windows removes nothing that is held
    above_.RemoveTree(name_, &made);
}

platform::Looked LookAt(const std::string& path) {
    try {
        return platform::Look(path);
    } catch (const platform::RuntimeError& e) {
        throw Failure(path, "cannot be looked at: " + platform::ReasonOf(e));
    }
}

void CheckTargetFile(const std::string& target) {
    const std::string problem = packing::OutputKindProblem(target);
    if (!problem.empty()) throw Failure(target, problem);
}

// ---- Launcher images ----

std::string LauncherFileName(const std::string& target) {
    try {
        return book::LauncherFileName(target);
    } catch (const book::Refusal& r) {
        throw Failure(r.Subject, r.what());
    }
}

namespace {
// The first place a program of ours is found (book/LauncherFinder.h); a Failure naming every
// place looked at otherwise, what it is (a launcher, an opener) and the option that names one.
std::string FindInstalled(const std::string& programFolder, const std::string& fileName,
                          const std::string& what, const std::string& option) {
    const book::LauncherSearch search = book::FindLauncher(programFolder, fileName);
    if (search.Found()) return search.Path;
    std::string looked;
    for (const std::string& place : search.Looked)
        looked += (looked.empty() ? "" : ", ") + Shown(place);
    throw Failure(fileName, what + " not found; looked for it at " + looked +
                                " (build or install it, or name one with " + option + ")");
}
}  // namespace

std::string FindLauncher(const std::string& programFolder, const std::string& fileName) {
    return FindInstalled(programFolder, fileName, "launcher", "--launcher");
}

std::string OpenerFileName(const std::string& platformName) {
    try {
        return book::OpenerFileName(platformName);
    } catch (const book::Refusal& r) {
        throw Failure(r.Subject, r.what());
    }
}

std::string FindOpener(const std::string& programFolder, const std::string& fileName) {
    return FindInstalled(programFolder, fileName, "opener", "--opener");
}

// ---- Finding the archive in a file ----

Located Locate(const std::string& path) {
    try {
        return book::Locate(path);
    } catch (const book::Refusal& r) {
        throw Failure(r.Subject, r.what());
    }
}

// ---- Progress ----

CliEvents::~CliEvents() {
    Finish();
}

void CliEvents::Expect(const std::string& name, int64_t bytes) {
    sizes_[name] = bytes;
    total_ += bytes;
}

void CliEvents::Error(int32_t Number, const std::string& Description) {
    if (number_ != 0) return;
    number_ = Number;
    description_ = Description.empty() ? "error " + std::to_string(Number) : Description;
}

void CliEvents::FileNameChange(const std::string& TheName) {
    done_ += current_;
    const auto it = sizes_.find(TheName);
    current_ = it == sizes_.end() ? 0 : it->second;
    name_ = TheName;
    lastPercent_ = -1;
    Draw(0.0);
}

void CliEvents::Kept(const std::string& Path) {
    if (quiet_) return;
    Finish();  // the line is said on its own, not over the bar
    io_.Err << "quorvelin: " << Printable(Shown(Path))
            << ": already exists; kept (--keep-old-files)\n";
}

void CliEvents::Progress(float Percent) {
    Draw(static_cast<double>(Percent));
}

void CliEvents::Draw(double fraction) {
    if (!draw_) return;
    const double done = static_cast<double>(done_) + fraction * static_cast<double>(current_);
    const double whole = total_ > 0 ? std::min(1.0, done / static_cast<double>(total_)) : fraction;
    const int percent = static_cast<int>(whole * 100.0);
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    constexpr int kBar = 30;
    const int filled = static_cast<int>(whole * kBar);
    std::string shown = ShownName(name_);
    if (shown.size() > 40) shown = "..." + shown.substr(shown.size() - 37);
    shown.resize(40, ' ');
    io_.Err << '\r' << shown << " [" << std::string(static_cast<size_t>(filled), '#')
            << std::string(static_cast<size_t>(kBar - filled), ' ') << "] " << percent << "%"
            << std::flush;
    drawn_ = true;
}

void CliEvents::Finish() {
    if (drawn_) io_.Err << '\r' << std::string(79, ' ') << '\r' << std::flush;
    drawn_ = false;
}

void CliEvents::Restart() {
    done_ = 0;
    current_ = 0;
    lastPercent_ = -1;
}

void CliEvents::ThrowIfFailed(const std::string& subject) const {
    if (number_ != 0) throw Failure(subject, description_);
}

// ---- Passwords ----

namespace {
std::string CheckedPassword(std::string text, const std::string& subject) {
    // A byte-order mark that an editor put at the start of the line is no part of the password.
    static const std::string kBom = "\xEF\xBB\xBF";
    if (text.compare(0, kBom.size(), kBom) == 0) text.erase(0, kBom.size());
    if (!platform::IsUtf8(text)) throw Failure(subject, "the password is not valid UTF-8 text");
    // Passwords are stored, and compared, in the book's code page.
    std::string password;
    if (!archive::BookFormOfTyped(text, password)) {
        throw Failure(subject,
                      "the password has characters outside the code page a book stores it in");
    }
    if (password.find('\0') != std::string::npos) {
        throw Failure(subject, "the password holds a zero byte, which cannot be stored");
    }
    return password;
}

void DropLineEnd(std::string& line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
}
}  // namespace

std::string PasswordFromStdin(Io& io) {
    // Bounded like the terminal's prompt: a line longer than any password is refused unread.
    std::string line;
    bool any = false;
    char c = 0;
    while (io.In.get(c)) {
        any = true;
        if (c == '\n') break;
        line += c;
        if (line.size() > platform::kLongestInputLine + 1) {
            throw Failure("standard input", "the password line is longer than " +
                                                std::to_string(platform::kLongestInputLine) +
                                                " bytes");
        }
    }
    if (!any) throw Failure("standard input", "no password line to read");
    DropLineEnd(line);
    if (line.size() > platform::kLongestInputLine) {
        throw Failure("standard input", "the password line is longer than " +
                                            std::to_string(platform::kLongestInputLine) + " bytes");
    }
    return CheckedPassword(line, "standard input");
}

std::string PasswordFromFile(const std::string& path) {
    std::string line;
    bool whole = true;
    try {
        // Read in order, not by position: a pipe, a FIFO or /dev/stdin is a password file too.
        // The longest line, its CR LF, and one byte more to see a longer one; the longest line
        // is the longest password a book keeps.
        static_assert(
            platform::kLongestInputLine == static_cast<size_t>(book::kLongestStoredPassword),
            "a password line is bounded where a book's stored password is");
        const size_t most = platform::kLongestInputLine + 2;
        const std::string bytes = platform::ReadLeadingLine(path, most);
        const size_t lf = bytes.find('\n');
        whole = lf != std::string::npos || bytes.size() <= most;
        line = bytes.substr(0, lf);
    } catch (const platform::RuntimeError& e) {
        // The path is the subject already: the system's text is kept only for rarer causes.
        if (e.Number() == platform::err::kFileNotFound ||
            e.Number() == platform::err::kPathNotFound) {
            throw Failure(path, "no such password file");
        }
        if (e.Number() == platform::err::kPermissionDenied) {
            throw Failure(path, "the password file may not be read (no permission)");
        }
        throw Failure(path, std::string("cannot read the password file: ") + e.what());
    }
    DropLineEnd(line);
    if (!whole || line.size() > platform::kLongestInputLine) {
        throw Failure(path, "the password line is longer than " +
                                std::to_string(platform::kLongestInputLine) + " bytes");
    }
    // The file holds terminal text like a typed password would be.
    return CheckedPassword(line, path);
}

std::string TypePassword(Io& io, const std::string& prompt, const std::string& subject) {
    io.Err << prompt << ": " << std::flush;
    std::string line;
    platform::LineResult got = platform::LineResult::End;
    try {
        got = platform::ReadLine(line, true);
    } catch (const platform::RuntimeError& e) {
        io.Err << "\n";
        throw Failure(subject, std::string("cannot read the password: ") + e.what());
    }
    io.Err << "\n";
    if (got == platform::LineResult::End) throw Failure(subject, "no password given");
    return CheckedPassword(line, subject);
}

std::string AskPassword(Io& io, const std::string& subject, const PasswordSource& source) {
    if (source.FromStdin && !io.InteractiveInput) return PasswordFromStdin(io);
    if (!source.File.empty()) return PasswordFromFile(source.File);
    if (!io.InteractiveInput) {
        throw Failure(subject,
                      "is protected by a password; give it with --password-stdin or "
                      "--password-file");
    }
    return TypePassword(io, "Password for " + Shown(subject), subject);
}

}  // namespace qvcli
