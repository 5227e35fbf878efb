// What extract writes, chosen as tar's users choose: wildcard names matched against the stored
// paths (either separator), --exclude, -k keeping files already there; and the password options
// of rename and remove.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/ArchiveTestUtil.h"
#include "tools/RunCli.h"

namespace {

namespace fs = std::filesystem;
using qvtest::Bytes;
using qvtest::Pattern;
using qvtest::ReadFileBytes;
using qvtest::Sep;

using qvtest::Contains;
using qvtest::RunCli;
using Result = qvtest::CliResult;

// Each test gets a fresh temporary folder in tmp holding six source files and an archive at arc
// made from the manual folder and top.png, so entries are stored under manual and at the top
// level.
struct ExtractChoice : ::testing::Test {
    qvtest::TempDir tmp;
    std::string arc;

    void SetUp() override {
        // The names are written with '/' and turned into the platform separator below, so the same
        // list serves as stored names and as paths on disk.
        for (const std::string rel : {"manual/a.png", "manual/b.png", "manual/sub/c.png",
                                      "manual/d.txt", "manual/[x].png", "top.png"}) {
            std::string path = "src/" + rel;
            for (char& c : path) {
                if (c == '/') c = Sep()[0];
            }
            // The seed hashes the name (seed * 31 + byte), and the size is ten bytes per name
            // character, so every file has its own content; "top.png" gives 70 bytes.
            uint32_t seed = 0;
            for (const char c : rel) seed = seed * 31 + static_cast<unsigned char>(c);
            qvtest::PutFile(tmp, path, Pattern(rel.size() * 10, seed));
        }
        arc = tmp.Sub("a.qva");
        // Stored as manual\... and top.png.
        const Result r = RunCli({"create", arc, tmp.Sub("src" + Sep() + "manual"),
                                 tmp.Sub("src" + Sep() + "top.png"), "-q"});
        // A failing create stops the test here, before any case runs against a missing archive.
        ASSERT_EQ(r.Code, 0) << r.Err;
    }

    // The expected sets below use '/', so each case compares its extracted tree against those
    // forms.
    static std::set<std::string> Files(const std::string& folder) {
        return qvtest::FilesBelow(folder);
    }
};

TEST_F(ExtractChoice, WildcardsAndExcludesChooseByStoredPath) {
    struct Case {
        std::vector<std::string> Args;
        std::set<std::string> Files;
    };
    const std::set<std::string> everyPng = {"manual/a.png", "manual/b.png", "manual/sub/c.png",
                                            "manual/[x].png", "top.png"};
    const Case cases[] = {
        {{"manual/*.png"}, {"manual/a.png", "manual/b.png", "manual/[x].png"}},
        {{"manual\\*.png"}, {"manual/a.png", "manual/b.png", "manual/[x].png"}},
        {{"*.png"}, everyPng},
        {{"manual/?.png"}, {"manual/a.png", "manual/b.png"}},
        {{"manual/[ab].png"}, {"manual/a.png", "manual/b.png"}},
        {{"manual/[!a].png"}, {"manual/b.png"}},
        {{"manual/[a-c].*"}, {"manual/a.png", "manual/b.png"}},
        {{"m*/s*"}, {"manual/sub/c.png"}},         // a folder matched brings what is below it
        {{"manual/[x].png"}, {"manual/[x].png"}},  // a stored name holding "[" is itself
        {{"--exclude", "*.png"}, {"manual/d.txt"}},
        {{"manual", "--exclude", "sub", "--exclude", "?.png"}, {"manual/d.txt", "manual/[x].png"}},
        {{"*.png", "--exclude", "manual/sub"},
         {"manual/a.png", "manual/b.png", "manual/[x].png", "top.png"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.Args) line += a + " ";
        // Failures inside the loop are labelled with that case's arguments.
        SCOPED_TRACE(line);
        const std::string into = tmp.Sub("x" + std::to_string(n++));
        std::vector<std::string> args = {"extract", arc, "-C", into, "-q"};
        // The case's patterns and --exclude options come after the fixed options.
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const Result r = RunCli(args);
        ASSERT_EQ(r.Code, 0) << r.Err;
        EXPECT_EQ(Files(into), c.Files);
    }
    // The bytes are the entry's.
    EXPECT_EQ(ReadFileBytes(tmp.Sub("x0" + Sep() + "manual" + Sep() + "b.png")),
              ReadFileBytes(tmp.Sub("src" + Sep() + "manual" + Sep() + "b.png")));

    // A pattern that matches nothing is an error, and nothing is written.
    const Result none = RunCli({"extract", arc, "-C", tmp.Sub("none"), "manual/*.gif"});
    // Exit code 1 marks a run failure. The message repeats the pattern exactly as it was given.
    EXPECT_EQ(none.Code, 1);
    EXPECT_TRUE(Contains(none.Err, "manual/*.gif: is not in the archive")) << none.Err;
    EXPECT_TRUE(Files(tmp.Sub("none")).empty());
}

TEST_F(ExtractChoice, KeepOldFilesKeepsWhatIsThereAndSaysSo) {
    const std::string into = tmp.Sub("x");
    // A full extract first, then one file is edited and another deleted, so -k meets one file that
    // is present and one that is absent.
    ASSERT_EQ(RunCli({"extract", arc, "-C", into, "-q"}).Code, 0);
    const std::string edited = into + Sep() + "manual" + Sep() + "a.png";
    const std::string gone = into + Sep() + "manual" + Sep() + "d.txt";
    qvtest::WriteFileBytes(edited, qvtest::TextBytes("the author's edit"));
    fs::remove(fs::u8path(gone));

    // Without -q, each kept file is named on stderr with the program prefix and its full path.
    Result r = RunCli({"extract", arc, "-C", into, "-k"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(ReadFileBytes(edited), qvtest::TextBytes("the author's edit"));
    EXPECT_EQ(ReadFileBytes(gone),
              ReadFileBytes(tmp.Sub("src" + Sep() + "manual" + Sep() + "d.txt")));
    EXPECT_TRUE(Contains(r.Err, "quorvelin: " + edited + ": already exists; kept")) << r.Err;
    // The deleted d.txt is restored from the archive, so it is absent from the kept messages.
    EXPECT_FALSE(Contains(r.Err, "d.txt")) << r.Err;  // written, so not named

    // --flat keeps by the flat place; --overwrite (the default) replaces; both at once is a
    // usage error.
    r = RunCli({"extract", arc, "manual/a.png", "--flat", "-C", into + Sep() + "manual", "-k"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(ReadFileBytes(edited), qvtest::TextBytes("the author's edit"));
    EXPECT_TRUE(Contains(r.Err, "already exists; kept")) << r.Err;
    // -q silences the kept messages without changing what is kept.
    r = RunCli({"extract", arc, "-C", into, "-k", "-q"});  // quiet: kept without a word
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(ReadFileBytes(edited), qvtest::TextBytes("the author's edit"));
    r = RunCli({"extract", arc, "-C", into, "-q", "--overwrite"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(ReadFileBytes(edited),
              ReadFileBytes(tmp.Sub("src" + Sep() + "manual" + Sep() + "a.png")));
    // Asking for -k and --overwrite together gives exit code 2, a usage error, and the message
    // starts with the program name.
    r = RunCli({"extract", arc, "-C", into, "-k", "--overwrite"});
    EXPECT_EQ(r.Code, 2);
    EXPECT_EQ(r.Err.rfind("quorvelin: ", 0), 0u) << r.Err;

    // A folder, or a link (even one leading nowhere), in a file's place is kept too, and named.
    const std::string folder = into + Sep() + "manual" + Sep() + "b.png";
    fs::remove(fs::u8path(folder));
    fs::create_directory(fs::u8path(folder));
    std::vector<std::string> kept = {folder};
    std::error_code linked;
    const std::string link = into + Sep() + "top.png";
    fs::remove(fs::u8path(link));
    // The link is only expected in the messages when it could be made; creating it may fail on
    // some systems, and the error_code form keeps that from throwing.
    fs::create_symlink(fs::u8path(tmp.Sub("nowhere")), fs::u8path(link), linked);
    if (!linked) kept.push_back(link);
    r = RunCli({"extract", arc, "-C", into, "-k"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    for (const std::string& path : kept)
        EXPECT_TRUE(Contains(r.Err, path + ": already exists; kept")) << path << "\n" << r.Err;
    EXPECT_TRUE(fs::is_directory(fs::u8path(folder)));
    // The link's target still does not exist, so extract did not write through the link.
    EXPECT_FALSE(fs::exists(fs::u8path(tmp.Sub("nowhere"))));
}

TEST_F(ExtractChoice, RenameAndRemoveReadThePasswordFromAFile) {
    const std::string pw = qvtest::PutFile(tmp, "pw.txt", qvtest::TextBytes("hush\n"));
    const std::string locked = tmp.Sub("locked.qva");
    // The archive is created with a password read from pw.txt.
    ASSERT_EQ(
        RunCli({"create", locked, tmp.Sub("src" + Sep() + "manual"), "-q", "--password-file", pw})
            .Code,
        0);
    Result r = RunCli({"rename", locked, "manual/d.txt", "manual/e.txt", "--password-file", pw});
    ASSERT_EQ(r.Code, 0) << r.Err;
    r = RunCli({"remove", locked, "manual/a.png", "--password-file", pw});
    ASSERT_EQ(r.Code, 0) << r.Err;
    // list runs without a password and still shows the stored names, so the rename and remove can
    // be seen there.
    r = RunCli({"list", locked});
    EXPECT_TRUE(Contains(r.Out, "manual" + Sep() + "e.txt")) << r.Out;
    EXPECT_FALSE(Contains(r.Out, "manual" + Sep() + "a.png")) << r.Out;
    const std::string wrong = qvtest::PutFile(tmp, "wrong.txt", qvtest::TextBytes("nope\n"));
    r = RunCli({"remove", locked, "manual/b.png", "--password-file", wrong});
    // A wrong password fails with code 1 and the entry stays in the archive.
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(Contains(r.Err, "wrong password")) << r.Err;
    r = RunCli({"remove", locked, "manual/b.png", "--password-file", pw, "--password-stdin"});
    // Giving both password sources at once is a usage error, exit code 2.
    EXPECT_EQ(r.Code, 2);
}

}  // namespace
