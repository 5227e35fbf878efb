// pack, create, list, info, extract, rename, remove.
#include "tools/quorvelin/Commands.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/BookText.h"
#include "archive/SafeNames.h"
#include "archive/clsFileArchive.h"
#include "book/OpenedPage.h"
#include "book/PayloadLocation.h"
#include "packing/Packing.h"
#include "platform/EndCleanup.h"
#include "platform/Error.h"
#include "platform/Faults.h"
#include "platform/File.h"
#include "platform/FileBeside.h"
#include "platform/FileSystem.h"
#include "platform/Folder.h"
#include "platform/Owned.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "tools/quorvelin/Internal.h"
#include "tools/quorvelin/Open.h"

namespace qvcli {

namespace {

constexpr int64_t kMaxPosition = std::numeric_limits<int32_t>::max();

std::string PasswordSubject(const PasswordSource& source) {
    return source.FromStdin ? "standard input" : source.File;
}

// The password a new book or archive gets: "" when no option asks for one. From standard input
// on a terminal it is typed twice without echo; an empty password is refused.
std::string NewPassword(Io& io, const PasswordSource& source) {
    std::string password;
    if (source.FromStdin && io.InteractiveInput) {
        // A typing slip asks again; after three the author is told and nothing is written.
        constexpr int kTries = 3;
        for (int attempt = 1;; ++attempt) {
            password = TypePassword(io, "Password for the new book", "standard input");
            const std::string again = TypePassword(io, "The same password again", "standard input");
            if (again == password) break;
            if (attempt == kTries) {
                throw Failure("standard input",
                              "the two passwords differed " + std::to_string(kTries) + " times");
            }
            io.Err << "The two passwords differ; type them again.\n";
        }
    } else if (source.FromStdin) {
        password = PasswordFromStdin(io);
    } else if (!source.File.empty()) {
        password = PasswordFromFile(source.File);
    } else {
        return "";
    }
    if (password.empty()) {
        throw Failure(PasswordSubject(source),
                      "the password is empty; leave the password option out for a book "
                      "without a password");
    }
    return password;
}

// A name typed by the user (UTF-8) as an entry name, in the book's code page: "/" (and the
// platform separator) become "\". No entry name holds a "/", so this never changes which entry
// is meant. False when the code page lacks one of its characters.
bool TypedEntryName(const std::string& typed, std::string& name) {
    if (!archive::BookFormOfTyped(typed, name)) return false;
    std::replace(name.begin(), name.end(), platform::kSep, archive::kNameSep);
    std::replace(name.begin(), name.end(), '/', archive::kNameSep);
    return true;
}

// The entry a typed name means: the one whose stored name is exactly the name (a folder may be
// named without its final "\"); otherwise the one whose name matches without regard to case,
// when only one does. No match, or several that differ only in case: a Failure (naming them).
size_t FindListed(const std::vector<ListedEntry>& entries, const std::string& typed) {
    std::string name;
    if (!TypedEntryName(typed, name)) throw Failure(typed, "is not in the archive");
    const std::string asFolder =
        name.empty() || name.back() == archive::kNameSep ? name : name + archive::kNameSep;
    for (const std::string& wanted : {name, asFolder}) {
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].Name == wanted) return i;
        }
    }
    std::vector<size_t> candidates;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (platform::EqualNoCase(entries[i].Name, name) ||
            platform::EqualNoCase(entries[i].Name, asFolder)) {
            candidates.push_back(i);
        }
    }
    if (candidates.empty()) throw Failure(typed, "is not in the archive");
    if (candidates.size() > 1) {
        std::string names;
        for (size_t k = 0; k < candidates.size(); ++k) {
            if (k > 0) names += k + 1 == candidates.size() ? " and " : ", ";
            names += ShownName(entries[candidates[k]].Name);
        }
        throw Failure(typed,
                      "matches " + names + ", which differ only in case; give the exact name");
    }
    return candidates.front();
}

// Whether name lies below folder (a folder entry's name, ending in "\"), compared exactly, as
// the names are stored.
bool UnderFolder(const std::string& name, const std::string& folder) {
    return name.size() > folder.size() && name.compare(0, folder.size(), folder) == 0;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                    out += buffer;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

}  // namespace

namespace {

// An entry's name as list and -v show it: its folders separated as this system separates them
// ("book/index.html" on Linux, "book\\index.html" on Windows); the stored name is unchanged.
std::string ListedName(const std::string& storedName) {
    return archive::ToPlatformPath(archive::ShownStoredText(storedName));
}

// Each pattern that selected nothing, named in a warning on Err (the command still succeeds).
void WarnUnused(Io& io, const std::vector<std::string>& unused) {
    for (const std::string& pattern : unused) {
        io.Err << "quorvelin: warning: --exclude '" << Printable(Shown(pattern))
               << "' matched nothing (nothing was left out by it)\n";
    }
}

}  // namespace

// Where an entry lands below folder (UTF-8), its stored folders kept unless flat; "" when its
// name has no path form (extraction itself then says why).
std::string LandingPath(const std::string& folder, const std::string& storedName, bool flat) {
    std::string path = folder;
    const std::vector<std::string> parts = archive::NameComponents(storedName);
    for (size_t i = flat && !parts.empty() ? parts.size() - 1 : 0; i < parts.size(); ++i) {
        std::string part, why;
        if (archive::PathComponentFromStored(parts[i], part, why) !=
            archive::ComponentProblem::None) {
            return "";
        }
        if (path.empty() || path.back() != platform::kSep) path += platform::kSep;
        path += part;
    }
    return path;
}

std::string ViewerOf(const Located& located) {
    // The launcher keeps the last name it sees that ends in the viewer's name.
    std::string viewer;
    for (const ListedEntry& entry : located.Entries) {
        if (!entry.Folder && archive::IsViewerEntryName(entry.Name)) viewer = entry.Name;
    }
    return viewer;
}

// The platform a packaged book runs on: the kind of its launcher image. Unknown for a plain
// archive.
packing::ExecutableKind BookPlatform(const std::string& file, const Located& located) {
    if (!located.Packaged) return {};
    std::string head(static_cast<size_t>(std::min<int64_t>(located.PasswordPos - 1, 4096)), '\0');
    // A head that cannot be read is no answer: "neither ELF nor PE" would be a wrong one.
    try {
        const platform::OwnedFile in =
            platform::OwnedFile::Open(file, platform::OpenMode::Binary, platform::Access::Read);
        head.resize(platform::GetBytes(in.Num(), 1, head.data(), head.size()));
    } catch (const platform::RuntimeError& e) {
        throw Failure(file, "cannot be read: " + platform::ReasonOf(e));
    }
    return packing::ExecutableKindOf(head);
}

namespace {

// Loads the archive of a located file into a fresh object with the header password; read
// (when given) is the path it is read by, file the name messages use.
void Load(clsFileArchive& archive, CliEvents& events, const std::string& file,
          const Located& located, bool readOnly, const std::string& password,
          const std::string& read = "") {
    try {
        archive.LoadFile(read.empty() ? file : read, readOnly, located.StartPos,
                         located.Header.Passworded ? password : std::string());
    } catch (const platform::RuntimeError& e) {
        if (located.Header.Passworded && e.Number() == platform::err::kOverflow) {
            throw Failure(file, "wrong password");  // longer than any password the hash can take
        }
        throw Failure(file, e.what());
    }
    if (events.Failed() && (events.Number() == archive::code::kInvalidPassword ||
                            events.Number() == archive::code::kPassworded)) {
        throw Failure(file, "wrong password");
    }
    events.ThrowIfFailed(file);
    if (!archive.FileOpened()) throw Failure(file, "cannot be opened");
}

// The entries were chosen by their index in the located table: the loaded one must be the same.
void CheckSameTable(const clsFileArchive& archive, const std::string& file,
                    const Located& located) {
    bool same = archive.FileCount() == static_cast<int32_t>(located.Entries.size());
    for (size_t i = 0; same && i < located.Entries.size(); ++i) {
        same = archive.FileNames(static_cast<int32_t>(i)) == located.Entries[i].Name;
    }
    if (!same) throw Failure(file, "changed while it was being read");
}

std::string HeaderPassword(Io& io, const std::string& file, const Located& located,
                           const PasswordSource& source) {
    return located.Header.Passworded ? AskPassword(io, file, source) : std::string();
}

void Expect(CliEvents& events, const Located& located) {
    for (const ListedEntry& entry : located.Entries) events.Expect(entry.Name, entry.Size);
}

// The archive an edit replaces, fixed once when it is first opened: the file its name led to
// then (the path found through the open file, not by resolving the name again), its folder held
// open, and a path that reads it through that folder. Whatever the name, a link in it or the
// folder's path lead to later, only this file is read, and only it is replaced.
class EditedFile {
  public:
    explicit EditedFile(const std::string& file) : file_(file) {
        std::string real;
        try {
            const platform::OwnedFile held =
                platform::OwnedFile::Open(file, platform::OpenMode::Binary, platform::Access::Read);
            id_ = platform::IdentityOf(held.Num());
            Mode = platform::FileMode(held.Num());
            Owner = platform::OwnerOf(held.Num());
            real = platform::FinalPathOf(held.Num());
        } catch (const platform::RuntimeError& e) {
            throw Failure(file, e.what());
        }
        const size_t cut = real.rfind(platform::kSep);
        if (cut == std::string::npos || cut + 1 == real.size()) {
            throw Failure(file, "is not a file in a folder (" + Shown(real) + ")");
        }
        std::string folder = real.substr(0, cut);
        if (folder.empty() || folder.back() == ':') folder += platform::kSep;  // a root
        name_ = real.substr(cut + 1);
        const platform::FolderOutcome opened = platform::Folder::Open(folder, folder_);
        if (!opened) throw Failure(file, "its folder cannot be opened: " + opened.Reason);
        if (!Here()) throw Failure(file, "changed while it was being opened; nothing was changed");
        read_ = folder_.PathThrough(name_);
    }

    // The path that reads the file (through its open folder).
    const std::string& ReadPath() const { return read_; }
    const platform::Folder& Folder() const { return folder_; }
    const std::string& Name() const { return name_; }
    // Failure unless the name given and the name in the folder both still lead to this file.
    void CheckUnchanged() const {
        if (!Here()) {
            throw Failure(folder_.Path() + platform::kSepStr + name_,
                          "was replaced by another file while it was edited; nothing was changed");
        }
        if (platform::IdentityOfPath(file_) != id_) {
            throw Failure(file_,
                          "now leads to another file than the one loaded (a link in it changed "
                          "while it was edited); nothing was changed: only the file loaded is "
                          "ever replaced");
        }
    }

    uint32_t Mode = 0;
    platform::FileOwner Owner;

  private:
    bool Here() const {
        platform::ChildInfo info;
        return folder_.StatChild(name_, info) && info.Kind == platform::ChildKind::File &&
               info.Id == id_;
    }

    std::string file_;
    platform::FileIdentity id_;
    platform::Folder folder_;
    std::string name_, read_;
};

// Locate for an archive being edited: read through its open folder, named as the user named it.
Located LocateEdited(const EditedFile& edited, const std::string& file) {
    try {
        return Locate(edited.ReadPath());
    } catch (Failure& failure) {
        if (failure.Subject == edited.ReadPath()) failure.Subject = file;
        throw;
    }
}

// Loads a plain archive for editing, lets edit change it, saves it beside and puts it in place.
template <class Edit>
void EditPlain(Io& io, const EditOptions& options, const EditedFile& edited, const Located& located,
               Edit&& edit) {
    if (located.Packaged) {
        throw Failure(options.File,
                      "is a packaged e-book; rename and remove change plain "
                      "archives (pack the book again instead)");
    }
    const std::string password = HeaderPassword(io, options.File, located, options.Password);
    Scratch scratch;
    CliEvents events(io, io.ProgressToErr && !options.Quiet);
    Expect(events, located);
    clsFileArchive archive(scratch.Path());
    scratch.Guard(archive,
                  "\nquorvelin: interrupted; " + Shown(options.File) + " was left as it was\n");
    archive.SetEvents(&events);
    Load(archive, events, options.File, located, false, password, edited.ReadPath());
    CheckSameTable(archive, options.File, located);
    edit(archive);
    platform::faults::Reached(platform::faults::Moment::EditLoaded);
    edited.CheckUnchanged();

    // The new file takes the old one's place in its folder, with its mode, owner and group: root
    // editing a user's archive must not take it from them. When the owner cannot be given,
    // nothing is written.
    const std::string shownTarget = edited.Folder().Path() + platform::kSepStr + edited.Name();
    std::unique_ptr<platform::FileBeside> temp;
    try {
        temp = std::make_unique<platform::FileBeside>(edited.Folder(), edited.Name());
    } catch (const platform::RuntimeError& e) {
        throw Failure(shownTarget, std::string("cannot make a new file beside it: ") + e.what());
    }
    const platform::FolderOutcome owned = platform::GiveOwner(temp->Num(), edited.Owner);
    if (!owned) {
        throw Failure(options.File,
                      "belongs to user " + std::to_string(edited.Owner.User) + ", group " +
                          std::to_string(edited.Owner.Group) +
                          ", and the new file could not be given that owner and group (" +
                          owned.Reason +
                          "); it was left as it was: edit it as its owner (or as root)");
    }
    events.Restart();
    try {
        archive.SaveToFileNum(temp->Num(), 1);
        events.ThrowIfFailed(options.File);
        platform::SetFileMode(temp->Num(), edited.Mode);
    } catch (const platform::RuntimeError& e) {
        throw Failure(options.File, e.what());
    }
    events.Finish();
    edited.CheckUnchanged();
    try {
        temp->Commit();
    } catch (const platform::RuntimeError& e) {
        throw Failure(shownTarget, e.what());
    }
    platform::SetEndCleanupNotice("");  // changed now: the notice would be wrong
}

}  // namespace

namespace {

// While the sources are read and the book written, an end from outside (Ctrl+C) says what it
// left; the writer arms the removal of its temporary file. Disarmed on every way out.
class InterruptNotice {
  public:
    explicit InterruptNotice(const std::string& output) {
        platform::SetEndCleanupNotice("\nquorvelin: interrupted; nothing was written, " +
                                      Printable(Shown(output)) + " is as it was\n");
        platform::ArmEndCleanup("", "");
    }
    ~InterruptNotice() {
        platform::DisarmEndCleanup();
        platform::SetEndCleanupNotice("");
    }
    InterruptNotice(const InterruptNotice&) = delete;
    InterruptNotice& operator=(const InterruptNotice&) = delete;
};

// The ways out of two names that would land on one file; stored: the stored name of the one
// named ("\" between its parts).
std::string ClashWayOut(const std::string& stored) {
    const std::string shown = archive::ShownStoredText(stored);
    std::string pattern = shown;
    std::replace(pattern.begin(), pattern.end(), archive::kNameSep, '/');
    if (!pattern.empty() && pattern.back() == '/') pattern.pop_back();
    if (shown.find(archive::kNameSep) == std::string::npos ||
        shown.find(archive::kNameSep) + 1 == shown.size()) {
        // Two sources of their own: one may be stored under another name.
        return "; give one of them as SOURCE=NAME to store it under another name";
    }
    return "; --exclude '" + pattern +
           "' leaves this one out (or add it as a source of its own under another name, "
           "SOURCE=NAME)";
}

// A SOURCE or SOURCE=NAME argument's path and the name it is stored under ("" for its own).
void SplitSource(const std::string& argument, std::string& path, std::string& storedAs) {
    try {
        packing::SplitSourceArgument(argument, path, storedAs);
    } catch (const platform::RuntimeError& e) {
        throw Failure(argument,
                      "cannot tell whether it means SOURCE=NAME: " + platform::ShownFailure(e));
    }
}

// The plan of the sources; every problem at once as one Failure. Warnings go to Err unless
// quiet.
packing::Plan PlanOrFail(Io& io, const SourceOptions& in) {
    packing::Options options;
    for (const std::string& argument : in.Sources) {
        std::string path, storedAs;
        SplitSource(argument, path, storedAs);
        options.Sources.push_back(path);
        options.StoredAs.push_back(storedAs);
    }
    options.Excludes = in.Excludes;
    options.ExcludesNoCase = in.ExcludesNoCase;
    options.SkipSpecial = in.SkipSpecial;
    packing::Plan plan = packing::PlanSources(options);
    if (!in.Quiet) {
        for (const packing::Problem& warning : plan.Warnings) {
            io.Err << "quorvelin: " << Printable(Shown(warning.Path) + ": " + warning.Reason)
                   << "\n";
        }
        WarnUnused(io, plan.UnusedExcludes);
    }
    for (packing::Problem& problem : plan.Problems) {
        if (problem.Special) problem.Reason += "; pass --skip-special to leave it out";
        if (!problem.ClashOf.empty()) problem.Reason += ClashWayOut(problem.ClashOf);
    }
    if (plan.Problems.size() == 1) {
        throw Failure(plan.Problems[0].Path, plan.Problems[0].Reason);
    }
    if (!plan.Ok()) {
        const size_t n = plan.Problems.size();
        throw Failure(
            "sources",
            std::to_string(n) + (n == 1 ? " problem" : " problems") + ", nothing was written:",
            plan.Problems);
    }
    return plan;
}

// The output name that stands for standard output.
constexpr const char* kStandardOutput = "-";

// A book or archive is binary: it is never written to a terminal (as tar refuses to).
void RefuseTerminalOutput(const Io& io, const std::string& output) {
    if (output == kStandardOutput && io.OutputToTerminal) {
        throw Failure("standard output",
                      "is a terminal, and a book is binary: redirect it to a file or a pipe "
                      "(-o - > FILE), or name the file with -o FILE");
    }
}

void RefuseOutput(const std::string& output, const packing::Plan& plan,
                  const std::vector<std::string>& inputs) {
    if (output == kStandardOutput) return;  // nothing of the author's is replaced there
    const std::vector<packing::Problem> problems = packing::OutputProblems(output, plan, inputs);
    if (problems.size() == 1) throw Failure(problems[0].Path, problems[0].Reason);
    if (!problems.empty()) throw Failure(output, "cannot be the output:", problems);
}

// Progress, and with -v each entry's name as it is written (to names).
class NamingEvents : public CliEvents {
  public:
    NamingEvents(Io& io, bool draw, std::ostream* names) : CliEvents(io, draw), names_(names) {}
    void FileNameChange(const std::string& TheName) override {
        if (names_) *names_ << Printable(ListedName(TheName)) << "\n";
        CliEvents::FileNameChange(TheName);
    }

  private:
    std::ostream* names_;
};

// Writes the plan; to standard output ("-"), the whole book is made in a scratch folder first
// (its header is completed last), then copied out.
packing::Written Write(Io& io, const packing::Plan& plan, packing::WriteOptions options,
                       const SourceOptions& in) {
    // What -v names goes where the summary goes: standard error when the book is on standard
    // output.
    std::ostream& names = options.Output == kStandardOutput ? io.Err : io.Out;
    if (in.Verbose) {
        for (const std::string& path : plan.LeftOut)
            names << "left out: " << Printable(Shown(path)) << "\n";
    }
    // The bar would break the lines of names: one or the other.
    const bool draw = io.ProgressToErr && !in.Quiet && !in.Verbose;
    std::unique_ptr<Scratch> scratch;
    if (options.Output == kStandardOutput) {
        scratch = std::make_unique<Scratch>();
        options.Output = scratch->Path() + platform::kSepStr + "book";
    }
    packing::Written written;
    {
        NamingEvents events(io, draw, in.Verbose ? &names : nullptr);
        if (draw) {  // the bar's sizes; nothing to keep when nothing is drawn
            for (const packing::Entry& entry : plan.Entries) events.Expect(entry.Name, entry.Size);
        }
        try {
            written = packing::WriteBook(plan, options, &events, nullptr);
            events.Finish();
        } catch (const packing::WriteError& e) {
            throw Failure(scratch && e.Path == options.Output ? "standard output" : e.Path,
                          e.what());
        }
    }
    if (!scratch) return written;
    try {
        const platform::OwnedFile book = platform::OwnedFile::Open(
            options.Output, platform::OpenMode::Binary, platform::Access::Read);
        std::vector<char> piece(static_cast<size_t>(archive::kChunkSize) * 8);
        for (int64_t done = 0; done < written.Bytes;) {
            const size_t got = platform::GetBytes(book.Num(), done + 1, piece.data(), piece.size());
            if (got == 0) break;
            io.Out.write(piece.data(), static_cast<std::streamsize>(got));
            done += static_cast<int64_t>(got);
        }
    } catch (const platform::RuntimeError& e) {
        throw Failure("standard output", e.what());
    }
    io.Out.flush();
    if (!io.Out) throw Failure("standard output", "cannot be written");
    return written;
}

void Summary(Io& io, const std::string& output, const packing::Written& written,
             const packing::Plan& plan) {
    // Standard output holds the book itself then: the line goes to standard error.
    const bool toStdout = output == kStandardOutput;
    std::ostream& out = toStdout ? io.Err : io.Out;
    out << "Wrote " << (toStdout ? "standard output" : Shown(output)) << ": " << written.Entries
        << (written.Entries == 1 ? " entry, " : " entries, ") << written.Bytes << " bytes";
    if (!plan.LeftOut.empty()) out << "; " << plan.LeftOut.size() << " left out";
    out << "\n";
}

}  // namespace

void Pack(Io& io, const PackOptions& given) {
    RefuseTerminalOutput(io, given.Output);
    const std::string launcher =
        given.Launcher.empty()
            ? FindLauncher(platform::ExecutableFolder(), LauncherFileName(given.Target))
            : given.Launcher;
    PackOptions options = given;
    if (options.Output.empty() && !options.In.Sources.empty()) {
        // Named after the name the first source is stored under, never the SOURCE=NAME text.
        std::string path, storedAs;
        SplitSource(options.In.Sources.front(), path, storedAs);
        options.Output = packing::DefaultOutput(
            path, storedAs, packing::ExecutableKindOfFile(launcher).Platform() == "windows");
    }
    const InterruptNotice notice(options.Output);
    if (options.Output != kStandardOutput) CheckTargetFile(options.Output);
    packing::Plan plan = PlanOrFail(io, options.In);
    const std::string opener = AddOpenerOrFail(plan, options, launcher);
    RefuseOutput(options.Output, plan, {launcher, opener, options.Password.File});

    const packing::ExecutableKind bookKind = packing::ExecutableKindOfFile(launcher);
    const packing::Entry* viewer = packing::ViewerEntry(plan);
    if (!viewer && !options.AllowNoViewer) {
        throw Failure(
            options.Output,
            "no entry is the viewer (a name ending in \"Folivue.exe\", exact case), so "
            "the book would start nothing; add it, pass --open PAGE to open one of the book's "
            "pages with the reader's default program, or pass --allow-no-viewer");
    }
    if (viewer && !options.AllowForeignViewer) {
        const std::string problem =
            packing::ViewerFitProblem(packing::ExecutableKindOfFile(viewer->Source), bookKind);
        if (!problem.empty()) {
            throw Failure(viewer->Source,
                          problem + " (pass --allow-foreign-viewer to pack it anyway)");
        }
    }

    packing::WriteOptions write;
    write.Output = options.Output;
    write.Launcher = launcher;
    write.StoredPassword = NewPassword(io, options.Password);
    {
        const std::string problem = packing::StoredPasswordProblem(write.StoredPassword);
        if (!problem.empty()) throw Failure(PasswordSubject(options.Password), problem);
    }
    try {
        packing::BookLength(plan, write);
    } catch (const packing::WriteError& e) {
        throw Failure(e.Path, e.what());
    }
    if (options.Output != kStandardOutput && !options.In.Quiet) {
        const std::string problem = packing::BookNameProblem(options.Output, bookKind);
        if (!problem.empty()) {
            io.Err << "quorvelin: " << Printable(Shown(options.Output) + ": warning: " + problem)
                   << "\n";
        }
    }
    const packing::Written written = Write(io, plan, write, options.In);
    if (!options.In.Quiet) Summary(io, options.Output, written, plan);
}

void Create(Io& io, const CreateOptions& options) {
    RefuseTerminalOutput(io, options.Output);
    const InterruptNotice notice(options.Output);
    if (options.Output != kStandardOutput) CheckTargetFile(options.Output);
    const packing::Plan plan = PlanOrFail(io, options.In);
    RefuseOutput(options.Output, plan, {options.Password.File});
    packing::WriteOptions write;
    write.Output = options.Output;
    write.HeaderPassword = NewPassword(io, options.Password);
    const std::string problem = packing::HeaderPasswordProblem(write.HeaderPassword);
    if (!problem.empty()) throw Failure(PasswordSubject(options.Password), problem);
    try {
        packing::BookLength(plan, write);
    } catch (const packing::WriteError& e) {
        throw Failure(e.Path, e.what());
    }
    const packing::Written written = Write(io, plan, write, options.In);
    if (!options.In.Quiet) Summary(io, options.Output, written, plan);
}

void Info(Io& io, const std::string& file) {
    const Located located = Locate(file);
    const std::string viewer = ViewerOf(located);
    io.Out << "File: " << Shown(file) << "\n";
    io.Out << "Type: " << (located.Packaged ? "packaged e-book" : "plain archive") << "\n";
    if (located.Packaged) {
        const packing::ExecutableKind kind = BookPlatform(file, located);
        io.Out << "Platform: "
               << (kind.Platform().empty() ? "unknown (the launcher image is neither ELF nor PE)"
                                           : kind.Platform() + " (" + kind.Architecture + ")")
               << "\n";
        io.Out << "Payload position: " << located.PasswordPos << "\n";
        io.Out << "Stored password: " << (located.StoredPassword.empty() ? "no" : "yes") << "\n";
        io.Out << "Signed: " << (located.Signed ? "yes" : "no") << "\n";
    }
    io.Out << "Archive position: " << located.StartPos << "\n";
    io.Out << "Header password: " << (located.Header.Passworded ? "yes" : "no") << "\n";
    io.Out << "Entries: " << located.Entries.size() << "\n";
    io.Out << "Data bytes: " << located.DataBytes << "\n";
    io.Out << "Viewer: " << (viewer.empty() ? "none" : ShownName(viewer)) << "\n";
    const std::string page = book::OpenedPage(file, located, viewer);
    if (!page.empty()) {
        io.Out << "Opens: " << ShownName(page) << ", with the reader's default program\n";
    }
}

namespace {

// Whether a typed name is a pattern: it holds a wildcard character and no entry has exactly
// that name (a stored name may hold "[").
bool IsPattern(const std::vector<ListedEntry>& entries, const std::string& typed) {
    if (typed.find_first_of("*?[") == std::string::npos) return false;
    std::string name;
    if (!TypedEntryName(typed, name)) return true;
    for (const ListedEntry& entry : entries) {
        if (entry.Name == name || entry.Name == name + archive::kNameSep) return false;
    }
    return true;
}

// Whether pattern selects the entry (packing::PatternSelects on its stored path in UTF-8), as
// pack's --exclude selects the paths it packs: letters as the file system's names compare.
bool PathMatches(const std::string& pattern, const std::string& storedName) {
    return packing::PatternSelects(pattern, archive::ShownStoredText(storedName),
                                   platform::FileNameCase());
}

// The entries a list of typed names (or patterns) means, in table order, less those the
// excludes leave out: each name's entry, and for a folder everything below it; withFolders
// adds the folder entries above each (extraction makes a folder from its entry). Each entry
// once. No names: every entry. unusedExcludes (when given) receives the exclusions that
// selected nothing.
std::vector<size_t> Chosen(const std::vector<ListedEntry>& entries,
                           const std::vector<std::string>& typed,
                           const std::vector<std::string>& excludes, bool withFolders,
                           std::vector<std::string>* unusedExcludes = nullptr) {
    std::vector<bool> take(entries.size(), typed.empty());
    auto choose = [&](size_t index) {
        take[index] = true;
        for (size_t i = 0; i < entries.size(); ++i) {
            if ((withFolders && entries[i].Folder &&
                 UnderFolder(entries[index].Name, entries[i].Name)) ||
                (entries[index].Folder && UnderFolder(entries[i].Name, entries[index].Name))) {
                take[i] = true;
            }
        }
    };
    for (const std::string& name : typed) {
        if (!IsPattern(entries, name)) {
            choose(FindListed(entries, name));
            continue;
        }
        bool any = false;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (PathMatches(name, entries[i].Name)) {
                choose(i);
                any = true;
            }
        }
        if (!any) throw Failure(name, "is not in the archive (no entry matches it)");
    }
    packing::PathPatterns leaveOut;
    for (const std::string& p : excludes) leaveOut.Add(p, platform::FileNameCase());
    std::vector<size_t> chosen;
    for (size_t i = 0; i < entries.size(); ++i) {
        const bool left = leaveOut.Select(archive::ShownStoredText(entries[i].Name));
        if (take[i] && !left) chosen.push_back(i);
    }
    if (unusedExcludes) *unusedExcludes = leaveOut.Unused();
    return chosen;
}

// The entry's bytes to Out, read in pieces straight from the book.
void CopyToOut(Io& io, const std::string& file, const ListedEntry& entry) {
    try {
        const platform::OwnedFile in =
            platform::OwnedFile::Open(file, platform::OpenMode::Binary, platform::Access::Read);
        constexpr int64_t kPiece = int64_t{archive::kChunkSize} * 8;
        std::vector<char> piece(static_cast<size_t>(kPiece));
        for (int64_t done = 0; done < entry.Size;) {
            const size_t want = static_cast<size_t>(std::min<int64_t>(entry.Size - done, kPiece));
            if (platform::GetBytes(in.Num(), entry.DataAt + done, piece.data(), want) != want) {
                throw Failure(file, "ends inside " + ShownName(entry.Name) + "; it is damaged");
            }
            io.Out.write(piece.data(), static_cast<std::streamsize>(want));
            done += static_cast<int64_t>(want);
        }
    } catch (const platform::RuntimeError& e) {
        throw Failure(file, std::string("cannot be read: ") + e.what());
    }
    io.Out.flush();
    if (!io.Out) throw Failure("standard output", "cannot be written");
}

}  // namespace

// With --flat, two chosen entries that would land on one file are refused before anything is
// written.
void RefuseFlatCollisions(const Located& located, const std::vector<size_t>& chosen) {
    std::map<std::string, size_t> landing;
    for (const size_t i : chosen) {
        if (located.Entries[i].Folder) continue;
        const std::string key =
            packing::CollisionKey(archive::LastNameComponent(located.Entries[i].Name));
        const auto [it, fresh] = landing.emplace(key, i);
        if (!fresh) {
            throw Failure(archive::ShownStoredText(located.Entries[i].Name),
                          "would land on the same file as " +
                              ShownName(located.Entries[it->second].Name) +
                              " with --flat; extract them one at a time, or without --flat");
        }
    }
}

// The password that opens a located file for reading, asked when it has one (stored for its
// launcher, or hashed into its header) and checked against both; "" when it has none.
std::string PasswordToRead(Io& io, const std::string& file, const Located& located,
                           const PasswordSource& source) {
    if (!(located.Packaged && !located.StoredPassword.empty()) && !located.Header.Passworded)
        return "";
    const std::string password = AskPassword(io, file, source);
    if (located.Packaged && !located.StoredPassword.empty() && password != located.StoredPassword)
        throw Failure(file, "wrong password");
    if (located.Header.Passworded) {
        bool right = false;
        platform::ResumeNext(
            [&] { right = archive::HashPassword(password) == located.Header.PasswordHash; });
        if (!right) throw Failure(file, "wrong password");
    }
    return password;
}

// The folder to extract into (the current one when none is named), made when missing with
// every missing folder above it (as mkdir -p makes them).
std::string ExtractionFolder(const std::string& named) {
    const std::string folder =
        named.empty() ? platform::CurDir() : platform::WithOwnSeparators(named);
    const platform::Looked there = LookAt(folder);
    if (there.Found) {
        if (!(there.Attributes & platform::attr::kDirectory))
            throw Failure(folder, "is not a folder");
        return folder;
    }
    // Each folder from the first missing one down, made in turn.
    for (size_t at = folder.find(platform::kSep, 1);; at = folder.find(platform::kSep, at + 1)) {
        const std::string part = folder.substr(0, at);
        if (!part.empty() && part.back() != ':' && part.back() != platform::kSep) {
            const platform::Looked looked = LookAt(part);
            if (!looked.Found) {
                try {
                    platform::MakeDir(part);
                } catch (const platform::RuntimeError& e) {
                    throw Failure(
                        part, "no such folder, and it cannot be made: " + platform::ReasonOf(e));
                }
            } else if (!(looked.Attributes & platform::attr::kDirectory)) {
                throw Failure(part, "is not a folder, so " + folder + " cannot be made");
            }
        }
        if (at == std::string::npos) break;
    }
    return folder;
}

void List(Io& io, const ListOptions& options) {
    const Located located = Locate(options.File);
    const packing::ExecutableKind kind = BookPlatform(options.File, located);
    const std::vector<size_t> chosen = Chosen(located.Entries, options.Names, {}, false);
    if (options.Json) {
        auto orNull = [](const std::string& text) {
            return text.empty() ? std::string("null") : JsonString(text);
        };
        io.Out << "{\"type\": \"" << (located.Packaged ? "book" : "archive")
               << "\", \"platform\": " << orNull(kind.Platform())
               << ", \"architecture\": " << orNull(kind.Architecture) << ", \"opens\": "
               << orNull(archive::ShownStoredText(
                      book::OpenedPage(options.File, located, ViewerOf(located))))
               << ", \"entries\": [";
        for (size_t k = 0; k < chosen.size(); ++k) {
            const ListedEntry& e = located.Entries[chosen[k]];
            io.Out << (k == 0 ? "\n  " : ",\n  ")
                   << "{\"name\": " << JsonString(archive::ShownStoredText(e.Name))
                   << ", \"shown\": " << JsonString(ListedName(e.Name)) << ", \"size\": " << e.Size
                   << ", \"kind\": " << static_cast<int>(e.Kind) << "}";
        }
        io.Out << (chosen.empty() ? "]}\n" : "\n]}\n");
        return;
    }
    if (options.Verbose)
        io.Out << std::setw(12) << "Size"
               << "  Kind  Name\n";
    size_t folders = 0;
    int64_t bytes = 0;
    for (const size_t i : chosen) {
        const ListedEntry& e = located.Entries[i];
        if (e.Folder) ++folders;
        bytes += e.Size;
        io.Out << std::setw(12) << e.Size << "  " << (options.Verbose ? "   " : "")
               << static_cast<int>(e.Kind) << "  " << Printable(ListedName(e.Name)) << "\n";
    }
    if (options.Verbose) {
        const size_t files = chosen.size() - folders;
        io.Out << std::setw(12) << bytes << "  " << chosen.size()
               << (chosen.size() == 1 ? " entry" : " entries") << " (" << files
               << (files == 1 ? " file, " : " files, ") << folders
               << (folders == 1 ? " folder)" : " folders)") << "\n";
    }
}

void Extract(Io& io, const ExtractOptions& options) {
    const Located located = Locate(options.File);
    std::vector<std::string> unused;
    std::vector<size_t> chosen = Chosen(located.Entries, options.Names, options.Excludes,
                                        !options.Flat && !options.Stdout, &unused);
    if (!options.Quiet) WarnUnused(io, unused);

    if (options.Stdout) {
        if (options.Names.size() != 1 || chosen.size() != 1 ||
            located.Entries[chosen.front()].Folder) {
            throw Failure(options.File,
                          "--stdout writes the bytes of exactly one file entry; name one");
        }
    }
    if (options.Flat) RefuseFlatCollisions(located, chosen);

    const std::string password = PasswordToRead(io, options.File, located, options.Password);
    if (options.Stdout) return CopyToOut(io, options.File, located.Entries[chosen.front()]);

    const std::string folder = ExtractionFolder(options.Folder);

    Scratch scratch;
    // -v names each entry as it is written; the bar would break the lines of names.
    NamingEvents events(io, io.ProgressToErr && !options.Quiet && !options.Verbose,
                        options.Verbose ? &io.Out : nullptr);
    Expect(events, located);
    clsFileArchive archive(scratch.Path());
    scratch.Guard(archive, "\nquorvelin: interrupted; what was extracted so far stays in " +
                               Shown(folder) + "\n");
    events.SetQuiet(options.Quiet);
    archive.SetEvents(&events);
    archive.KeepExistingFiles(options.KeepOld);
    Load(archive, events, options.File, located, true, password);
    // A link met in the target says nothing about the archive: the link is named instead.
    auto throwIfFailed = [&](const std::string& subject) {
        if (events.Failed() && !archive.RefusedLink().empty()) {
            throw Failure(archive.RefusedLink(),
                          "is a symbolic link; links in the target folder are not followed, so "
                          "nothing was written through it (move it away, or extract elsewhere)");
        }
        events.ThrowIfFailed(subject);
    };
    try {
        if (options.Names.empty() && options.Excludes.empty()) {
            archive.ExtractAll(folder);
            throwIfFailed(options.File);
        } else if (!options.Flat) {
            CheckSameTable(archive, options.File, located);
            std::vector<int32_t> indexes;
            for (const size_t i : chosen) indexes.push_back(static_cast<int32_t>(i));
            archive.ExtractEntriesAt(indexes, folder);
            throwIfFailed(options.File);
        } else {
            CheckSameTable(archive, options.File, located);
            for (const size_t index : chosen) {
                if (located.Entries[index].Folder) continue;
                archive.ExtractFileAt(static_cast<int32_t>(index), folder);
                throwIfFailed(archive::ShownStoredText(located.Entries[index].Name));
            }
        }
    } catch (const platform::RuntimeError& e) {
        throw Failure(options.File, e.what());
    }
    events.Finish();
}

void Rename(Io& io, const EditOptions& options, const std::string& oldName,
            const std::string& newName) {
    const EditedFile edited(options.File);
    const Located located = LocateEdited(edited, options.File);
    const size_t index = FindListed(located.Entries, oldName);
    const ListedEntry& old = located.Entries[index];
    std::string target;
    if (!TypedEntryName(newName, target)) {
        throw Failure(newName, "has characters outside the code page a book stores names in");
    }
    if (old.Folder && !target.empty() && target.back() != archive::kNameSep)
        target += archive::kNameSep;
    if (!old.Folder && !target.empty() && target.back() == archive::kNameSep) {
        throw Failure(newName, "a file entry's name cannot end in a separator");
    }

    // A folder moves with everything below it.
    std::map<size_t, std::string> renames;  // entry index -> new name, in stored form
    renames[index] = target;
    if (old.Folder) {
        for (size_t i = 0; i < located.Entries.size(); ++i) {
            const std::string& name = located.Entries[i].Name;
            if (UnderFolder(name, old.Name)) renames[i] = target + name.substr(old.Name.size());
        }
    }
    // No renamed entry may take a name another entry keeps or gets (without regard to case).
    std::map<std::string, std::pair<std::string, bool>> taken;  // key -> final name, renamed
    for (size_t i = 0; i < located.Entries.size(); ++i) {
        const auto it = renames.find(i);
        const bool renamed = it != renames.end();
        const std::string final = renamed ? it->second : located.Entries[i].Name;
        if (renamed) {
            const std::string problem = packing::NameProblem(final);
            if (!problem.empty()) throw Failure(archive::ShownStoredText(final), problem);
        }
        const auto [slot, fresh] =
            taken.emplace(packing::CollisionKey(final), std::make_pair(final, renamed));
        if (!fresh && (renamed || slot->second.second)) {
            const std::string& mine = renamed ? final : slot->second.first;
            const std::string& other = renamed ? slot->second.first : final;
            if (mine == other) {
                throw Failure(archive::ShownStoredText(mine),
                              "another entry already has this name (the names are identical)");
            }
            throw Failure(archive::ShownStoredText(mine),
                          "name collides with " + ShownName(other) +
                              " (names are compared without regard to case)");
        }
    }

    EditPlain(io, options, edited, located, [&](clsFileArchive& archive) {
        // Renaming one at a time never meets a name that is renamed later: the final names are
        // unique, and any entry still holding a clashing name is itself renamed first here.
        for (int pass = 0; pass < 2; ++pass) {
            for (const auto& [i, to] : renames) archive.RenameEntry(static_cast<int32_t>(i), to);
        }
        for (size_t i = 0; i < located.Entries.size(); ++i) {
            const auto it = renames.find(i);
            const std::string want = it == renames.end() ? located.Entries[i].Name : it->second;
            if (archive.FileNames(static_cast<int32_t>(i)) != want) {
                throw Failure(archive::ShownStoredText(located.Entries[i].Name),
                              "could not be renamed");
            }
        }
    });
}

void Remove(Io& io, const EditOptions& options, const std::vector<std::string>& names) {
    const EditedFile edited(options.File);
    const Located located = LocateEdited(edited, options.File);
    std::vector<size_t> gone;
    for (const std::string& typed : names) {
        const size_t index = FindListed(located.Entries, typed);
        const ListedEntry& entry = located.Entries[index];
        gone.push_back(index);
        // A folder goes with everything below it.
        if (entry.Folder) {
            for (size_t i = 0; i < located.Entries.size(); ++i) {
                if (UnderFolder(located.Entries[i].Name, entry.Name)) gone.push_back(i);
            }
        }
    }
    EditPlain(io, options, edited, located, [&](clsFileArchive& archive) {
        for (const size_t index : gone) archive.RemoveEntry(static_cast<int32_t>(index));
    });
}

}  // namespace qvcli
