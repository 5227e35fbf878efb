// The paths an author gives, as the guide writes them: the store-as forms name the default book
// after the name stored; exclusions take the same forms in pack and extract (the stored path,
// with its folders or without); test --against compares what the author gave, through the folder
// compared with and never through a link; and the habits tar users bring: no book on a terminal,
// extract -C making its folders, list NAME..., extract -v, names shown with this system's
// separator.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/ArchiveTestUtil.h"
#include "tools/RunCli.h"
#include "tools/quorvelin/Internal.h"

namespace {

namespace fs = std::filesystem;
using qvtest::Bytes;
using qvtest::Contains;
using qvtest::RunCli;
using qvtest::Sep;
using Result = qvtest::CliResult;

struct AuthorPaths : ::testing::Test {
    qvtest::TempDir tmp;
    std::string stub;  // a launcher image of no known kind, as the format's harness uses

    void SetUp() override { stub = Put("stub", qvtest::Pattern(800, 9)); }

    // rel with "/" between its parts, written below tmp; its path.
    std::string Put(const std::string& rel, const Bytes& data) {
        return qvtest::PutFile(tmp, Native(rel), data);
    }
    static std::string Native(std::string rel) {
        std::replace(rel.begin(), rel.end(), '/', Sep()[0]);
        return rel;
    }
    // The manual of these tests: src/debref/{ch1,ch2}.html, src/debref/sub/{ch10.html,x.png}.
    std::string Manual() {
        Put("src/debref/ch1.html", qvtest::TextBytes("one"));
        Put("src/debref/ch2.html", qvtest::TextBytes("two"));
        Put("src/debref/sub/ch10.html", qvtest::TextBytes("ten"));
        Put("src/debref/sub/x.png", qvtest::Pattern(200, 4));
        return tmp.Sub(Native("src/debref"));
    }
    // The stored names of a book's or archive's entries, "/" between their parts.
    static std::set<std::string> Stored(const std::string& file, bool filesOnly = false) {
        std::set<std::string> names;
        for (const qvcli::ListedEntry& e : qvcli::Locate(file).Entries) {
            if (filesOnly && e.Folder) continue;
            std::string name = e.Name;
            std::replace(name.begin(), name.end(), '\\', '/');
            names.insert(name);
        }
        return names;
    }
    static std::set<std::string> Files(const std::string& folder) {
        return qvtest::FilesBelow(folder);
    }
};

// Each store-as form the guide gives: the book is written beside the source, named after the
// name stored (never the SOURCE=NAME text), and the source is stored under that name.
TEST_F(AuthorPaths, TheStoreAsFormsOfTheGuide) {
    Put("src/book/index.html", qvtest::TextBytes("<h1>x</h1>"));
    // "Моя книга", made through its UTF-8 path on every platform.
    const fs::path moya =
        tmp.Fs() / "src" /
        fs::u8path("\xD0\x9C\xD0\xBE\xD1\x8F \xD0\xBA\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0");
    fs::create_directories(moya);
    std::ofstream(moya / "index.html") << "<h1>y</h1>";
    Put("src/debref/index.html", qvtest::TextBytes("<h1>z</h1>"));
    Put("src/page.html", qvtest::TextBytes("<h1>p</h1>"));
    struct Case {
        std::string Argument;  // below src, "/" as the guide writes it
        std::string Output;    // the book written below src
        std::string Top;       // the first entry's stored name
    };
    const Case cases[] = {
        {"book/", "book-book", "book/"},
        {"book", "book-book", "book/"},
        {"book/=story/", "story-book", "story/"},
        {"book=story", "story-book", "story/"},
        {"\xD0\x9C\xD0\xBE\xD1\x8F \xD0\xBA\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0/=Book/", "Book-book",
         "Book/"},
        {"debref=Reference", "Reference-book", "Reference/"},
        {"page.html=first.html", "first.html-book", "first.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Argument);
        const std::string out = tmp.Sub(Native("src/" + c.Output));
        const Result r = RunCli({"pack", tmp.Sub("src") + Sep() + c.Argument, "--launcher", stub,
                                 "--allow-no-viewer", "-q"});
        ASSERT_EQ(r.Code, 0) << r.Err;
        ASSERT_TRUE(fs::exists(fs::u8path(out))) << out;
        EXPECT_EQ(*Stored(out).begin(), c.Top);
        fs::remove(fs::u8path(out));
        // Nothing else was written: no book named after the raw argument.
        for (const auto& it : fs::recursive_directory_iterator(tmp.Fs() / "src")) {
            EXPECT_EQ(it.path().filename().u8string().find("-book"), std::string::npos)
                << it.path();
        }
    }
}

// pack --exclude and extract --exclude take the same forms, the folder-prefixed one included,
// and leave out the same entries; a pattern that matched nothing is named (exit 0).
TEST_F(AuthorPaths, ExclusionsTakeTheSameFormsInPackAndExtract) {
    const std::string manual = Manual();
    const std::string all = tmp.Sub("all.qva");
    ASSERT_EQ(RunCli({"create", all, manual, "-q"}).Code, 0);
    const std::set<std::string> every = Stored(all, true);
    struct Case {
        std::string Pattern;
        std::set<std::string> LeftOut;  // files
    };
    const Case cases[] = {
        {"debref/ch1*", {"debref/ch1.html"}},
        {"debref\\ch1*", {"debref/ch1.html"}},
        {"ch1*", {"debref/ch1.html", "debref/sub/ch10.html"}},
        {"sub", {"debref/sub/ch10.html", "debref/sub/x.png"}},
        {"debref/sub", {"debref/sub/ch10.html", "debref/sub/x.png"}},
        {"sub/*.png", {"debref/sub/x.png"}},
        {"debref/sub/*.png", {"debref/sub/x.png"}},
        {"*.png", {"debref/sub/x.png"}},
        {"debref/*.html", {"debref/ch1.html", "debref/ch2.html"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Pattern);
        std::set<std::string> kept;
        std::set_difference(every.begin(), every.end(), c.LeftOut.begin(), c.LeftOut.end(),
                            std::inserter(kept, kept.end()));
        const std::string packed = tmp.Sub("p" + std::to_string(n) + ".qva");
        Result r = RunCli({"create", packed, manual, "--exclude", c.Pattern});
        ASSERT_EQ(r.Code, 0) << r.Err;
        EXPECT_FALSE(Contains(r.Err, "matched nothing")) << r.Err;
        EXPECT_EQ(Stored(packed, true), kept);
        const std::string folder = tmp.Sub("x" + std::to_string(n++));
        r = RunCli({"extract", all, "-C", folder, "--exclude", c.Pattern});
        ASSERT_EQ(r.Code, 0) << r.Err;
        EXPECT_FALSE(Contains(r.Err, "matched nothing")) << r.Err;
        EXPECT_EQ(Files(folder), kept);
    }

    // A pattern that matched nothing: named, nothing refused; -q keeps quiet about it.
    Result r = RunCli(
        {"create", tmp.Sub("n.qva"), manual, "--exclude", "debref/nothing*", "--exclude", "*.png"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_TRUE(Contains(r.Err, "--exclude 'debref/nothing*' matched nothing")) << r.Err;
    EXPECT_FALSE(Contains(r.Err, "'*.png' matched nothing")) << r.Err;
    r = RunCli({"extract", all, "-C", tmp.Sub("n"), "--exclude", "nothing*"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_TRUE(Contains(r.Err, "--exclude 'nothing*' matched nothing")) << r.Err;
    r = RunCli({"extract", all, "-C", tmp.Sub("n"), "--exclude", "nothing*", "-q"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
}

// A book made with --open carries the opener pack added: test --against names it and does not
// look for it in the folder compared with.
TEST_F(AuthorPaths, TestAgainstAnOpenBookComparesTheAuthorsFiles) {
    Put("cmp/mybook/index.html", qvtest::TextBytes("<h1>My book</h1>"));
    Put("cmp/mybook/pics/cover.png", qvtest::Pattern(300, 2));
    const std::string opener = Put("opener", qvtest::Pattern(2000, 5));
    // A Linux launcher's first bytes: test judges the book's platform by them.
    Bytes elf(64, 0);
    const unsigned char head[] = {0x7f, 'E', 'L', 'F', 2, 1};
    std::copy(std::begin(head), std::end(head), elf.begin());
    elf[18] = 62;  // x86_64
    const std::string linuxStub = Put("linux-stub", elf);
    const std::string book = tmp.Sub("open-book");
    Result r = RunCli({"pack", "--open", "index.html", tmp.Sub(Native("cmp/mybook")), "-o", book,
                       "--launcher", linuxStub, "--opener", opener, "-q"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    r = RunCli({"test", book, "--against", tmp.Sub("cmp")});
    EXPECT_EQ(r.Code, 0) << r.Out << r.Err;
    EXPECT_TRUE(Contains(r.Out, "Folivue.exe, the opener pack added for --open")) << r.Out;
    // The author's own files are still compared.
    Put("cmp/mybook/index.html", qvtest::TextBytes("<h1>My book!</h1>"));
    r = RunCli({"test", book, "--against", tmp.Sub("cmp")});
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(Contains(r.Out, "size differs")) << r.Out;
    EXPECT_FALSE(Contains(r.Out, "Folivue.exe")) << r.Out;
}

#ifndef _WIN32
// A link in the folder compared with is named as a link, never followed: neither the size nor
// the bytes of the file or folder it leads to are read or reported.
TEST_F(AuthorPaths, TestAgainstNeverFollowsALink) {
    Put("src/book/a.txt", qvtest::TextBytes("the author's page"));
    Put("src/book/sub/b.txt", qvtest::TextBytes("below"));
    const std::string book = tmp.Sub("b.qva");
    ASSERT_EQ(RunCli({"create", book, tmp.Sub("src/book"), "-q"}).Code, 0);
    // The folder compared with: a.txt a link to someone else's file of another size, sub a link
    // to a folder holding the same b.txt.
    const std::string secret = Put("elsewhere/secret.txt", qvtest::Pattern(12345, 3));
    Put("elsewhere/sub/b.txt", qvtest::TextBytes("below"));
    fs::create_directories(tmp.Fs() / "cmp" / "book");
    fs::create_symlink(secret, tmp.Fs() / "cmp" / "book" / "a.txt");
    fs::create_directory_symlink(tmp.Fs() / "elsewhere" / "sub", tmp.Fs() / "cmp" / "book" / "sub");
    const Result r = RunCli({"test", book, "--against", tmp.Sub("cmp")});
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(Contains(r.Out, "book/a.txt is a symbolic link (links are not followed)")) << r.Out;
    EXPECT_TRUE(Contains(r.Out, "book/sub is a symbolic link (links are not followed)")) << r.Out;
    EXPECT_FALSE(Contains(r.Out, "12345")) << r.Out;
    EXPECT_FALSE(Contains(r.Out, "differs")) << r.Out;
}

// Two names that differ only in case: the message names the ways out, and the exclusion it
// gives works as written.
TEST_F(AuthorPaths, TheClashMessageNamesTheWaysOut) {
    Put("src/man/FAQ.html", qvtest::TextBytes("big FAQ"));
    Put("src/man/faq.html", qvtest::TextBytes("small"));
    const std::string out = tmp.Sub("c.qva");
    Result r = RunCli({"create", out, tmp.Sub("src/man")});
    ASSERT_EQ(r.Code, 1);
    EXPECT_TRUE(Contains(r.Err, "SOURCE=NAME")) << r.Err;
    const size_t at = r.Err.find("--exclude '");
    ASSERT_NE(at, std::string::npos) << r.Err;
    const size_t from = at + std::string("--exclude '").size();
    const std::string pattern = r.Err.substr(from, r.Err.find('\'', from) - from);
    r = RunCli({"create", out, tmp.Sub("src/man"), "--exclude", pattern, "-q"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    // The other one is kept.
    EXPECT_EQ(Stored(out, true).size(), 1u);
    EXPECT_EQ(Stored(out, true).count(pattern), 0u) << pattern;
}
#endif

// The habits tar, unzip and 7z users bring.
TEST_F(AuthorPaths, TheHabitsOfTarAndZip) {
    const std::string manual = Manual();
    const std::string all = tmp.Sub("all.qva");
    ASSERT_EQ(RunCli({"create", all, manual, "-q"}).Code, 0);

    // No book or archive on a terminal; through a pipe it is written.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"pack", manual, "-o", "-", "--launcher", stub,
                                   "--allow-no-viewer"},
          std::vector<std::string>{"create", "-", manual}}) {
        SCOPED_TRACE(args[0]);
        Result r = qvtest::RunCliOnTerminal(args);
        EXPECT_EQ(r.Code, 1);
        EXPECT_EQ(r.Out, "");
        EXPECT_TRUE(Contains(r.Err, "standard output: is a terminal")) << r.Err;
        r = RunCli(args);
        EXPECT_EQ(r.Code, 0) << r.Err;
        EXPECT_GT(r.Out.size(), 100u);
    }

    // extract -C makes the folders above the target.
    const std::string deep = tmp.Sub(Native("a/b/c"));
    Result r = RunCli({"extract", all, "-C", deep, "-q"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(Files(deep).count("debref/ch1.html"), 1u);

    // A folder of pages without a viewer: the way out through --open is named.
    r = RunCli({"pack", manual, "-o", tmp.Sub("nv-book"), "--launcher", stub});
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(Contains(r.Err, "--open PAGE")) << r.Err;

    // list NAME... takes extract's names and patterns, a folder with what is below it.
    struct Case {
        std::vector<std::string> Names;
        std::vector<std::string> Listed;  // the names list shows, in order
    };
    const std::string s = Sep();
    const Case cases[] = {
        {{"debref/sub"},
         {"debref" + s + "sub" + s, "debref" + s + "sub" + s + "ch10.html",
          "debref" + s + "sub" + s + "x.png"}},
        {{"*.png"}, {"debref" + s + "sub" + s + "x.png"}},
        {{"debref/ch?.html", "debref\\sub\\x.png"},
         {"debref" + s + "ch1.html", "debref" + s + "ch2.html",
          "debref" + s + "sub" + s + "x.png"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"list", all};
        args.insert(args.end(), c.Names.begin(), c.Names.end());
        r = RunCli(args);
        ASSERT_EQ(r.Code, 0) << r.Err;
        std::vector<std::string> listed;
        for (size_t at = 0; at < r.Out.size();) {
            const size_t end = r.Out.find('\n', at);
            const std::string line = r.Out.substr(at, end - at);
            listed.push_back(line.substr(line.rfind("  ") + 2));
            at = end + 1;
        }
        EXPECT_EQ(listed, c.Listed) << c.Names.front();
    }
    r = RunCli({"list", all, "nothing*"});
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(Contains(r.Err, "nothing*: is not in the archive")) << r.Err;

    // --json gives the stored name and the shown one.
    r = RunCli({"list", "--json", all, "debref/ch1.html"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_TRUE(Contains(r.Out, "\"name\": \"debref\\\\ch1.html\", \"shown\": \"debref" +
                                    std::string(s == "\\" ? "\\\\" : "/") + "ch1.html\""))
        << r.Out;

    // extract -v names each entry as it is written, as list shows it.
    r = RunCli({"extract", all, "debref/sub", "-C", tmp.Sub("v"), "-v"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_TRUE(Contains(r.Out, "debref" + s + "sub" + s + "ch10.html\n")) << r.Out;
    EXPECT_FALSE(Contains(r.Out, "ch1.html\n")) << r.Out;
}

// "/" separates folders in a source on every platform (on Windows "\" too): the source's last
// part is its name.
TEST_F(AuthorPaths, ASourceWithSlashesIsNamedByItsLastPart) {
    Put("sub/book2/a.txt", qvtest::TextBytes("a"));
    const std::string out = tmp.Sub("c.qva");
    const Result r = RunCli({"create", out, tmp.Path() + "/sub/book2", "-q"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(Stored(out), (std::set<std::string>{"book2/", "book2/a.txt"}));
    // The default book of such a source lies beside it.
    const Result p =
        RunCli({"pack", tmp.Path() + "/sub/book2/", "--launcher", stub, "--allow-no-viewer", "-q"});
    ASSERT_EQ(p.Code, 0) << p.Err;
    EXPECT_TRUE(fs::exists(tmp.Fs() / "sub" / "book2-book"));
}

}  // namespace
