// pack --open: the book carries our opener as its viewer with the page's stored name appended,
// info and list say which page it opens, and every way of naming no page, a folder, or a page
// next to a viewer of the book's own is refused with nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/ArchiveTestUtil.h"
#include "opener/PageMark.h"
#include "tools/RunCli.h"
#include "tools/quorvelin/Internal.h"

namespace {

namespace fs = std::filesystem;
using qvtest::Bytes;
using qvtest::Contains;
using qvtest::RunCli;
using qvtest::Sep;

// Each test has a page folder mybook with an index page, a picture and a chapter, a stub used as
// launcher, and an opener whose bytes are kept so the packed viewer can be compared with them.
struct Open : ::testing::Test {
    qvtest::TempDir tmp;
    std::string pages, stub, opener, out;
    Bytes openerBytes = qvtest::Pattern(2000, 5);

    void SetUp() override {
        pages = tmp.Sub("mybook");
        Put("mybook/index.html", qvtest::TextBytes("<h1>My book</h1>"));
        Put("mybook/pics/cover.png", qvtest::Pattern(300, 2));
        Put("mybook/chapters/one.html", qvtest::TextBytes("one"));
        stub = Put("stub", qvtest::Pattern(1000, 7));
        opener = Put("opener", openerBytes);
        out = tmp.Sub("out");
    }
    // Turns each '/' of the path into the platform separator before writing, and returns what
    // PutFile returns, the path later passed to the CLI.
    std::string Put(std::string rel, const Bytes& data) {
        for (char& c : rel) {
            if (c == '/') c = Sep()[0];
        }
        return qvtest::PutFile(tmp, rel, data);
    }
    // Packs with --open page into out, always passing the stub, the opener and -q; with no sources
    // given, only the mybook folder is packed.
    qvtest::CliResult Pack(const std::string& page, std::vector<std::string> sources = {}) {
        if (sources.empty()) sources = {pages};
        std::vector<std::string> args{"pack"};
        args.insert(args.end(), sources.begin(), sources.end());
        for (const std::string& a :
             {std::string("-o"), out, std::string("--launcher"), stub, std::string("--opener"),
              opener, std::string("--open"), page, std::string("-q")})
            args.push_back(a);
        return RunCli(args);
    }
};

TEST_F(Open, TheViewerIsTheOpenerWithThePageItOpens) {
    const qvtest::CliResult r = Pack("index.html");
    ASSERT_EQ(r.Code, 0) << r.Err;
    // The viewer is expected as the first entry of the packed book, stored under the name
    // Folivue.exe whatever the opener file is called.
    const qvcli::Located book = qvcli::Locate(out);
    ASSERT_FALSE(book.Entries.empty());
    const qvcli::ListedEntry& viewer = book.Entries.front();
    EXPECT_EQ(viewer.Name, "Folivue.exe");
    // The opener's bytes, the page's stored name, its length (4 bytes LE), the marker.
    const std::string page = "mybook\\index.html";
    Bytes want = openerBytes;
    want.insert(want.end(), page.begin(), page.end());
    for (const int b : {static_cast<int>(page.size()), 0, 0, 0})
        want.push_back(static_cast<uint8_t>(b));
    want.insert(want.end(), opener::kMarker, opener::kMarker + opener::kMarkerSize);
    const Bytes whole = qvtest::ReadFileBytes(out);
    ASSERT_EQ(viewer.Size, static_cast<int64_t>(want.size()));
    // The viewer's bytes are sliced from the whole file starting at DataAt - 1, so DataAt is taken
    // here as counted from one.
    EXPECT_EQ(
        Bytes(whole.begin() + viewer.DataAt - 1, whole.begin() + viewer.DataAt - 1 + viewer.Size),
        want);

    const qvtest::CliResult info = RunCli({"info", out});
    EXPECT_TRUE(Contains(info.Out,
                         "Viewer: Folivue.exe\nOpens: mybook\\index.html, with the "
                         "reader's default program\n"))
        << info.Out;
    const qvtest::CliResult json = RunCli({"list", "--json", out});
    // In the JSON listing the backslash of the stored name is escaped, hence the doubled
    // backslash.
    EXPECT_TRUE(Contains(json.Out, "\"opens\": \"mybook\\\\index.html\"")) << json.Out;

    // The stored path itself names the page too, and a book without --open opens nothing.
    ASSERT_EQ(Pack("mybook/chapters/one.html").Code, 0);
    EXPECT_TRUE(Contains(RunCli({"info", out}).Out, "Opens: mybook\\chapters\\one.html,"));
    // A viewer inside the folder lets the next pack run with no --opener and no --open; such a
    // book must report no page to open, and its JSON gives null.
    Put("mybook/reader/Folivue.exe", qvtest::Pattern(10, 1));
    ASSERT_EQ(RunCli({"pack", pages, "-o", out, "--launcher", stub, "-q"}).Code, 0);
    EXPECT_FALSE(Contains(RunCli({"info", out}).Out, "Opens:"));
    EXPECT_TRUE(Contains(RunCli({"list", "--json", out}).Out, "\"opens\": null"));
}

TEST_F(Open, APageThatIsNotAFileOfTheBookIsRefusedAndNothingIsWritten) {
    Put("second/index.html", qvtest::TextBytes("other"));
    struct Case {
        std::string page;
        std::vector<std::string> sources;  // the pages folder when empty
        std::string subject, says;
    } cases[] = {
        {"index.htm",
         {},
         "index.htm",
         "is not an entry of the book; the nearest is mybook" + Sep() + "index.html"},
        {"chapters/two.html",
         {},
         "chapters/two.html",
         "the nearest is mybook" + Sep() + "chapters" + Sep() + "one.html"},
        {"pics",
         {},
         "pics",
         "is a folder; name a file in it, such as mybook" + Sep() + "pics" + Sep() + "cover.png"},
        {"mybook", {}, "mybook", "is a folder"},
        {"index.html",
         {pages, tmp.Sub("second")},
         "index.html",
         "is in more than one folder of the book"},
    };
    // Every case must fail with code 1, name the page as given followed by a colon, explain or
    // suggest in the expected words, and leave no output file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        const qvtest::CliResult r = Pack(c.page, c.sources);
        EXPECT_EQ(r.Code, 1);
        EXPECT_TRUE(Contains(r.Err, "quorvelin: " + c.subject + ": ")) << r.Err;
        EXPECT_TRUE(Contains(r.Err, c.says)) << r.Err;
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(Open, AViewerOfTheBooksOwnAndOursTogetherAreRefused) {
    const std::string own = Put("mybook/reader/Folivue.exe", qvtest::Pattern(10, 1));
    const qvtest::CliResult r = Pack("index.html");
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(Contains(r.Err, "quorvelin: " + own + ": is a viewer of the book's own")) << r.Err;
    EXPECT_FALSE(fs::exists(out));
}

// The shortest command: no output named, the book goes beside the folder, named after it (with
// .exe for a Windows book).
TEST_F(Open, WithoutAnOutputTheBookIsNamedAfterTheFolder) {
    // A 0x200-byte buffer shaped as a minimal Windows executable header: MZ at the start, the
    // offset 0x80 stored at 0x3C, and at 0x80 the PE signature followed by two more bytes.
    std::string pe(0x200, '\0');
    pe[0] = 'M';
    pe[1] = 'Z';
    pe[0x3C] = static_cast<char>(0x80);
    pe.replace(0x80, 6, std::string("PE\0\0\x4c\x01", 6));
    const std::string windowsStub = Put("windows-stub", Bytes(pe.begin(), pe.end()));
    struct Case {
        std::string launcher, folder, book;
    } cases[] = {{stub, pages + Sep(), pages + "-book"}, {windowsStub, pages, pages + "-book.exe"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.book);
        const qvtest::CliResult r = RunCli({"pack", "--open", "index.html", c.folder, "--launcher",
                                            c.launcher, "--opener", opener, "-q"});
        ASSERT_EQ(r.Code, 0) << r.Err;
        EXPECT_TRUE(Contains(RunCli({"info", c.book}).Out, "Opens: mybook\\index.html,"));
    }
}

TEST_F(Open, TheOpenerIsLookedForWhereTheLauncherIs) {
    EXPECT_EQ(qvcli::OpenerFileName("linux"), "quorvelin-opener");
    EXPECT_EQ(qvcli::OpenerFileName("windows"), "quorvelin-opener.exe");
    // Only linux and windows are checked to have an opener name; mac throws Failure.
    EXPECT_THROW(qvcli::OpenerFileName("mac"), qvcli::Failure);
    const std::string bin = tmp.Sub("bin");
    const std::string shared =
        tmp.Sub("share") + Sep() + "quorvelin" + Sep() + "quorvelin-opener.exe";
    fs::create_directories(bin);
    // With nothing in bin or in the share folder beside it, FindOpener must throw, naming both
    // places in the order it looked and pointing to --opener.
    try {
        qvcli::FindOpener(bin, "quorvelin-opener.exe");
        ADD_FAILURE() << "found an opener where none is";
    } catch (const qvcli::Failure& f) {
        const std::string what = f.what();
        EXPECT_EQ(f.Subject, "quorvelin-opener.exe");
        EXPECT_TRUE(Contains(what, "opener not found; looked for it at " + bin + Sep() +
                                       "quorvelin-opener.exe, " + shared))
            << what;
        EXPECT_TRUE(Contains(what, "name one with --opener")) << what;
    }
    // Once the file exists under share/quorvelin, FindOpener returns that path.
    Put("share/quorvelin/quorvelin-opener.exe", {1});
    EXPECT_EQ(qvcli::FindOpener(bin, "quorvelin-opener.exe"), shared);
}

}  // namespace
