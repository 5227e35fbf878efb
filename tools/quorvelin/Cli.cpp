// Command-line parsing (CLI11) and the one place where failures become messages and exit codes.
#include "tools/quorvelin/Cli.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "platform/Error.h"
#include "tools/quorvelin/Commands.h"
#include "tools/quorvelin/Internal.h"

namespace qvcli {

namespace {

// Returned when a command's Run throws a Failure or any other std::exception after parsing has
// succeeded.
constexpr int kExitError = 1;
// Returned for an unrecognised first word and for every CLI11 parse error other than help and
// version.
constexpr int kExitUsage = 2;

// Binds both password options straight into the caller's PasswordSource, so what the parser reads
// is exactly what the command's Run sees later. excludes turns giving both options into a parse
// error, so the exit is 2 before any password is read.
void AddPasswordOptions(CLI::App& command, PasswordSource& password) {
    CLI::Option* fromStdin = command.add_flag(
        "--password-stdin", password.FromStdin,
        "Read the password from the first line of standard input (never from the command line)");
    CLI::Option* fromFile = command.add_option("--password-file", password.File,
                                               "Read the password from the first line of FILE");
    fromFile->type_name("FILE");
    fromStdin->excludes(fromFile);
}

// Shared by pack and create, each binding it to its own SourceOptions. allow_extra_args(false)
// keeps each --exclude to one value, so in "--exclude *.bak book" the word book stays a SOURCE.
// TakeAll keeps every repeat in order, not only the last. -q and -v exclude each other, so giving
// both is a usage error.
void AddSourceOptions(CLI::App& command, SourceOptions& in) {
    command
        .add_option("--exclude", in.Excludes,
                    "Leave out files and folders matching PATTERN (repeatable), matched against "
                    "each stored path's last parts: \"*.bak\" a name at any depth, "
                    "\"pics/raw/*\" or \"book/pics/raw/*\" (as stored) what lies in those "
                    "folders; * ? and [...] within a name; letters compared as the file system "
                    "does (exactly on Linux, without regard to case on Windows); a pattern that "
                    "matched nothing is named in a warning")
        ->type_name("PATTERN")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command
        .add_option("--exclude-nocase", in.ExcludesNoCase,
                    "As --exclude, letters compared without regard to case on every platform")
        ->type_name("PATTERN")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command.add_flag("--skip-special", in.SkipSpecial,
                     "Leave out links to folders, links that lead nowhere, FIFOs, sockets and "
                     "devices with a warning (default: refuse them)");
    CLI::Option* verbose =
        command.add_flag("-v,--verbose", in.Verbose,
                         "Name each entry as it is written, and each path an exclusion left out");
    command
        .add_flag("-q,--quiet", in.Quiet,
                  "No progress, no summary line, no warnings (errors still show)")
        ->excludes(verbose);
}

// "quorvelin pak": the word and the nearest command, instead of "a subcommand is required".
bool UnknownCommand(const CLI::App& app, const std::vector<std::string>& args, Io& io) {
    // These cases are left for CLI11 to handle: no arguments, an empty first word, or one starting
    // with '-' (such as --help or --version).
    if (args.empty() || args[0].empty() || args[0][0] == '-') return false;
    std::string nearest;
    size_t best = 0;
    // Each registered command is scored, and an exact match means the word is fine. The first
    // command scored becomes the nearest, and so does any later one with a strictly smaller
    // distance, so a tie keeps the command registered earlier.
    for (const CLI::App* command : app.get_subcommands({})) {
        if (command->get_name() == args[0]) return false;
        const size_t d = platform::EditDistance(args[0], command->get_name());
        if (nearest.empty() || d < best) {
            nearest = command->get_name();
            best = d;
        }
    }
    io.Err << "quorvelin: " << Printable(Shown(args[0])) << ": no such command";
    // The suggestion is made only within a distance of 2. A word farther from every command gets
    // the plain message and the help hint.
    if (best <= 2) io.Err << "; did you mean \"" << nearest << "\"?";
    io.Err << " (quorvelin --help lists the commands)\n";
    return true;
}

// A command of the CLI: its parser, with its options bound to values it owns, and what running
// it does once they are parsed.
struct Command {
    // Owned by the top-level CLI::App that add_subcommand registered it with, so it stays valid
    // only while that app lives.
    CLI::App* Parser;
    // Captures the shared options, so the values the parser writes through its bound references
    // outlive the Add function that made them.
    std::function<void(Io&)> Run;
};

// pack: a packaged e-book of the sources.
Command AddPack(CLI::App& app) {
    // Held by shared_ptr because CLI11 keeps references to these fields. The copy captured in Run
    // keeps them alive until parsing and running are done.
    auto o = std::make_shared<PackOptions>();
    CLI::App* cmd = app.add_subcommand(
        "pack",
        "Write a packaged e-book: the launcher, the stored password, the archive of the "
        "SOURCEs and the trailer that locates them");
    // A vector positional takes every remaining positional word. required makes pack without any
    // SOURCE a usage error.
    cmd->add_option("SOURCE", o->In.Sources,
                    "Files, and folders with everything below them; SOURCE=NAME stores it "
                    "under NAME instead of its own name (one name, as in 'My Book/=Book')")
        ->required();
    cmd->add_option("-o,--output", o->Output,
                    "The book to write (- for standard output; default: beside the first "
                    "SOURCE, its name with -book, and .exe for a Windows book)")
        ->type_name("BOOK");
    // Kept as a pointer only so --target can exclude it.
    CLI::Option* launcherOpt =
        cmd->add_option("--launcher", o->Launcher,
                        "The launcher image to use (default: the target's launcher, looked for "
                        "beside this program, then in ../share/quorvelin from its folder)")
            ->type_name("STUB");
    // Only the two listed platform names are accepted. The target serves only to choose the
    // default launcher's file name, so it excludes --launcher: an explicit launcher image already
    // decides the platform.
    cmd->add_option("--target", o->Target,
                    "The platform the book runs on: linux (launcher quorvelin-launcher) or "
                    "windows (quorvelin-launcher.exe); default: this program's platform")
        ->check(CLI::IsMember({"linux", "windows"}))
        ->type_name("OS")
        ->excludes(launcherOpt);
    AddPasswordOptions(*cmd, o->Password);
    cmd->add_flag("--allow-no-viewer", o->AllowNoViewer,
                  "Pack even when no entry is the viewer (a name ending in Folivue.exe)");
    cmd->add_flag("--allow-foreign-viewer", o->AllowForeignViewer,
                  "Pack a viewer built for another platform than the launcher's (a Linux "
                  "program in a Windows book, or the reverse)");
    CLI::Option* openOpt =
        cmd->add_option("--open", o->Open,
                        "Open PAGE, an entry of the book (\"index.html\" may name "
                        "\"mybook/index.html\"), with the reader's default program: the book "
                        "carries our opener as its viewer instead of one of its own")
            ->type_name("PAGE");
    // needs makes --opener without --open a parse error, since the opener is stored only together
    // with --open.
    cmd->add_option("--opener", o->Opener,
                    "The opener program to store with --open (default: the target's, looked "
                    "for where the launcher is)")
        ->type_name("FILE")
        ->needs(openOpt);
    AddSourceOptions(*cmd, o->In);
    return {cmd, [o](Io& io) { Pack(io, *o); }};
}

// create: a plain archive of the sources.
Command AddCreate(CLI::App& app) {
    auto o = std::make_shared<CreateOptions>();
    CLI::App* cmd = app.add_subcommand(
        "create", "Write a plain archive of the SOURCEs; a password goes into its header");
    // Positionals fill in order: ARCHIVE takes the first word and SOURCE's vector takes every
    // later one. So "create OUT a b" writes a and b into OUT.
    cmd->add_option("ARCHIVE", o->Output, "The archive to write (- for standard output)")
        ->required();
    cmd->add_option("SOURCE", o->In.Sources,
                    "Files, and folders with everything below them; SOURCE=NAME stores it "
                    "under NAME")
        ->required();
    AddPasswordOptions(*cmd, o->Password);
    AddSourceOptions(*cmd, o->In);
    return {cmd, [o](Io& io) { Create(io, *o); }};
}

// list: the entries of an archive or a book.
Command AddList(CLI::App& app) {
    auto o = std::make_shared<ListOptions>();
    CLI::App* cmd =
        app.add_subcommand("list",
                           "List the entries of an archive or a packaged e-book: size in "
                           "bytes, kind code, name (folders separated as this system does)");
    // required: list without a FILE is a usage error.
    cmd->add_option("FILE", o->File, "Archive or packaged e-book")->required();
    // Not required: an empty list means every entry.
    cmd->add_option("NAME", o->Names,
                    "Entries to list (default: all; a folder with everything below it); * ? "
                    "and [...] make a pattern, as extract takes them");
    cmd->add_flag("--json", o->Json,
                  "An object with the keys type (book or archive), platform and "
                  "architecture (null for a plain archive), opens (the page the book opens "
                  "with the reader's default program, else null) and entries, an array of "
                  "objects with the keys name (as stored, \"\\\" between folders), shown (as "
                  "list shows it), size and kind");
    cmd->add_flag("-v,--verbose", o->Verbose, "A header line, and the totals at the end");
    return {cmd, [o](Io& io) { List(io, *o); }};
}

// extract: entries into a folder, or one to standard output.
Command AddExtract(CLI::App& app) {
    auto o = std::make_shared<ExtractOptions>();
    CLI::App* cmd = app.add_subcommand(
        "extract",
        "Extract every entry, or each NAME (a folder with everything below it), under its "
        "stored path below the folder");
    cmd->add_option("FILE", o->File, "Archive or packaged e-book")->required();
    // Optional. With no NAME and no --exclude, Extract extracts the whole archive in one pass.
    cmd->add_option("NAME", o->Names,
                    "Entries to extract (default: all); * ? and [...] make a pattern "
                    "matched against the stored paths like --exclude's");
    cmd->add_option("-C,--directory", o->Folder,
                    "Folder to extract into, made with the folders above it when missing (default: "
                    "the current one)")
        ->type_name("DIR");
    AddPasswordOptions(*cmd, o->Password);
    cmd->add_option("--exclude", o->Excludes,
                    "Leave out entries matching PATTERN (repeatable), as pack's --exclude "
                    "matches paths: against each stored path's last parts (\"*.png\", "
                    "\"book/pics/*\", \"/\" or \"\\\" between them); a folder goes with "
                    "everything below it")
        ->type_name("PATTERN")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    // -k and --overwrite exclude each other, so naming both is a usage error rather than a silent
    // choice.
    CLI::Option* keepOld = cmd->add_flag(
        "-k,--keep-old-files", o->KeepOld,
        "Keep a file that is already where an entry would go, naming it in a warning");
    // The explicit form of the default; kept with the options for the parser to set.
    auto overwrite = std::make_shared<bool>(false);
    cmd->add_flag("--overwrite", *overwrite,
                  "Replace files that are already where entries go (the default)")
        ->excludes(keepOld);
    // Kept as a pointer so --stdout can exclude it: the two together are refused at parse time.
    CLI::Option* flat = cmd->add_flag(
        "--flat", o->Flat,
        "Write each named file directly into the folder, without its stored folders (two "
        "that would land on one file are refused)");
    cmd->add_flag("-O,--stdout", o->Stdout, "Write the one named file's bytes to standard output")
        ->excludes(flat);
    CLI::Option* verbose =
        cmd->add_flag("-v,--verbose", o->Verbose, "Name each entry as it is written");
    cmd->add_flag("-q,--quiet", o->Quiet,
                  "No progress, no warnings for files kept by --keep-old-files or for "
                  "exclusions that matched nothing")
        ->excludes(verbose);
    return {cmd, [o, overwrite](Io& io) { Extract(io, *o); }};
}

// info: what a file is, without its passwords.
Command AddInfo(CLI::App& app) {
    // Info takes only the file name, so a local struct holds the one string the parser writes.
    struct Parsed {
        std::string infoFile{};
    };
    auto o = std::make_shared<Parsed>();
    CLI::App* cmd = app.add_subcommand(
        "info", "Describe an archive or a packaged e-book (never shows a password)");
    cmd->add_option("FILE", o->infoFile, "Archive or packaged e-book")->required();
    return {cmd, [o](Io& io) { Info(io, o->infoFile); }};
}

// rename: an entry of a plain archive.
Command AddRename(CLI::App& app) {
    struct Parsed {
        EditOptions rename{};
        // Held apart from EditOptions because Rename takes the old and new names as separate
        // arguments.
        std::string oldName{}, newName{};
    };
    auto o = std::make_shared<Parsed>();
    CLI::App* cmd = app.add_subcommand(
        "rename", "Rename an entry of a plain archive (a folder moves with everything below it)");
    cmd->add_option("FILE", o->rename.File, "Plain archive")->required();
    cmd->add_option("OLD", o->oldName, "Entry name")->required();
    cmd->add_option("NEW", o->newName, "New entry name")->required();
    AddPasswordOptions(*cmd, o->rename.Password);
    cmd->add_flag("-q,--quiet", o->rename.Quiet, "No progress");
    return {cmd, [o](Io& io) { Rename(io, o->rename, o->oldName, o->newName); }};
}

// remove: entries of a plain archive.
Command AddRemove(CLI::App& app) {
    struct Parsed {
        EditOptions remove{};
        std::vector<std::string> removeNames{};
    };
    auto o = std::make_shared<Parsed>();
    CLI::App* cmd = app.add_subcommand(
        "remove", "Remove entries from a plain archive (a folder goes with everything below it)");
    cmd->add_option("FILE", o->remove.File, "Plain archive")->required();
    // required on a vector means at least one NAME must be given.
    cmd->add_option("NAME", o->removeNames, "Entry names")->required();
    AddPasswordOptions(*cmd, o->remove.Password);
    cmd->add_flag("-q,--quiet", o->remove.Quiet, "No progress");
    return {cmd, [o](Io& io) { Remove(io, o->remove, o->removeNames); }};
}

// test: the whole file read as the launcher would.
Command AddTest(CLI::App& app) {
    auto o = std::make_shared<TestOptions>();
    CLI::App* cmd = app.add_subcommand(
        "test",
        "Read a whole archive or packaged e-book as the launcher would and report every "
        "problem: the table, each entry's data to its end, names safe to extract on Linux and "
        "Windows, a viewer that fits the book's platform, the stored password's length. The "
        "format holds no checksums: test finds truncation and structural damage, not changed "
        "bytes; --against DIR compares the entries with files byte by byte. Exit status 0 "
        "sound, 1 not");
    cmd->add_option("FILE", o->File, "Archive or packaged e-book")->required();
    cmd->add_option("--against", o->Against,
                    "Compare every entry with the file at its stored path below DIR (missing, "
                    "size, the first differing byte), and list files there the book lacks")
        ->type_name("DIR");
    return {cmd, [o](Io& io) { Test(io, *o); }};
}

}  // namespace

int Run(const std::vector<std::string>& args, Io& io) {
    // Built anew on each call, so repeated calls to Run (as tests make) each start from a fresh
    // parse state.
    CLI::App app{"Makes packaged e-books and archives, and looks into them.", "quorvelin"};
    // Exactly one command per command line: giving none, or a second command word, is a parse
    // error.
    app.require_subcommand(1);
    // CLI11 reports --version as a ParseError with exit code 0, which is handled below together
    // with help.
    app.set_version_flag("--version", "quorvelin 0.1.0");
    app.footer("Exit status: 0 success, 1 error (one message on standard error), 2 usage error.");
    // Registration must come before parsing so that each command's options exist. This order is
    // also the order in which the loop below tries the commands.
    const Command commands[] = {AddPack(app), AddCreate(app), AddList(app),   AddExtract(app),
                                AddInfo(app), AddRename(app), AddRemove(app), AddTest(app)};

    // Checked before parsing, so a mistyped command gets a suggestion rather than CLI11's generic
    // message. As a result, "pak --help" gets the unknown-command message, not help.
    if (UnknownCommand(app, args, io)) return kExitUsage;
    try {
        // CLI11's vector overload of parse takes the arguments in reverse order and consumes them
        // from the back. Unreversed, the last word would be read first, as the command.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        // Help and version requests arrive as ParseErrors with exit code 0. app.exit prints their
        // text to Out, and the call counts as a success.
        if (e.get_exit_code() == 0) {  // --help, --version
            app.exit(e, io.Out, io.Err);
            return 0;
        }
        // Every other parse error, for example a missing required SOURCE or two options that
        // exclude each other, becomes one line naming the problem.
        io.Err << "quorvelin: " << Printable(e.what())
               << " (quorvelin COMMAND --help shows a command's options)\n";
        return kExitUsage;
    }

    try {
        // A CLI::App tests true once it has been parsed, and require_subcommand(1) leaves only one
        // command parsed, so exactly one Run executes.
        for (const Command& command : commands) {
            if (*command.Parser) command.Run(io);
        }
    } catch (const Failure& f) {
        // The cause may quote the system's own text: it is made printable as a whole.
        io.Err << "quorvelin: " << Printable(Shown(f.Subject) + ": " + f.what()) << "\n";
        // A Failure's details, such as each problem in a plan of sources, follow on indented
        // lines. A detail without a path shows only its reason.
        for (const packing::Problem& p : f.Details) {
            io.Err << "  " << Printable(p.Path.empty() ? p.Reason : Shown(p.Path) + ": " + p.Reason)
                   << "\n";
        }
        return kExitError;
    } catch (const std::exception& e) {
        io.Err << "quorvelin: " << Printable(e.what()) << "\n";
        return kExitError;
    }
    // Flushed before returning 0, so everything a command wrote to Out has reached its stream by
    // the time the caller sees success.
    io.Out.flush();
    return 0;
}

}  // namespace qvcli
