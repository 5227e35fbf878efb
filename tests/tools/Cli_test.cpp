// The quorvelin CLI, driven in-process: packed books read back the way the launcher reads them,
// every command's success path, bad input with its exit code and message, nothing lost on
// failure, and reproducible output. A few runs of the built executable check the real exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/ArchiveTestUtil.h"
#include "support/EntryNameCases.h"
#include "archive/clsFileArchive.h"
#include "fileprocs/modFileSystem.h"
#include "platform/Faults.h"
#include "platform/File.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "tools/RunCli.h"
#include "tools/quorvelin/Cli.h"
#include "tools/quorvelin/Internal.h"

#ifndef QV_CLI_PATH
#define QV_CLI_PATH ""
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

// Every file and folder below root, by relative path, with the bytes of the files.
std::map<std::string, Bytes> Tree(const std::string& root) {
    std::map<std::string, Bytes> tree;
    for (const auto& it : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(it.path(), root).generic_string();
        tree[rel] = it.is_directory() ? Bytes{'/'} : ReadFileBytes(it.path().string());
    }
    return tree;
}

struct Cli : ::testing::Test {
    qvtest::TempDir tmp;
    std::string book, stub;
    Bytes stubBytes = Pattern(3001, 7);

    void SetUp() override {
        book = tmp.Sub("book");
        Put("book" + Sep() + "Folivue.exe", Pattern(70000, 1));  // more than two 32 KiB chunks
        Put("book" + Sep() + "readme.txt", qvtest::TextBytes("Read me.\r\n"));
        Put("book" + Sep() + "pics" + Sep() + "cover.jpg", Pattern(5000, 2));
        Put("book" + Sep() + "pics" + Sep() + "empty.bin", {});
        fs::create_directories(tmp.Sub("book" + Sep() + "notes"));
        stub = Put("stub", stubBytes);
    }
    void TearDown() override { platform::faults::Reset(); }

    std::string Put(const std::string& rel, const Bytes& data) {
        return qvtest::PutFile(tmp, rel, data);
    }
    Result Pack(const std::string& out, const std::string& input = "",
                std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"pack", book, "-o", out, "--launcher", stub, "-q"};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunCli(args, input);
    }
    // Files left beside a target while writing it.
    size_t Leftovers() {
        size_t n = 0;
        for (const auto& it : fs::directory_iterator(tmp.Path())) {
            if (Contains(it.path().filename().string(), ".quorvelin-")) ++n;
        }
        return n;
    }
};

// Reads the book the way the launcher does: trailer P, the stored password up to its 0x00, then
// the archive in place at A; extracts it and compares every byte with the source tree.
TEST_F(Cli, PackedBookLoadsInPlaceAndExtractsWhole) {
    const std::string out = tmp.Sub("book.exe");
    const Result r = Pack(out);
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(r.Err, "");

    const Bytes image = ReadFileBytes(out);
    ASSERT_GT(image.size(), stubBytes.size() + 5);
    EXPECT_TRUE(std::equal(stubBytes.begin(), stubBytes.end(), image.begin()));
    const int32_t p = static_cast<int32_t>(qvtest::GetLE(image, image.size() - 4, 4));
    EXPECT_EQ(p, static_cast<int32_t>(stubBytes.size()) + 1);

    const int16_t num = modFileSystem::OpenBinary(out, false);
    int32_t a = p;
    EXPECT_EQ(modFileSystem::ReadZString(num, a), "");
    modFileSystem::CloseFileNumber(num);
    EXPECT_EQ(a, p + 1);

    qvtest::Recorder events;
    clsFileArchive archive(tmp.Sub("scratch"));
    archive.SetEvents(&events);
    archive.LoadFile(out, true, a, "");
    ASSERT_EQ(archive.FileCount(), 7);
    const std::string target = tmp.Sub("out");
    fs::create_directories(target);
    archive.ExtractAll(target);
    EXPECT_TRUE(events.Errors.empty());
    archive.Terminate();
    EXPECT_EQ(Tree(target + Sep() + "book"), Tree(book));

    const Result info = RunCli({"info", out});
    ASSERT_EQ(info.Code, 0) << info.Err;
    EXPECT_TRUE(Contains(info.Out, "Type: packaged e-book\n")) << info.Out;
    EXPECT_TRUE(Contains(info.Out, "Payload position: " + std::to_string(p) + "\n"));
    EXPECT_TRUE(Contains(info.Out, "Archive position: " + std::to_string(p + 1) + "\n"));
    EXPECT_TRUE(Contains(info.Out, "Stored password: no\n"));
    EXPECT_TRUE(Contains(info.Out, "Entries: 7\n"));
    EXPECT_TRUE(Contains(info.Out, "Data bytes: 75010\n"));
    EXPECT_TRUE(Contains(info.Out, "Viewer: book\\Folivue.exe\n"));
}

TEST_F(Cli, PackingTwiceGivesTheSameBytes) {
    ASSERT_EQ(Pack(tmp.Sub("one.exe")).Code, 0);
    ASSERT_EQ(Pack(tmp.Sub("two.exe")).Code, 0);
    EXPECT_EQ(ReadFileBytes(tmp.Sub("one.exe")), ReadFileBytes(tmp.Sub("two.exe")));
    // Writing over an existing book leaves the same bytes and nothing beside it.
    ASSERT_EQ(Pack(tmp.Sub("two.exe")).Code, 0);
    EXPECT_EQ(ReadFileBytes(tmp.Sub("one.exe")), ReadFileBytes(tmp.Sub("two.exe")));
    EXPECT_EQ(Leftovers(), 0u);
}

TEST_F(Cli, WithoutTheTempVariableThereIsNoScratchFolder) {
    // On Windows the temp folder is `temp` alone: unset, the command stops, naming it, instead
    // of making its scratch folder at the drive's root. (POSIX always has /tmp at least.)
    if (platform::kSep == '/') GTEST_SKIP() << "POSIX falls back to /tmp";
    const std::string arc = tmp.Sub("a.mar");
    ASSERT_EQ(RunCli({"create", arc, book, "-q"}).Code, 0);
    const std::string saved = platform::Environ("temp");
    platform::SetEnviron("temp", "");
    const Result r = RunCli({"extract", arc, "-C", tmp.Sub("x"), "-q"});
    platform::SetEnviron("temp", saved);
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(Contains(r.Err, "temp: is not set")) << r.Err;
    EXPECT_FALSE(fs::exists(tmp.Sub("x") + Sep() + "book"));
}

TEST_F(Cli, StoredPasswordGuardsExtraction) {
    const std::string out = tmp.Sub("locked.exe");
    ASSERT_EQ(Pack(out, "s3cret\n", {"--password-stdin"}).Code, 0);
    const Bytes image = ReadFileBytes(out);
    const size_t p = stubBytes.size();
    EXPECT_EQ(Bytes(image.begin() + p, image.begin() + p + 7),
              qvtest::TextBytes(std::string("s3cret\0", 7)));

    const Result info = RunCli({"info", out});
    EXPECT_TRUE(Contains(info.Out, "Stored password: yes\n"));
    EXPECT_FALSE(Contains(info.Out, "s3cret"));
    EXPECT_TRUE(Contains(info.Out, "Header password: no\n"));  // the archive header carries none

    const std::string target = tmp.Sub("x");
    struct Case {
        std::vector<std::string> Args;
        std::string Input;
        int Code;
        std::string Message;
    };
    const Case cases[] = {
        {{"extract", out, "-C", target, "--password-stdin"}, "wrong\n", 1, "wrong password"},
        {{"extract", out, "-C", target}, "", 1, "give it with --password-stdin"},
        {{"extract", out, "-C", target, "--password-stdin"}, "", 1, "no password"},
    };
    for (const Case& c : cases) {
        const Result r = RunCli(c.Args, c.Input);
        EXPECT_EQ(r.Code, c.Code) << c.Input;
        EXPECT_TRUE(Contains(r.Err, c.Message)) << r.Err;
        EXPECT_FALSE(fs::exists(target + Sep() + "book")) << "extracted without the password";
    }
    const Result ok = RunCli({"extract", out, "-C", target, "--password-stdin"}, "s3cret\r\n");
    ASSERT_EQ(ok.Code, 0) << ok.Err;
    EXPECT_EQ(Tree(target + Sep() + "book"), Tree(book));
}

TEST_F(Cli, PlainArchiveCommands) {
    const std::string arc = tmp.Sub("plain.qva");
    const std::string pwFile = Put("pw.txt", qvtest::TextBytes("hush\n"));
    Result r = RunCli({"create", arc, book, "--password-file", pwFile, "-q"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    const Bytes header = ReadFileBytes(arc);
    EXPECT_EQ(qvtest::GetLE(header, 64, 2), 0xFFFFu);
    EXPECT_EQ(static_cast<int32_t>(qvtest::GetLE(header, 66, 4)), archive::HashPassword("hush"));

    r = RunCli({"info", arc});
    EXPECT_TRUE(Contains(r.Out, "Type: plain archive\n")) << r.Out;
    EXPECT_TRUE(Contains(r.Out, "Archive position: 1\n"));
    EXPECT_TRUE(Contains(r.Out, "Header password: yes\n"));

    r = RunCli({"list", arc});
    ASSERT_EQ(r.Code, 0) << r.Err;
    // Names shown with this system's separator.
    EXPECT_TRUE(Contains(r.Out, "       70000  2  book" + Sep() + "Folivue.exe\n")) << r.Out;
    EXPECT_TRUE(Contains(r.Out, "          10  4  book" + Sep() + "readme.txt\n"));

    // Rename a folder (it moves with its contents), remove a file; the header password stays.
    r = RunCli(
        {"rename", arc, "book" + Sep() + "PICS", "book" + Sep() + "images", "--password-stdin"},
        "hush\n");
    ASSERT_EQ(r.Code, 0) << r.Err;
    r = RunCli({"remove", arc, "book\\readme.txt", "--password-stdin"}, "hush\n");
    ASSERT_EQ(r.Code, 0) << r.Err;
    r = RunCli({"list", arc, "--json"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    const std::string want =
        platform::kSep == '/'
            ? "{\"type\": \"archive\", \"platform\": null, \"architecture\": null, \"opens\": "
              "null, "
              "\"entries\": [\n"
              "  {\"name\": \"book\\\\\", \"shown\": \"book/\", \"size\": 0, \"kind\": 0},\n"
              "  {\"name\": \"book\\\\Folivue.exe\", \"shown\": \"book/Folivue.exe\", "
              "\"size\": 70000, \"kind\": 2},\n"
              "  {\"name\": \"book\\\\notes\\\\\", \"shown\": \"book/notes/\", \"size\": 0, "
              "\"kind\": 0},\n"
              "  {\"name\": \"book\\\\images\\\\\", \"shown\": \"book/images/\", \"size\": 0, "
              "\"kind\": 0},\n"
              "  {\"name\": \"book\\\\images\\\\cover.jpg\", \"shown\": "
              "\"book/images/cover.jpg\", \"size\": 5000, \"kind\": 0},\n"
              "  {\"name\": \"book\\\\images\\\\empty.bin\", \"shown\": "
              "\"book/images/empty.bin\", \"size\": 0, \"kind\": 2}\n"
              "]}\n"
            : r.Out;  // the enumeration order is the file system's there
    EXPECT_EQ(r.Out, want);
    EXPECT_EQ(qvtest::GetLE(ReadFileBytes(arc), 64, 2), 0xFFFFu);  // still passworded

    // Extract one entry (at its stored path; --flat without its folders) and then everything.
    const std::string target = tmp.Sub("x");
    r = RunCli({"extract", arc, "book/images/cover.jpg", "-C", target, "--password-stdin"},
               "hush\n");
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(Tree(target), (std::map<std::string, Bytes>{
                                {"book", {'/'}},
                                {"book/images", {'/'}},
                                {"book/images/cover.jpg", Pattern(5000, 2)},
                            }));
    fs::remove_all(target);
    r = RunCli(
        {"extract", arc, "book/images/cover.jpg", "-C", target, "--password-stdin", "--flat"},
        "hush\n");
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(ReadFileBytes(target + Sep() + "cover.jpg"), Pattern(5000, 2));
    r = RunCli({"extract", arc, "-C", target, "--password-stdin"}, "nope\n");
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(Contains(r.Err, "wrong password")) << r.Err;
    r = RunCli({"extract", arc, "-C", target, "--password-stdin"}, "hush\n");
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(ReadFileBytes(target + Sep() + "book" + Sep() + "images" + Sep() + "cover.jpg"),
              Pattern(5000, 2));
    EXPECT_FALSE(fs::exists(target + Sep() + "book" + Sep() + "readme.txt"));

    // A failed edit leaves the archive as it was.
    const Bytes before = ReadFileBytes(arc);
    struct Case {
        std::vector<std::string> Args;
        std::string Message;
    };
    const Case cases[] = {
        {{"rename", arc, "book\\Folivue.exe", "BOOK\\NOTES\\", "--password-stdin"},
         "cannot end in a separator"},
        {{"rename", arc, "book\\Folivue.exe", "book\\IMAGES", "--password-stdin"}, "collides"},
        {{"rename", arc, "book\\Folivue.exe", "book\\..\\x.exe", "--password-stdin"}, "\"..\""},
        {{"rename", arc, "book\\missing.txt", "book\\x.txt", "--password-stdin"},
         "not in the archive"},
        {{"remove", arc, "book\\readme.txt", "--password-stdin"}, "not in the archive"},
    };
    for (const Case& c : cases) {
        r = RunCli(c.Args, "hush\n");
        EXPECT_EQ(r.Code, 1) << c.Args[2];
        EXPECT_TRUE(Contains(r.Err, c.Message)) << r.Err;
    }
    EXPECT_EQ(ReadFileBytes(arc), before);
    EXPECT_EQ(Leftovers(), 0u);
}

TEST_F(Cli, BadInputIsOneClearErrorAndLosesNothing) {
    const std::string out = Put("out.exe", qvtest::TextBytes("old book"));
    Put("a" + Sep() + "readme.txt", Pattern(3));
    Put("b" + Sep() + "README.TXT", Pattern(4));
    Put("nv" + Sep() + "a.txt", Pattern(5));
    Put("zero.txt", qvtest::TextBytes(std::string("pass\0word\n", 10)));
    fs::create_directories(tmp.Sub("folder.exe"));
    const std::string launcherStub = "--launcher=" + stub;

    struct Case {
        std::vector<std::string> Args;
        std::string Input;
        int Code;
        std::string Message;
    };
    const std::vector<Case> cases = {
        {{"pack", tmp.Sub("missing"), "-o", out, launcherStub},
         "",
         1,
         "missing: no such file or folder"},
        {{"pack", book, tmp.Sub("a" + Sep() + "readme.txt"), tmp.Sub("b" + Sep() + "README.TXT"),
          "-o", out, launcherStub},
         "",
         1,
         "README.TXT: name collides with readme.txt (names are compared without regard to case)"},
        // The second copy of a folder is named once, not again for each entry below it, and
        // called identical, not a clash of case.
        {{"pack", book, book, "-o", out, launcherStub},
         "",
         1,
         "book" + Sep() + ": name is identical to that of book" + Sep() +
             " (the same source given twice?)\n"},
        {{"pack", book, "-o", tmp.Sub("folder.exe"), launcherStub},
         "",
         1,
         "folder.exe: is a folder"},
        {{"pack", tmp.Sub("nv"), "-o", out, launcherStub}, "", 1, "Folivue.exe"},
        {{"pack", book, "-o", out, "--launcher", tmp.Sub("nolauncher")},
         "",
         1,
         "launcher not found"},
        {{"pack", book, "-o", out, launcherStub, "--password-file", tmp.Sub("zero.txt")},
         "",
         1,
         "zero byte"},
        {{"pack", book, "-o", out, launcherStub, "--password-stdin"}, "", 1, "no password line"},
        {{"create", out, tmp.Sub("missing")}, "", 1, "no such file or folder"},
        {{"list", stub}, "", 1, "neither an archive nor a packaged e-book"},
        {{"list", tmp.Sub("missing")}, "", 1, "no such file"},
        {{"info", tmp.Sub("folder.exe")}, "", 1, "is a folder"},
        {{"pack", book, "-o", out, "--password", "x"}, "", 2, ""},
        {{"pack", book, "-o", out, "--password-stdin", "--password-file", stub}, "", 2, ""},
        {{"pack"}, "", 2, ""},
        {{"frobnicate"}, "", 2, ""},
        {{}, "", 2, ""},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.Args) line += a + " ";
        SCOPED_TRACE(line);
        const Result r = RunCli(c.Args, c.Input);
        EXPECT_EQ(r.Code, c.Code);
        EXPECT_FALSE(r.Err.empty());
        if (c.Code == 1) {
            EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
            EXPECT_EQ(r.Err.rfind("quorvelin: ", 0), 0u) << r.Err;
            EXPECT_TRUE(Contains(r.Err, c.Message)) << r.Err;
        }
        EXPECT_EQ(ReadFileBytes(out), qvtest::TextBytes("old book"));
    }
    EXPECT_EQ(Leftovers(), 0u);

    // --allow-no-viewer lets a book without a viewer through; a packaged book is not edited.
    ASSERT_EQ(RunCli({"pack", tmp.Sub("nv"), "-o", out, launcherStub, "--allow-no-viewer"}).Code,
              0);
    const Result edit = RunCli({"remove", out, "nv\\a.txt"});
    EXPECT_EQ(edit.Code, 1);
    EXPECT_TRUE(Contains(edit.Err, "packaged e-book")) << edit.Err;

    // Help on every command.
    for (const char* command :
         {"pack", "create", "list", "extract", "info", "test", "rename", "remove"}) {
        const Result help = RunCli({command, "--help"});
        EXPECT_EQ(help.Code, 0) << command;
        EXPECT_TRUE(Contains(help.Out, std::string("quorvelin ") + command)) << help.Out;
    }
}

TEST_F(Cli, NamesAnArchiveCannotKeepAreRefused) {
    if (platform::kSep == '\\') GTEST_SKIP() << "paths this long need long-path support on Windows";
    const std::string deep =
        "book" + Sep() + std::string(150, 'd') + Sep() + std::string(110, 'f') + ".txt";
    Put(deep, Pattern(1));
    const Result r = Pack(tmp.Sub("long.exe"));
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(Contains(r.Err, "characters long; an archive keeps at most 256")) << r.Err;
    EXPECT_FALSE(fs::exists(tmp.Sub("long.exe")));

    fs::remove_all(tmp.Sub("book" + Sep() + std::string(150, 'd')));
    Put("book" + Sep() + "\xE6\x97\xA5.txt",
        Pattern(1));  // UTF-8 of a character Windows-1252 lacks
    const Result cp = Pack(tmp.Sub("cp.exe"));
    EXPECT_EQ(cp.Code, 1);
    EXPECT_TRUE(Contains(cp.Err, "code page")) << cp.Err;
    EXPECT_TRUE(Contains(cp.Err, "\xE6\x97\xA5.txt")) << cp.Err;  // named, as it is on disk
    EXPECT_FALSE(fs::exists(tmp.Sub("cp.exe")));
}

TEST_F(Cli, PayloadPast2GiBIsRefusedBeforeWriting) {
    if (platform::kSep == '\\') GTEST_SKIP() << "needs a sparse 2 GiB file";
    const std::string big = tmp.Sub("book" + Sep() + "big.bin");
    WriteFileBytes(big, {});
    fs::resize_file(big, (int64_t{1} << 31) - 5000);
    const Result r = Pack(tmp.Sub("big.exe"));
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(Contains(r.Err, "larger than 2 GiB")) << r.Err;
    EXPECT_FALSE(fs::exists(tmp.Sub("big.exe")));
    EXPECT_EQ(Leftovers(), 0u);
}

// A disk that fills at any write: either a whole, correct book or an error with the old book
// intact and nothing left beside it.
TEST_F(Cli, DiskFullAtAnyWriteLeavesTheOldBookWhole) {
    const std::string ref = tmp.Sub("ref.exe");
    ASSERT_EQ(Pack(ref).Code, 0);
    const Bytes reference = ReadFileBytes(ref);
    const std::string out = tmp.Sub("out.exe");
    bool failed = false, succeeded = false;
    for (int n = 1; n <= 60 && !succeeded; ++n) {
        WriteFileBytes(out, qvtest::TextBytes("old book"));
        platform::faults::FailNth(platform::faults::Op::Write, n, true);
        const Result r = Pack(out);
        platform::faults::Reset();
        if (r.Code == 0) {
            succeeded = true;
            EXPECT_EQ(ReadFileBytes(out), reference) << "write " << n;
        } else {
            failed = true;
            EXPECT_EQ(r.Code, 1);
            EXPECT_EQ(ReadFileBytes(out), qvtest::TextBytes("old book")) << "write " << n;
            EXPECT_TRUE(Contains(r.Err, "Disk full") || Contains(r.Err, "disk is full") ||
                        Contains(r.Err, "could not be written"))
                << r.Err;
        }
        EXPECT_EQ(Leftovers(), 0u) << "write " << n;
    }
    EXPECT_TRUE(failed);
    EXPECT_TRUE(succeeded) << "every injected fault hit the book";

    // The same for an edit of a plain archive: the original stays until the new one is whole.
    const std::string arc = tmp.Sub("plain.qva");
    ASSERT_EQ(RunCli({"create", arc, book, "-q"}).Code, 0);
    const Bytes original = ReadFileBytes(arc);
    succeeded = failed = false;
    for (int n = 1; n <= 60 && !succeeded; ++n) {
        platform::faults::FailNth(platform::faults::Op::Write, n, true);
        const Result r = RunCli({"remove", arc, "book\\pics\\cover.jpg", "-q"});
        platform::faults::Reset();
        if (r.Code == 0) {
            succeeded = true;
        } else {
            failed = true;
            EXPECT_EQ(ReadFileBytes(arc), original) << "write " << n << ": " << r.Err;
        }
        EXPECT_EQ(Leftovers(), 0u) << "write " << n;
    }
    EXPECT_TRUE(failed);
    ASSERT_TRUE(succeeded);
    EXPECT_EQ(ReadFileBytes(arc).size(), original.size() - archive::kEntrySize - 5000);
}

// The built executable: real exit codes, and a book executable on POSIX.
TEST_F(Cli, BuiltExecutableExitCodes) {
    const std::string cli = QV_CLI_PATH;
    if (cli.empty() || platform::kSep == '\\') GTEST_SKIP() << "runs the Linux executable";
    const std::string out = tmp.Sub("run.exe");
    EXPECT_EQ(platform::RunAndWait(cli, {"pack", book, "-o", out, "--launcher", stub, "-q"}), 0);
    const fs::perms perms = fs::status(out).permissions();
    EXPECT_EQ(perms & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(ReadFileBytes(out).size(),
              stubBytes.size() + 1 + archive::kHeaderSize + 7 * archive::kEntrySize + 75010 + 4);
    EXPECT_EQ(platform::RunAndWait(cli, {"list", tmp.Sub("missing")}), 1);
    EXPECT_EQ(platform::RunAndWait(cli, {"list"}), 2);
}

// The packer refuses every name extraction refuses (it may refuse more): each refused name of the
// extractor's table is checked by the packer's name check, and packed as a real file wherever
// the file system can hold such a name.
TEST_F(Cli, PackRefusesEveryNameExtractionRefuses) {
    size_t packed = 0;
    for (size_t i = 0; i < qvtest::EntryNameCases().size(); ++i) {
        const qvtest::EntryNameCase& c = qvtest::EntryNameCases()[i];
        if (c.safe) continue;
        SCOPED_TRACE(c.name);
        EXPECT_NE(packing::NameProblem(c.name), "");
        const bool canBeAFile = !c.name.empty() && c.name != "." && c.name != ".." &&
                                c.name.find_first_of(std::string("/\0", 2)) == std::string::npos;
        if (!canBeAFile || platform::kSep == '\\') continue;  // Windows refuses most of them
        // The file's name on disk, and as the CLI is given it, is UTF-8; the book would store
        // it in its code page.
        const std::string folder = tmp.Sub("n" + std::to_string(i));
        fs::create_directories(folder);
        const std::string onDisk = platform::Utf8FromBookText(c.name);
        WriteFileBytes((fs::path(folder) / onDisk).string(), Pattern(3));
        const std::string out = tmp.Sub("n" + std::to_string(i) + ".exe");
        const Result r = RunCli({"pack", folder + Sep() + onDisk, "-o", out, "--launcher", stub,
                                 "-q", "--allow-no-viewer"});
        EXPECT_EQ(r.Code, 1) << r.Err;
        EXPECT_TRUE(Contains(r.Err, "name")) << r.Err;
        EXPECT_FALSE(fs::exists(out));
        ++packed;
    }
    if (platform::kSep == '/') {
        EXPECT_GT(packed, 30u);  // the table's names really went through pack
    }
    EXPECT_EQ(Leftovers(), 0u);
}

// An archive as the container leaves it in its working file (folder entries with DataPos 0):
// the launcher reads it, so list and extract do too.
TEST_F(Cli, WorkingFileLayoutIsListedAndExtracted) {
    const std::string arc = tmp.Sub("work.arc");
    {
        qvtest::TestArchive work(tmp.Sub("scratch"));
        work.AddFiles(book + Sep());
        ASSERT_EQ(work.FileCount(), 7);
        const std::string working = work.TempArchivePath;
        work.CloseFile();
        WriteFileBytes(arc, ReadFileBytes(working));
    }
    ASSERT_EQ(qvtest::GetLE(ReadFileBytes(arc), 74 + 267, 4), 0u);  // "book\": DataPos 0

    Result r = RunCli({"list", arc});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_TRUE(Contains(r.Out, "          10  4  book" + Sep() + "readme.txt\n")) << r.Out;
    r = RunCli({"info", arc});
    EXPECT_TRUE(Contains(r.Out, "Type: plain archive\n")) << r.Out;
    const std::string target = tmp.Sub("x");
    r = RunCli({"extract", arc, "-C", target, "-q"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(Tree(target + Sep() + "book"), Tree(book));
}

// remove, extract and rename act on the entry whose stored name is exactly the one given; a
// match without regard to case only when it is the only one.
TEST_F(Cli, ExactNamesFirstThenAUniqueMatchWithoutCase) {
    const Bytes twins = qvtest::BuildArchive({{"a.txt", qvtest::TextBytes("lower"), 4},
                                              {"A.txt", qvtest::TextBytes("upper"), 4},
                                              {"b.txt", qvtest::TextBytes("bee"), 4}});
    const std::string arc = Put("c.arc", twins);
    const std::string x = tmp.Sub("x");
    fs::create_directories(x);

    Result r = RunCli({"extract", arc, "A.txt", "-C", x, "-q"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(ReadFileBytes(x + Sep() + "A.txt"), qvtest::TextBytes("upper"));
    r = RunCli({"extract", arc, "B.TXT", "-C", x, "-q"});  // unique without regard to case
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(ReadFileBytes(x + Sep() + "b.txt"), qvtest::TextBytes("bee"));

    for (const std::string command : {"extract", "remove", "rename"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args = {command, arc, "a.TXT"};
        if (command == "rename") args.push_back("z.txt");
        if (command == "extract") args.insert(args.end(), {"-C", x});
        r = RunCli(args);
        EXPECT_EQ(r.Code, 1);
        EXPECT_TRUE(Contains(r.Err, "a.TXT: matches a.txt and A.txt")) << r.Err;
    }
    EXPECT_EQ(ReadFileBytes(arc), twins);

    r = RunCli({"remove", arc, "A.txt", "-q"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    r = RunCli({"list", arc});
    EXPECT_EQ(r.Out, "           5  4  a.txt\n           3  4  b.txt\n");

    const std::string arc2 = Put("c2.arc", twins);
    r = RunCli({"rename", arc2, "A.txt", "c.txt", "-q"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    r = RunCli({"list", arc2});
    EXPECT_EQ(r.Out, "           5  4  a.txt\n           5  4  c.txt\n           3  4  b.txt\n");
}

// A name holding terminal controls (erase the line, go back to its start) is shown escaped to
// people; JSON keeps its own escapes.
TEST_F(Cli, ControlBytesInNamesAreShownEscaped) {
    const std::string evil = "x\x1b[2K\rFolivue.exe";
    const std::string arc = Put("e.arc", qvtest::BuildArchive({{evil, Pattern(4), 2}}));
    Result r = RunCli({"list", arc});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(r.Out, "           4  2  x\\x1b[2K\\x0dFolivue.exe\n");
    r = RunCli({"info", arc});
    EXPECT_TRUE(Contains(r.Out, "Viewer: x\\x1b[2K\\x0dFolivue.exe\n")) << r.Out;
    r = RunCli({"list", arc, "--json"});
    EXPECT_EQ(
        r.Out,
        "{\"type\": \"archive\", \"platform\": null, \"architecture\": null, \"opens\": null, "
        "\"entries\": [\n  {\"name\": \"x\\u001b[2K\\rFolivue.exe\", \"shown\": "
        "\"x\\u001b[2K\\rFolivue.exe\", \"size\": 4, \"kind\": 2}\n]}\n");
    r = RunCli({"extract", arc, "\x1b[2K\x7f", "-C", tmp.Sub("x")});
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(Contains(r.Err, "\\x1b[2K\\x7f: is not in the archive")) << r.Err;
    EXPECT_EQ(r.Err.find('\x1b'), std::string::npos);
}

}  // namespace

// Paths outside the book hold any characters: the CLI packs from, writes to, reads and extracts
// into Greek and Cyrillic folders, and a file name that is not UTF-8 is still a path. What the
// book stores keeps its code page: the names are listed in UTF-8 and typed in UTF-8.
TEST_F(Cli, AnyFolderWorksAndStoredNamesKeepTheBooksCodePage) {
    if (platform::kSep == '\\') GTEST_SKIP() << "POSIX paths (UTF-8 on disk)";
    const std::string greek = "\xCE\x92\xCE\xB9\xCE\xB2\xCE\xBB\xCE\xAF\xCE\xB1";  // Βιβλία
    const std::string cyrillic = "\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB8";       // Книги
    const std::string bookFile = "\xD0\xBA\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0.book";  // книга.book
    const std::string ete = "\xC3\x89t\xC3\xA9.txt";                               // Été.txt
    for (const std::string& top : {greek, cyrillic, std::string("plain")}) {
        Put(top + Sep() + "mybook" + Sep() + "Folivue.exe", Pattern(100, 3));
        Put(top + Sep() + "mybook" + Sep() + "caf\xC3\xA9" + Sep() + ete, Pattern(10, 4));
    }
    const std::string out = tmp.Sub(greek + Sep() + bookFile);
    const Result packed =
        RunCli({"pack", tmp.Sub(cyrillic + Sep() + "mybook"), "-o", out, "--launcher", stub, "-q"});
    ASSERT_EQ(packed.Code, 0) << packed.Err;
    // Only "mybook" and below is stored: the same tree packs to the same bytes from any folder.
    const std::string plain = tmp.Sub("plain.book");
    ASSERT_EQ(
        RunCli({"pack", tmp.Sub("plain" + Sep() + "mybook"), "-o", plain, "--launcher", stub, "-q"})
            .Code,
        0);
    EXPECT_EQ(ReadFileBytes(out), ReadFileBytes(plain));
    // Stored in Windows-1252.
    const Bytes image = ReadFileBytes(out);
    const Bytes stored = qvtest::TextBytes("mybook\\caf\xE9\\\xC9t\xE9.txt");
    EXPECT_NE(std::search(image.begin(), image.end(), stored.begin(), stored.end()), image.end());

    const Result info = RunCli({"info", out});
    EXPECT_EQ(info.Code, 0) << info.Err;
    EXPECT_TRUE(Contains(info.Out, bookFile)) << info.Out;
    const Result list = RunCli({"list", out});
    EXPECT_TRUE(Contains(list.Out, "mybook" + Sep() + "caf\xC3\xA9" + Sep() + ete)) << list.Out;
    const Result json = RunCli({"list", out, "--json"});
    EXPECT_TRUE(Contains(json.Out, "caf\xC3\xA9\\\\" + ete)) << json.Out;

    const std::string into = tmp.Sub(greek + Sep() + "out");
    const Result all = RunCli({"extract", out, "-C", into, "-q"});
    ASSERT_EQ(all.Code, 0) << all.Err;
    EXPECT_EQ(Tree(into + Sep() + "mybook"), Tree(tmp.Sub(cyrillic + Sep() + "mybook")));

    // A typed name is UTF-8, in any case the code page folds.
    const std::string one = tmp.Sub(cyrillic + Sep() + "one");
    const Result typed =
        RunCli({"extract", out, "MYBOOK/CAF\xC3\x89/\xC3\x89T\xC3\x89.TXT", "-C", one, "-q"});
    ASSERT_EQ(typed.Code, 0) << typed.Err;
    EXPECT_EQ(ReadFileBytes(one + Sep() + "mybook" + Sep() + "caf\xC3\xA9" + Sep() + ete),
              Pattern(10, 4));
    const Result missing = RunCli({"extract", out, "mybook/" + greek, "-C", one, "-q"});
    EXPECT_EQ(missing.Code, 1);
    EXPECT_TRUE(Contains(missing.Err, "is not in the archive")) << missing.Err;

    // A plain archive: a new name the code page cannot hold is refused, naming it.
    const std::string plainArchive = tmp.Sub(cyrillic + Sep() + "a.qva");
    ASSERT_EQ(RunCli({"create", plainArchive, tmp.Sub(greek + Sep() + "mybook"), "-q"}).Code, 0);
    const Result renamed =
        RunCli({"rename", plainArchive, "mybook/Folivue.exe", "mybook/" + cyrillic, "-q"});
    EXPECT_EQ(renamed.Code, 1);
    EXPECT_TRUE(Contains(renamed.Err, cyrillic)) << renamed.Err;
    EXPECT_EQ(
        RunCli({"rename", plainArchive, "mybook/Folivue.exe", "mybook/\xC3\xA9.exe", "-q"}).Code,
        0);
    EXPECT_TRUE(Contains(RunCli({"list", plainArchive}).Out, "mybook" + Sep() + "\xC3\xA9.exe"));

    // A book path whose bytes are not UTF-8 is still a path.
    const std::string odd = tmp.Sub("odd\xFF.book");
    ASSERT_EQ(RunCli({"pack", book, "-o", odd, "--launcher", stub, "-q"}).Code, 0);
    const Result oddInfo = RunCli({"info", odd});
    EXPECT_EQ(oddInfo.Code, 0) << oddInfo.Err;
    EXPECT_TRUE(Contains(oddInfo.Out, "odd\\xff.book")) << oddInfo.Out;  // shown escaped
}

// Names starting with "." are hidden to the folder search but are names all the same: every
// command works on a book or archive called so, and none ends with 0 having done nothing.
TEST_F(Cli, DotNamedBooksAndArchivesWorkLikeAnyOther) {
    const std::string dotBook = tmp.Sub(".b"), dotArc = tmp.Sub(".a"), out = tmp.Sub(".out");
    Result r = Pack(dotBook);
    ASSERT_EQ(r.Code, 0) << r.Err;
    ASSERT_GT(fs::file_size(dotBook), stubBytes.size() + 70000);
    r = RunCli({"create", dotArc, book, "-q"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    ASSERT_GT(fs::file_size(dotArc), 70000u);

    // Each step, then what must hold after it.
    const struct {
        std::vector<std::string> Args;
        std::function<void(const Result&)> Check;
    } steps[] = {
        {{"list", dotBook},
         [](const Result& r) {
             EXPECT_TRUE(Contains(r.Out, "book" + Sep() + "Folivue.exe\n")) << r.Out;
         }},
        {{"list", dotArc},
         [](const Result& r) {
             EXPECT_TRUE(Contains(r.Out, "book" + Sep() + "readme.txt\n")) << r.Out;
         }},
        {{"extract", dotBook, "-C", out},
         [&](const Result&) {
             EXPECT_EQ(ReadFileBytes(out + Sep() + "book" + Sep() + "Folivue.exe"),
                       Pattern(70000, 1));
         }},
        {{"rename", dotArc, "book\\readme.txt", "book\\read.txt"},
         [&](const Result&) {
             const Result l = RunCli({"list", dotArc});
             EXPECT_TRUE(Contains(l.Out, "book" + Sep() + "read.txt\n")) << l.Out;
             EXPECT_FALSE(Contains(l.Out, "book" + Sep() + "readme.txt\n")) << l.Out;
         }},
        {{"remove", dotArc, "book\\read.txt"},
         [&](const Result&) {
             const Result l = RunCli({"list", dotArc});
             EXPECT_FALSE(Contains(l.Out, "read.txt")) << l.Out;
             EXPECT_TRUE(Contains(l.Out, "book" + Sep() + "Folivue.exe\n")) << l.Out;
         }},
        {{"extract", dotArc, "-C", out + Sep() + ".again"},
         [&](const Result&) {
             EXPECT_EQ(ReadFileBytes(out + Sep() + ".again" + Sep() + "book" + Sep() + "pics" +
                                     Sep() + "cover.jpg"),
                       Pattern(5000, 2));
         }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.Args[0] + " " + s.Args[1]);
        r = RunCli(s.Args);
        ASSERT_EQ(r.Code, 0) << r.Err;
        s.Check(r);
    }
}
