// What authors met with the packer, each as it now behaves: their files are never the output,
// every bad source is named at once, passwords are read strictly, extract keeps paths, a viewer
// for another platform is refused, and the small comforts (summary, --exclude, list -v, the
// nearest command).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ArchiveTestUtil.h"
#include "platform/Faults.h"
#include "platform/FileSystem.h"
#include "tools/RunCli.h"
#include "tools/quorvelin/Cli.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <thread>
#endif

namespace {

namespace fs = std::filesystem;
using qvtest::Bytes;
using qvtest::Pattern;
using qvtest::ReadFileBytes;
using qvtest::Sep;
using qvtest::WriteFileBytes;

using qvtest::Contains;
using qvtest::RunCli;
using Result = qvtest::CliResult;

std::string Elf() {
    std::string b(64, '\0');
    b.replace(0, 4,
              "\x7f"
              "ELF");
    b[4] = 2;
    b[5] = 1;
    b[18] = 62;  // x86_64
    return b;
}

std::string Pe() {
    std::string b(0x200, 'x');
    b.replace(0, 2, "MZ");
    b.replace(0x3C, 4, std::string("\x80\0\0\0", 4));
    b.replace(0x80, 6, std::string("PE\0\0\x4c\x01", 6));  // i386
    return b;
}

struct Authors : ::testing::Test {
    qvtest::TempDir tmp;
    std::string s = Sep();
    std::string book, viewer, stub;

    std::string Put(const std::string& rel, const Bytes& data) {
        return qvtest::PutFile(tmp, rel, data);
    }
    void SetUp() override {
        viewer = Put("v" + s + "Folivue.exe", Pattern(5000, 1));
        Put("mybook" + s + "index.html", Pattern(300, 2));
        Put("mybook" + s + "chapters" + s + "one.html", Pattern(200, 3));
        Put("mybook" + s + "chapters" + s + "two.html", Pattern(100, 4));
        Put("mybook" + s + "pics" + s + "one.html", Pattern(50, 5));
        book = tmp.Sub("mybook");
        stub = Put("stub", Pattern(3001, 7));
    }
    Result Pack(const std::string& out, std::vector<std::string> extra = {},
                const std::string& input = "") {
        std::vector<std::string> args = {"pack", viewer, book, "-o", out, "--launcher", stub, "-q"};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunCli(args, input);
    }
    // A pack that gave a password: refused naming Message (nothing written), or (Message empty)
    // a book whose stored password is Stored. False when the book was refused.
    bool ExpectStoredPassword(const Result& r, const std::string& out, const std::string& Message,
                              const std::string& Stored) {
        if (!Message.empty()) {
            EXPECT_EQ(r.Code, 1);
            EXPECT_TRUE(Contains(r.Err, Message)) << r.Err;
            EXPECT_FALSE(fs::exists(out));
            return false;
        }
        EXPECT_EQ(r.Code, 0) << r.Err;
        const Bytes image = ReadFileBytes(out);
        if (image.size() < 3001 + Stored.size() + 1) {
            ADD_FAILURE() << "no book at " << out;
            return false;
        }
        EXPECT_EQ(std::string(image.begin() + 3001, image.begin() + 3001 + Stored.size() + 1),
                  Stored + std::string(1, '\0'));
        return true;
    }
    // Everything in the folder, for "nothing was written".
    std::vector<std::string> Listing(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& it : fs::recursive_directory_iterator(folder))
            names.push_back(it.path().string() + ":" +
                            std::to_string(it.is_regular_file() ? fs::file_size(it.path()) : 0));
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The outputs the issue met, and a second book into the folder being packed: refused before
// anything is written, the author's file untouched.
TEST_F(Authors, TheirFilesAreNeverTheOutput) {
    const std::vector<std::string> before = Listing(tmp.Path());
    struct Case {
        std::string Output, Message;
    };
    const Case cases[] = {
        {viewer, "one of the files being packed"},
        {tmp.Sub("v" + s + "." + s + "Folivue.exe"), "one of the files being packed"},
        {tmp.Sub("mybook" + s + "index.html"), "one of the files being packed"},
        {tmp.Sub("mybook" + s + "self.book"), "inside"},
        {stub, "which this run reads"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Output);
        const Result r = Pack(c.Output);
        EXPECT_EQ(r.Code, 1);
        EXPECT_TRUE(Contains(r.Err, c.Message)) << r.Err;
        EXPECT_EQ(Listing(tmp.Path()), before);
    }
    EXPECT_EQ(ReadFileBytes(viewer), Pattern(5000, 1));
}

// Every bad source named in one error: a folder link, a name Windows would change, and a
// missing source, each with its path; nothing written.
TEST_F(Authors, EveryProblemNamedInOneError) {
    std::vector<std::string> want = {"missing", "missing2"};
    if (platform::kSep == '/') {  // names and links Windows itself would refuse or change
        Put("mybook" + s + "dot.", Pattern(1, 1));
        Put("mybook" + s + "trailing ", Pattern(1, 1));
        want.push_back("dot.");
        want.push_back("trailing ");
        Put("mybook" + s + "back\\slash.html", Pattern(1, 1));
        fs::create_directory_symlink(tmp.Sub("v"), tmp.Sub("mybook" + s + "link"));
        want.push_back("back\\slash.html");
        want.push_back("link: is a link to a folder (name the folder itself); pass --skip-special");
    }
    const Result r = RunCli({"pack", viewer, book, tmp.Sub("missing"), tmp.Sub("missing2"), "-o",
                             tmp.Sub("o.exe"), "--launcher", stub});
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(Contains(r.Err, std::to_string(want.size()) + " problems")) << r.Err;
    for (const std::string& part : want)
        EXPECT_TRUE(Contains(r.Err, part)) << part << "\n" << r.Err;
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), static_cast<long>(want.size() + 1));
    EXPECT_FALSE(fs::exists(tmp.Sub("o.exe")));

    if (platform::kSep == '/') {
        // --skip-special leaves the link out with a warning; the names are still refused.
        const Result skip = RunCli(
            {"pack", viewer, book, "-o", tmp.Sub("o.exe"), "--launcher", stub, "--skip-special"});
        EXPECT_EQ(skip.Code, 1);
        EXPECT_TRUE(Contains(skip.Err, "link: left out")) << skip.Err;
        EXPECT_TRUE(Contains(skip.Err, "3 problems")) << skip.Err;
    }
}

TEST_F(Authors, Passwords) {
    const std::string bom = "\xEF\xBB\xBF";
    Put("empty.txt", {});
    Put("bom.txt", qvtest::TextBytes(bom + "secret\n"));
    Put("bad.txt", qvtest::TextBytes("se\xC3(cret\n"));
    struct Case {
        std::vector<std::string> Extra;
        std::string Input;
        std::string Message;  // "" when packing succeeds
        std::string Stored;
    };
    std::vector<Case> cases = {
        {{"--password-stdin"}, "\n", "the password is empty", ""},
        {{"--password-file", tmp.Sub("empty.txt")}, "", "the password is empty", ""},
        {{"--password-file", tmp.Sub("bom.txt")}, "", "", "secret"},
        {{"--password-stdin"}, bom + "secret\r\n", "", "secret"},
    };
    if (platform::kSep == '/') {  // terminal text is UTF-8 there
        cases.push_back({{"--password-file", tmp.Sub("bad.txt")}, "", "not valid UTF-8", ""});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Extra.back() + " " + c.Input);
        const std::string out = tmp.Sub("pw.exe");
        fs::remove(out);
        if (!ExpectStoredPassword(Pack(out, c.Extra, c.Input), out, c.Message, c.Stored)) continue;
        // extract takes the password from a file too.
        EXPECT_EQ(RunCli({"extract", out, "-C", tmp.Sub("x"), "--password-file", tmp.Sub("bom.txt"),
                          "-q"})
                      .Code,
                  0);
    }
}

#ifndef _WIN32
// A password file that is a stream (a FIFO, a pipe as a shell's <(...) gives, /dev/stdin) is
// read as a regular file is: its first line, refused beyond the longest password a book keeps.
TEST_F(Authors, PasswordFilesThatAreStreams) {
    // The reader stops at the limit; the writer of a longer line then meets a closed pipe.
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &before), 0);
    auto writeAll = [](int fd, const std::string& bytes) {
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::close(fd);
    };
    // Each source gives the path to pass and starts the writer of content; after the run,
    // done() puts back what the source changed and lets a writer that still waits go.
    struct Source {
        std::string Name;
        std::function<std::string(const std::string& content, std::thread& writer,
                                  std::function<void()>& done)>
            Make;
    };
    const Source sources[] = {
        {"a FIFO",
         [&](const std::string& content, std::thread& writer, std::function<void()>& done) {
             const std::string fifo = tmp.Sub("fifo");
             ::unlink(fifo.c_str());
             if (::mkfifo(fifo.c_str(), 0600) != 0) return std::string();
             writer = std::thread([=] { writeAll(::open(fifo.c_str(), O_WRONLY), content); });
             // A writer still waiting for a reader (the run never opened it) is let go.
             done = [=] { ::close(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK)); };
             return fifo;
         }},
        {"a pipe",
         [&](const std::string& content, std::thread& writer, std::function<void()>& done) {
             int fds[2];
             if (::pipe(fds) != 0) return std::string();
             writer = std::thread([=] { writeAll(fds[1], content); });
             done = [=] { ::close(fds[0]); };
             return "/dev/fd/" + std::to_string(fds[0]);
         }},
        {"/dev/stdin",
         [&](const std::string& content, std::thread& writer, std::function<void()>& done) {
             int fds[2];
             if (::pipe(fds) != 0) return std::string();
             const int saved = ::dup(0);
             ::dup2(fds[0], 0);
             ::close(fds[0]);
             writer = std::thread([=] { writeAll(fds[1], content); });
             done = [=] {
                 ::dup2(saved, 0);
                 ::close(saved);
             };
             return std::string("/dev/stdin");
         }},
    };
    struct Case {
        std::string Content, Stored, Message;  // Message "" when packing succeeds
    };
    const std::string longest(65536, 'p');
    const Case cases[] = {
        {"secret\n", "secret", ""},
        {"secret\r\nnext line\n", "secret", ""},
        {"secret", "secret", ""},
        {longest, longest, ""},
        {longest + "p\n", "", "the password line is longer than 65536 bytes"},
        {"\n", "", "the password is empty"},
    };
    for (const Source& source : sources) {
        for (const Case& c : cases) {
            SCOPED_TRACE(source.Name + " holding " + std::to_string(c.Content.size()) + " bytes");
            const std::string out = tmp.Sub("stream.exe");
            fs::remove(out);
            std::thread writer;
            std::function<void()> done = [] {};
            const std::string path = source.Make(c.Content, writer, done);
            ASSERT_FALSE(path.empty()) << "cannot be made here";
            const Result r = Pack(out, {"--password-file", path});
            done();
            if (writer.joinable()) writer.join();
            ExpectStoredPassword(r, out, c.Message, c.Stored);
        }
    }
    ::sigaction(SIGPIPE, &before, nullptr);
}
#endif

TEST_F(Authors, ExtractKeepsPaths) {
    const std::string out = tmp.Sub("b.exe");
    ASSERT_EQ(Pack(out).Code, 0);
    const std::string target = tmp.Sub("x");
    // A folder brings its subtree, at the stored paths.
    Result r = RunCli({"extract", out, "mybook\\chapters\\", "-C", target, "-q"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(ReadFileBytes(target + s + "mybook" + s + "chapters" + s + "two.html"),
              Pattern(100, 4));
    EXPECT_EQ(ReadFileBytes(target + s + "mybook" + s + "chapters" + s + "one.html"),
              Pattern(200, 3));
    EXPECT_FALSE(fs::exists(target + s + "mybook" + s + "index.html"));
    // Two that land on one file with --flat: refused, nothing written.
    r = RunCli({"extract", out, "mybook/chapters/one.html", "mybook/pics/one.html", "-C",
                tmp.Sub("flat"), "--flat", "-q"});
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(Contains(r.Err, "would land on the same file")) << r.Err;
    EXPECT_FALSE(fs::exists(tmp.Sub("flat") + s + "one.html"));
    // -O writes the bytes to standard output, one file only.
    r = RunCli({"extract", out, "mybook/chapters/one.html", "-O"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(qvtest::TextBytes(r.Out), Pattern(200, 3));
    r = RunCli({"extract", out, "mybook/chapters", "-O"});
    EXPECT_EQ(r.Code, 1);
}

// A link already in the target is named, with the reason it stops extraction; the archive is
// sound, and the text does not say otherwise. Nothing is written through the link.
TEST_F(Authors, ALinkInTheTargetIsNamed) {
    if (platform::kSep != '/') GTEST_SKIP() << "symbolic links";
    const std::string out = tmp.Sub("b.exe");
    ASSERT_EQ(Pack(out).Code, 0);
    const std::string elsewhere = tmp.Sub("elsewhere");
    struct Case {
        std::string Link;  // below the target
        bool Folder;       // a link to a folder (else to a file)
    };
    const Case cases[] = {
        {"mybook", true},
        {"mybook" + s + "chapters", true},
        {"mybook" + s + "index.html", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Link);
        const std::string target = tmp.Sub("x");
        fs::remove_all(target);
        fs::remove_all(elsewhere);
        fs::create_directories(elsewhere);
        const std::string link = target + s + c.Link;
        fs::create_directories(fs::path(link).parent_path());
        if (c.Folder) {
            fs::create_directory_symlink(elsewhere, link);
        } else {
            WriteFileBytes(elsewhere + s + "file", Pattern(7, 9));
            fs::create_symlink(elsewhere + s + "file", link);
        }
        const Result r = RunCli({"extract", out, "-C", target, "-q"});
        EXPECT_EQ(r.Code, 1);
        EXPECT_TRUE(Contains(r.Err, link + ": is a symbolic link; links in the target folder are "
                                           "not followed"))
            << r.Err;
        EXPECT_FALSE(Contains(r.Err, "corrupt")) << r.Err;
        // Nothing reached through the link.
        std::vector<std::string> there;
        for (const auto& it : fs::recursive_directory_iterator(elsewhere))
            there.push_back(it.path().filename().string());
        EXPECT_EQ(there, c.Folder ? std::vector<std::string>{} : std::vector<std::string>{"file"});
        if (!c.Folder) {
            EXPECT_EQ(ReadFileBytes(elsewhere + s + "file"), Pattern(7, 9));
        }
    }
}

// What is read is what was planned: a folder swapped for a link, or a file for another, once
// planning is done (the moment a co-author who can write in the book folder has) stops pack,
// naming it, and nothing is written; a private file never reaches the book.
TEST_F(Authors, SourcesSwappedAfterPlanningAreRefused) {
    if (platform::kSep != '/') GTEST_SKIP() << "symbolic links";
    const std::string priv = tmp.Sub("private");
    // The same names and sizes as the book's own, so only their identity tells them apart.
    Put("private" + s + "one.html", Pattern(200, 99));
    Put("private" + s + "index.html", Pattern(300, 99));
    auto swapForLink = [&](const std::string& rel, const std::string& to) {
        const std::string at = book + s + rel;
        fs::rename(at, tmp.Sub("moved"));
        fs::create_symlink(to, at);
    };
    struct Case {
        std::string What, Path;  // Path: below the book folder ("" for the folder itself)
        std::function<void()> Swap;
        std::string Message;
    };
    const Case cases[] = {
        {"a folder for a link to a private folder", "chapters",
         [&] { swapForLink("chapters", priv); }, "is a link now, not the folder that was checked"},
        {"the book folder for a link to a private folder", "",
         [&] {
             fs::rename(book, tmp.Sub("moved"));
             fs::create_directory_symlink(priv, book);
         },
         "changed since it was checked"},
        {"a file for a link to a private file", "index.html",
         [&] { swapForLink("index.html", priv + s + "index.html"); },
         "changed since it was checked"},
        {"a file for another of the same size", "chapters" + s + "one.html",
         [&] {
             fs::rename(book + s + "chapters" + s + "one.html", tmp.Sub("moved"));
             fs::copy_file(priv + s + "one.html", book + s + "chapters" + s + "one.html");
         },
         "changed since it was checked"},
    };
    const std::string original = tmp.Sub("original");
    fs::copy(book, original, fs::copy_options::recursive);
    auto restore = [&] {
        fs::remove_all(tmp.Sub("moved"));
        fs::remove_all(book);  // a link a case left is removed, not followed
        fs::copy(original, book, fs::copy_options::recursive);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        restore();
        const std::string out = tmp.Sub("swapped.book");
        platform::faults::AtMoment(platform::faults::Moment::PackPlanned, c.Swap);
        const Result r = Pack(out);
        platform::faults::Reset();
        EXPECT_EQ(r.Code, 1);
        const std::string named = c.Path.empty() ? book : book + s + c.Path;
        EXPECT_TRUE(Contains(r.Err, named + ": " + c.Message)) << r.Err;
        EXPECT_TRUE(Contains(r.Err, "nothing was written")) << r.Err;
        EXPECT_FALSE(fs::exists(out));
        for (const auto& it : fs::directory_iterator(tmp.Path())) {
            EXPECT_EQ(it.path().filename().string().find(".quorvelin-"), std::string::npos)
                << it.path();
        }
    }
    // Nothing swapped: the same run packs.
    restore();
    EXPECT_EQ(Pack(tmp.Sub("swapped.book")).Code, 0);
}

TEST_F(Authors, ViewerMustFitTheBooksPlatform) {
    const std::string elf = Put("elf" + s + "Folivue.exe", qvtest::TextBytes(Elf()));
    const std::string pe = Put("pe" + s + "Folivue.exe", qvtest::TextBytes(Pe()));
    const std::string linuxStub =
        Put("linux-stub", qvtest::TextBytes(Elf() + std::string(100, 'l')));
    const std::string windowsStub = Put("windows-stub", qvtest::TextBytes(Pe()));
    const std::string script =
        Put("script" + s + "Folivue.exe", qvtest::TextBytes("#!/bin/sh\nexec xdg-open \"$@\"\n"));
    const std::string scriptStub = Put("script-stub", qvtest::TextBytes("#!/bin/sh\nexit 0\n"));
    const std::string unknownStub = Put("unknown-stub", qvtest::Pattern(500, 3));
    struct Case {
        std::string Viewer, Launcher;
        bool Fits;
        std::string Platform;
    };
    const Case cases[] = {
        {elf, linuxStub, true, "linux (x86_64)"},
        {pe, windowsStub, true, "windows (x86)"},
        {script, linuxStub, true, "linux (x86_64)"},
        {elf, windowsStub, false, ""},
        {pe, linuxStub, false, ""},
        {script, windowsStub, false, ""},
        // A launcher that is no Linux or Windows program is not judged against: a script viewer
        // (or any other) is packed, as the format's test harness packs one.
        {script, scriptStub, true, ""},
        {script, unknownStub, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Viewer + " in " + c.Launcher);
        const std::string out = tmp.Sub("p.book");
        fs::remove(out);
        Result r = RunCli({"pack", fs::path(c.Viewer).parent_path().string(), "-o", out,
                           "--launcher", c.Launcher, "-q"});
        if (!c.Fits) {
            EXPECT_EQ(r.Code, 1);
            EXPECT_TRUE(Contains(r.Err, "--allow-foreign-viewer")) << r.Err;
            // The platform the refusal speaks of is named.
            EXPECT_TRUE(Contains(r.Err, "the book is for windows") ||
                        Contains(r.Err, "the book is for linux"))
                << r.Err;
            EXPECT_FALSE(fs::exists(out));
            r = RunCli({"pack", fs::path(c.Viewer).parent_path().string(), "-o", out, "--launcher",
                        c.Launcher, "-q", "--allow-foreign-viewer"});
            EXPECT_EQ(r.Code, 0) << r.Err;
            continue;
        }
        ASSERT_EQ(r.Code, 0) << r.Err;
        if (c.Platform.empty()) continue;
        r = RunCli({"info", out});
        EXPECT_TRUE(Contains(r.Out, "Platform: " + c.Platform + "\n")) << r.Out;
        r = RunCli({"list", out, "--json"});
        const std::string name = c.Platform.substr(0, c.Platform.find(' '));
        const std::string arch = c.Platform.substr(c.Platform.find('(') + 1,
                                                   c.Platform.size() - c.Platform.find('(') - 2);
        EXPECT_TRUE(Contains(r.Out, "\"type\": \"book\", \"platform\": \"" + name +
                                        "\", \"architecture\": \"" + arch + "\""))
            << r.Out;
    }
}

// A Windows book's name that does not end in .exe is kept, with a warning saying why it
// matters; other names and other platforms' books pass silently.
TEST_F(Authors, AWindowsBookNameWithoutExeIsWarnedAbout) {
    const std::string pe = Put("pe" + s + "Folivue.exe", qvtest::TextBytes(Pe()));
    const std::string linuxStub = Put("linux-stub", qvtest::TextBytes(Elf()));
    const std::string windowsStub = Put("windows-stub", qvtest::TextBytes(Pe()));
    struct Case {
        std::string Output, Launcher;
        bool Warned;
    };
    const Case cases[] = {
        {"book", windowsStub, true},      {"book.exe.txt", windowsStub, true},
        {"book.exe", windowsStub, false}, {"Book.EXE", windowsStub, false},
        {"book", linuxStub, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Output + " with " + c.Launcher);
        const std::string out = tmp.Sub(c.Output);
        fs::remove(out);
        const Result r = RunCli({"pack", fs::path(pe).parent_path().string(), "-o", out,
                                 "--launcher", c.Launcher, "--allow-foreign-viewer"});
        ASSERT_EQ(r.Code, 0) << r.Err;
        EXPECT_TRUE(fs::exists(out));  // the name given, never another
        EXPECT_EQ(Contains(r.Err, out + ": warning: the book is for windows, which starts a "
                                        "program only when its name ends in .exe"),
                  c.Warned)
            << r.Err;
        if (!c.Warned) {
            EXPECT_EQ(r.Err, "");
        }
    }
}

#ifndef _WIN32
// Names that differ only in case, a FIFO and a folder named in Cyrillic are made on POSIX.
// --exclude leaves out exactly what it names, as the file system tells names apart; -v names
// what was left out and each entry as it is written; the summary counts what was left out;
// -q silences warnings too.
TEST_F(Authors, ExclusionsVerboseAndQuiet) {
    Put("cases" + s + "Folivue.exe", Pattern(10, 1));
    Put("cases" + s + "pages" + s + "FAQ.html", Pattern(2845, 2));
    Put("cases" + s + "pages" + s + "faq.html", Pattern(10, 3));
    ASSERT_EQ(::mkfifo(tmp.Sub("cases" + s + "pipe").c_str(), 0600), 0);
    const std::string cases = tmp.Sub("cases");
    const std::string out = tmp.Sub("c.book");
    const std::string warning =
        "quorvelin: " + cases + s + "pipe: left out: it is a FIFO, socket or device\n";
    struct Case {
        std::vector<std::string> Options;
        int Code;
        std::string Out, Err;  // Err "*": holds the refusal of faq.html
        std::string Listed;    // what `list` shows of the pages
    };
    const std::string wrote = "Wrote " + out + ": ";
    const Case table[] = {
        {{"--exclude", "faq.html", "-v"},
         0,
         "left out: " + cases + s + "pages" + s +
             "faq.html\n"
             "cases/\ncases/Folivue.exe\ncases/pages/\ncases/pages/FAQ.html\n" +
             wrote + "4 entries, LENGTH bytes; 1 left out\n",
         warning,
         "        2845  2  cases/pages/FAQ.html\n"},
        {{"--exclude", "pages/faq.html"},
         0,
         wrote + "4 entries, LENGTH bytes; 1 left out\n",
         warning,
         "        2845  2  cases/pages/FAQ.html\n"},
        {{"--exclude-nocase", "faq.html"},
         0,
         wrote + "3 entries, LENGTH bytes; 2 left out\n",
         warning,
         ""},
        {{"--exclude", "faq.html", "-q"}, 0, "", "", "        2845  2  cases/pages/FAQ.html\n"},
        {{"--exclude", "FAQ.HTML"}, 1, "", "*", ""},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(::testing::PrintToString(c.Options));
        fs::remove(out);
        std::vector<std::string> args = {"pack", cases,           "-o", out, "--launcher",
                                         stub,   "--skip-special"};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        const Result r = RunCli(args);
        ASSERT_EQ(r.Code, c.Code) << r.Err;
        if (c.Code != 0) {
            EXPECT_TRUE(Contains(
                r.Err, "faq.html: name collides with cases" + s + "pages" + s + "FAQ.html"))
                << r.Err;
            continue;
        }
        std::string want = c.Out;
        const size_t at = want.find("LENGTH");
        if (at != std::string::npos) want.replace(at, 6, std::to_string(fs::file_size(out)));
        EXPECT_EQ(r.Out, want);
        EXPECT_EQ(r.Err, c.Err);
        const Result listed = RunCli({"list", out});
        std::string pages;
        for (size_t from = 0; from < listed.Out.size();) {
            const size_t end = listed.Out.find('\n', from);
            const std::string line = listed.Out.substr(from, end - from + 1);
            if (Contains(line, "pages/") && !Contains(line, "pages/\n")) pages += line;
            from = end + 1;
        }
        EXPECT_EQ(pages, c.Listed);
    }
}

// A folder named in characters the book's code page lacks: refused naming the first of them
// and the code page, what is below it checked all the same; SOURCE=NAME packs it under another
// name.
TEST_F(Authors, AFolderStoredUnderAnotherName) {
    const std::string kniga = "\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0";  // Книга
    Put(kniga + s + "Folivue.exe", Pattern(10, 1));
    Put(kniga + s + "index.html", Pattern(20, 2));
    Put(kniga + s + "what?.html", Pattern(20, 2));
    const std::string folder = tmp.Sub(kniga);
    const std::string out = tmp.Sub("k.book");
    Result r = RunCli({"pack", folder + s, "-o", out, "--launcher", stub, "-q"});
    EXPECT_EQ(r.Code, 1);
    EXPECT_EQ(r.Err,
              "quorvelin: sources: 2 problems, nothing was written:\n"
              "  " +
                  folder + s +
                  ": name has a character that a book's names cannot hold: "
                  "U+041A \"\xD0\x9A\", which the book's code page, Windows-1252, lacks\n"
                  "  " +
                  folder + s +
                  "what?.html: name has a character that Windows file "
                  "names cannot hold\n");
    r = RunCli({"pack", folder + s + "=Book" + s, "-o", out, "--launcher", stub, "-q", "--exclude",
                "what?.html"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    r = RunCli({"list", out});
    EXPECT_EQ(r.Out,
              "           0  0  Book/\n"
              "          10  2  Book/Folivue.exe\n"
              "          20  2  Book/index.html\n");
}
#endif

TEST_F(Authors, SmallComforts) {
    // The summary line, unless --quiet.
    const std::string out = tmp.Sub("b.exe");
    Result r = RunCli({"pack", viewer, book, "-o", out, "--launcher", stub, "--exclude", "two.html",
                       "--exclude", "pics"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    const int64_t size = static_cast<int64_t>(fs::file_size(out));
    EXPECT_EQ(r.Out,
              "Wrote " + out + ": 5 entries, " + std::to_string(size) + " bytes; 2 left out\n");
    // --exclude left out the file and the folder with what is below it.
    r = RunCli({"list", out, "-v"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(r.Out,
              "        Size  Kind  Name\n"
              "        5000     2  Folivue.exe\n"
              "           0     0  mybook" +
                  s +
                  "\n"
                  "           0     0  mybook" +
                  s + "chapters" + s +
                  "\n"
                  "         300     2  mybook" +
                  s +
                  "index.html\n"
                  "         200     2  mybook" +
                  s + "chapters" + s +
                  "one.html\n"
                  "        5500  5 entries (3 files, 2 folders)\n");
    // An unknown command names itself and the nearest one.
    r = RunCli({"pak", book});
    EXPECT_EQ(r.Code, 2);
    EXPECT_TRUE(Contains(r.Err, "pak: no such command; did you mean \"pack\"?")) << r.Err;
    r = RunCli({"zzzzzzzz"});
    EXPECT_EQ(r.Code, 2);
    EXPECT_TRUE(Contains(r.Err, "zzzzzzzz: no such command")) << r.Err;
    EXPECT_FALSE(Contains(r.Err, "did you mean")) << r.Err;
}

}  // namespace
