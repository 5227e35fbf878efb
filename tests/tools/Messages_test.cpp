// What authors read when something is wrong: one line each, with the program's prefix, in
// their terms (no temporary file names, no errno numbers, identical names called identical).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ArchiveTestUtil.h"
#include "tools/RunCli.h"

namespace {

namespace fs = std::filesystem;
using qvtest::Pattern;
using qvtest::Sep;

using qvtest::Contains;
using qvtest::RunCli;
using Result = qvtest::CliResult;

// Counts every occurrence of part in text, overlapping ones included, because each search restarts
// one past the last hit: Count("aaa", "aa") is 2.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Each test gets a folder book holding a viewer named Folivue.exe and two small pages, plus a
// separate stub file used as the launcher.
struct Messages : ::testing::Test {
    qvtest::TempDir tmp;
    std::string book, stub;
    void SetUp() override {
        qvtest::PutFile(tmp, "book" + Sep() + "Folivue.exe", Pattern(100, 1));
        qvtest::PutFile(tmp, "book" + Sep() + "a.txt", Pattern(10, 2));
        qvtest::PutFile(tmp, "book" + Sep() + "b.txt", Pattern(10, 3));
        book = tmp.Sub("book");
        stub = qvtest::PutFile(tmp, "stub", Pattern(3001, 7));
    }
};

TEST_F(Messages, EachErrorOnceInTheAuthorsTerms) {
    const std::string arc = tmp.Sub("a.qva");
    ASSERT_EQ(RunCli({"create", arc, book, "-q"}).Code, 0);
    // Two levels of folder that do not exist, so writing under it would first need nonexistent to
    // be made; the end of the test checks it never was.
    const std::string missingFolder = tmp.Sub("nonexistent" + Sep() + "dir");
    struct Case {
        std::vector<std::string> Args;
        int Code;
        std::string Says;
        std::vector<std::string> Never;
    };
    // Each case gives the exit code, a phrase the error must contain and phrases it must never
    // contain; the rename names entries with '/', yet the message spells the stored name with a
    // backslash.
    const std::vector<Case> cases = {
        {{"rename", arc, "book/a.txt", "book/b.txt"},
         1,
         "book\\b.txt: another entry already has this name (the names are identical)",
         {"collides", "without regard to case"}},
        {{"pack", book, "-o", missingFolder + Sep() + "book", "--launcher", stub},
         1,
         "cannot be written: the folder " + missingFolder + " does not exist",
         {".tmp", ".quorvelin-", "errno"}},
        {{"create", missingFolder + Sep() + "a.qva", book},
         1,
         "the folder " + missingFolder + " does not exist",
         {".tmp", ".quorvelin-", "errno"}},
        {{"pack", book, "-o", tmp.Sub("o.exe"), "--launcher", stub, "--password-file",
          tmp.Sub("nosuch.txt")},
         1,
         "nosuch.txt: no such password file",
         {"errno", "not found"}},
        // The argument parser's own errors.
        {{"pack"}, 2, "quorvelin: ", {}},
        {{"extract", arc, "--bogus"}, 2, "quorvelin: ", {}},
        {{"list"}, 2, "quorvelin: ", {}},
        {{"extract", arc, "--password-stdin", "--password-file", "x"}, 2, "quorvelin: ", {}},
    };
    for (const Case& c : cases) {
        std::string line;
        // The whole command line, joined with spaces, labels every failure reported inside this
        // iteration.
        for (const std::string& a : c.Args) line += a + " ";
        SCOPED_TRACE(line);
        const Result r = RunCli(c.Args);
        EXPECT_EQ(r.Code, c.Code);
        EXPECT_TRUE(Contains(r.Err, c.Says)) << r.Err;
        for (const std::string& never : c.Never) EXPECT_FALSE(Contains(r.Err, never)) << r.Err;
        // One line, with the prefix; the subject named once.
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
        // rfind from position 0 can only match at the start, so this checks that the error output
        // begins with the prefix.
        EXPECT_EQ(r.Err.rfind("quorvelin: ", 0), 0u) << r.Err;
        // Only the password-file case ends with a nosuch argument; its file name must appear
        // exactly once in the message.
        if (c.Args.back().find("nosuch") != std::string::npos) {
            EXPECT_EQ(Count(r.Err, "nosuch.txt"), 1u) << r.Err;
        }
    }
    EXPECT_FALSE(fs::exists(fs::u8path(tmp.Sub("nonexistent"))));
}

TEST_F(Messages, ALinkToAFolderLeftOutIsCalledALink) {
    // Symbolic links are only made where the separator is '/'.
    if (Sep() != "/") GTEST_SKIP() << "makes a symbolic link";
    // The link up points back at the temporary folder that contains book, so following it would
    // walk into book again.
    fs::create_directory_symlink(tmp.Path(), fs::u8path(book + Sep() + "up"));
    const Result r = RunCli({"pack", book, "-o", tmp.Sub("o.exe"), "--launcher", stub,
                             "--skip-special", "--allow-no-viewer"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    // With --skip-special the pack still succeeds, and the link left out is reported as a single
    // line on standard error.
    EXPECT_EQ(r.Err, "quorvelin: " + book + Sep() + "up: left out: it is a link to a folder\n");
}

}  // namespace
