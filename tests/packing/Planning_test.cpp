// Planning sources: the order entries are written in, every problem listed at once with its
// path, links and special files refused or left out, names the book or Windows cannot keep,
// and patterns that leave things out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ArchiveTestUtil.h"
#include "packing/Packing.h"
#include "platform/FileSystem.h"

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using qvtest::Pattern;
using qvtest::Sep;
using qvtest::WriteFileBytes;

bool Posix() {
    return platform::kSep == '/';
}

struct Planning : ::testing::Test {
    qvtest::TempDir tmp;
    std::string Put(const std::string& rel, size_t size = 3) {
        return qvtest::PutFile(tmp, rel, Pattern(size, 1));
    }
    std::vector<std::string> Names(const packing::Plan& plan) {
        std::vector<std::string> names;
        for (const packing::Entry& e : plan.Entries) names.push_back(e.Name);
        return names;
    }
    // The problems' paths relative to the temporary folder, with "/" between parts.
    std::vector<std::string> ProblemPaths(const std::vector<packing::Problem>& problems) {
        std::vector<std::string> paths;
        for (const packing::Problem& p : problems) {
            std::string path = p.Path.substr(0, tmp.Path().size()) == tmp.Path()
                                   ? p.Path.substr(tmp.Path().size() + 1)
                                   : p.Path;
            std::replace(path.begin(), path.end(), platform::kSep, '/');
            paths.push_back(path);
        }
        std::sort(paths.begin(), paths.end());
        return paths;
    }
    static std::vector<packing::Problem> Warned(const std::vector<std::string>& paths) {
        std::vector<packing::Problem> problems;
        for (const std::string& p : paths) problems.push_back(packing::Problem{p, ""});
        return problems;
    }
};

// A folder's own entries first (in the listing's order), then each folder's in turn; a file
// source under its name alone; sizes and stored bytes as written.
TEST_F(Planning, EntriesInTheOrderTheyAreWritten) {
    Put("src/Book/b.txt", 10);
    Put("src/Book/A/z.txt", 20);
    Put("src/Book/A/Deep/y.txt", 5);
    Put("src/Book/c/x.txt", 7);
    Put("one.jpg", 100);
    packing::Options options;
    options.Sources = {tmp.Sub("src" + Sep() + "Book"), tmp.Sub("one.jpg")};
    const packing::Plan plan = packing::PlanSources(options);
    ASSERT_TRUE(plan.Ok()) << plan.Problems[0].Path << ": " << plan.Problems[0].Reason;
    EXPECT_EQ(Names(plan),
              (std::vector<std::string>{"Book\\", "Book\\A\\", "Book\\b.txt", "Book\\c\\",
                                        "Book\\A\\Deep\\", "Book\\A\\z.txt", "Book\\A\\Deep\\y.txt",
                                        "Book\\c\\x.txt", "one.jpg"}));
    EXPECT_EQ(plan.StoredBytes,
              9 * static_cast<int64_t>(archive::kEntrySize) + 10 + 20 + 5 + 7 + 100);
    EXPECT_EQ(plan.Entries.back().Size, 100);
    EXPECT_TRUE(plan.Entries.front().Folder);
    EXPECT_TRUE(plan.Entries.front().Id.Known);
}

// Every bad name, collision and missing source of a run is listed, each with its path; the
// good entries are still planned.
TEST_F(Planning, EveryProblemAtOnce) {
    Put("src/Book/Folivue.exe");
    std::vector<std::string> want = {"missing", "missing-too"};
    if (Posix()) {
        // Names Windows itself would refuse or change cannot be made there.
        // A folder refused is named alone, not again for each entry below it; what is below
        // it is still checked, each name on its own.
        for (const std::string name :
             {"dot.", "space ", "ok/CON.txt", "what?.html", "back\\slash.html", "Same.txt",
              "same.TXT", "dir./a.html", "dir./deeper/b.html", "dir./deeper/bad|.html"}) {
            Put("src/Book/" + name);
        }
        want.insert(want.end(), {"src/Book/back\\slash.html", "src/Book/dir./",
                                 "src/Book/dir./deeper/bad|.html", "src/Book/dot.",
                                 "src/Book/ok/CON.txt", "src/Book/space ", "src/Book/what?.html"});
    }
    packing::Options options;
    options.Sources = {tmp.Sub("src" + Sep() + "Book"), tmp.Sub("missing"), tmp.Sub("missing-too")};
    const packing::Plan plan = packing::PlanSources(options);

    std::vector<std::string> got = ProblemPaths(plan.Problems);
    if (Posix()) {
        // Of the two names that differ only in case, the one listed second is refused.
        const auto same = std::find(got.begin(), got.end(), "src/Book/same.TXT");
        ASSERT_NE(same, got.end()) << ::testing::PrintToString(got);
        got.erase(same);
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    for (const packing::Problem& p : plan.Problems) EXPECT_NE(p.Reason, "") << p.Path;
    // The sound entries are planned all the same.
    const std::vector<std::string> names = Names(plan);
    EXPECT_NE(std::find(names.begin(), names.end(), "Book\\Folivue.exe"), names.end());
}

#ifndef _WIN32
// A folder whose name the book's code page cannot hold: the first such character and the code
// page are named, everything below is checked all the same, and stored under a name of the
// author's choosing it packs.
TEST_F(Planning, AFolderStoredUnderANameOfTheAuthors) {
    const std::string book = "src/\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0";  // Книга
    Put(book + "/Folivue.exe");
    Put(book + "/index.html");
    Put(book + "/\xD0\x93\xD0\xBB\xD0\xB0\xD0\xB2\xD0\xB0/x.html");  // Глава/x.html
    Put(book + "/caf\xC3\xA9/bad?.html");                            // café/bad?.html
    struct Case {
        std::string StoredAs;
        std::vector<std::string> Problems;  // path below src/ : the reason's telling part
        std::vector<std::string> Entries;
    };
    const Case cases[] = {
        {"",
         {book.substr(4) + "/: name has a character that a book's names cannot hold: U+041A "
                           "\"\xD0\x9A\", which the book's code page, Windows-1252, lacks",
          book.substr(4) + "/caf\xC3\xA9/bad?.html: name has a character that Windows",
          book.substr(4) + "/\xD0\x93\xD0\xBB\xD0\xB0\xD0\xB2\xD0\xB0/: name has a character "
                           "that a book's names cannot hold: U+0413"},
         {}},
        {"Book/",
         {book.substr(4) + "/caf\xC3\xA9/bad?.html: name has a character that Windows",
          book.substr(4) + "/\xD0\x93\xD0\xBB\xD0\xB0\xD0\xB2\xD0\xB0/: name has a character "
                           "that a book's names cannot hold: U+0413"},
         {"Book\\", "Book\\Folivue.exe", "Book\\caf\xE9\\", "Book\\index.html"}},
        {"Book/Two",
         {book.substr(4) + ": the name to store it as (Book/Two) must be one name"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.StoredAs);
        packing::Options options;
        options.Sources = {tmp.Sub(book)};
        options.StoredAs = {c.StoredAs};
        const packing::Plan plan = packing::PlanSources(options);
        std::vector<std::string> got;
        for (const packing::Problem& p : plan.Problems)
            got.push_back(ProblemPaths({packing::Problem{p.Path, ""}})[0].substr(4) + ": " +
                          p.Reason);
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got.size(), c.Problems.size()) << ::testing::PrintToString(got);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i].rfind(c.Problems[i], 0), 0u) << got[i] << "\n" << c.Problems[i];
        std::vector<std::string> names = Names(plan);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.Entries);
    }
}
#endif

// SOURCE=NAME splits at the last "=" only where the text before it exists.
TEST_F(Planning, SourceArguments) {
    Put("src/a=b/x.txt");
    Put("src/plain/x.txt");
    const std::string src = tmp.Sub("src") + Sep();
    struct Case {
        std::string Argument, Path, StoredAs;
    };
    const Case cases[] = {
        {src + "plain=Book", src + "plain", "Book"},
        {src + "plain" + Sep() + "=Book" + Sep(), src + "plain" + Sep(), "Book" + Sep()},
        {src + "a=b", src + "a=b", ""},  // src/a does not exist: the whole is the path
        {src + "a=b=", src + "a=b", ""},
        {src + "a=b=Book", src + "a=b", "Book"},
        {src + "missing=Book", src + "missing=Book", ""},
        {"=x", "=x", ""},
    };
    for (const Case& c : cases) {
        std::string path, storedAs;
        packing::SplitSourceArgument(c.Argument, path, storedAs);
        EXPECT_EQ(path, c.Path) << c.Argument;
        EXPECT_EQ(storedAs, c.StoredAs) << c.Argument;
    }
}

TEST_F(Planning, NameRules) {
    struct Case {
        std::string Name;
        bool Refused;
    };
    const Case cases[] = {
        {"book\\index.html", false},      {"book\\with space.html", false},
        {"book\\in.ner.dots.txt", false}, {"book\\dot.", true},
        {"book\\dir.\\a.txt", true},      {"book\\trailing \\a.txt", true},
        {"book\\a.txt ", true},           {"book\\a|b.txt", true},
        {"book\\a\"b.txt", true},         {"book\\..\\a.txt", true},
        {"book\\nul.txt", true},          {std::string(257, 'a'), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(!packing::NameProblem(c.Name).empty(), c.Refused) << c.Name;
    }
    EXPECT_EQ(packing::CollisionKey("Book\\Pics\\"), packing::CollisionKey("BOOK\\pics"));
    EXPECT_NE(packing::CollisionKey("Book\\a"), packing::CollisionKey("Book\\b"));
}

TEST_F(Planning, ExcludePatterns) {
    using platform::CaseRule;
    struct Case {
        std::string Pattern, Path;
        bool Exact, IgnoringCase;  // matches with letters compared exactly / without case
    };
    const Case cases[] = {
        {"*.bak", "a.bak", true, true},
        {"*.bak", "deep/er/a.BAK", false, true},
        {"*.bak", "a.bak.txt", false, false},
        {"drafts", "drafts", true, true},
        {"drafts", "x/drafts", true, true},
        {"drafts", "drafts2", false, false},
        {"faq.html", "FAQ.html", false, true},
        {"pages/faq.html", "pages/FAQ.html", false, true},
        {"pages/faq.html", "pages/faq.html", true, true},
        {"pics/raw/*", "pics/raw/a.jpg", true, true},
        // Matched against the path's last parts, folders above included, as tar does: the
        // stored path with its top folder ("book/pics/...") and the path below it both work.
        {"pics/raw/*", "book/pics/raw/a.jpg", true, true},
        {"book/pics/raw/*", "book/pics/raw/a.jpg", true, true},
        {"book/pics/raw/*", "other/pics/raw/a.jpg", false, false},
        {"debref/ch1*", "debref/ch1.html", true, true},
        {"debref/ch1*", "debref/sub/ch10.html", false, false},
        {"pics/raw", "book/pics/raw/deep/a.jpg", true, true},  // a folder above is selected
        {"pics/raw/*", "pics/a.jpg", false, false},
        {"a/b/c", "b/c", false, false},  // more parts than the path has
        {"pics\\raw", "pics/raw", true, true},
        {"p?cs", "pics", true, true},
        {"p?cs", "pcs", false, false},
        {"*", "anything", true, true},
        {"*.B\xC3\x84K", "a.b\xC3\xA4k", false, true},  // accented letters fold too (UTF-8)
        {"*.b\xC3\xA4k", "a.b\xC3\xA4k", true, true},
        // Many stars against a long name that almost matches: decided at once, not by trying
        // every way the stars could share the name (that took minutes at eight stars).
        {"*a*a*a*a*a*a*a*a*b", std::string(60, 'a'), false, false},
        {"*a*a*a*a*a*a*a*a*b", std::string(59, 'a') + "b", true, true},
        {"*a*a*a*a*a*a*a*a*b", "x/" + std::string(59, 'a') + "c", false, false},
    };
    for (const Case& c : cases) {
        std::string path = c.Path;
        std::replace(path.begin(), path.end(), '/', platform::kSep);
        EXPECT_EQ(packing::PatternSelects(c.Pattern, path, CaseRule::Exact), c.Exact)
            << c.Pattern << " ~ " << c.Path;
        EXPECT_EQ(packing::PatternSelects(c.Pattern, path, CaseRule::Ignore), c.IgnoringCase)
            << c.Pattern << " ~ " << c.Path;
    }

    // A folder left out goes with everything below it; nothing outside the pattern is lost;
    // each path left out is named.
    Put("src/Book/Folivue.exe");
    Put("src/Book/old.bak");
    Put("src/Book/drafts/a.txt");
    Put("src/Book/pics/b.bak");
    packing::Options options;
    options.Sources = {tmp.Sub("src" + Sep() + "Book")};
    options.Excludes = {"*.bak", "drafts", "Book/nothing*"};
    const packing::Plan plan = packing::PlanSources(options);
    ASSERT_TRUE(plan.Ok());
    EXPECT_EQ(plan.UnusedExcludes, std::vector<std::string>{"Book/nothing*"});
    EXPECT_EQ(Names(plan),
              (std::vector<std::string>{"Book\\", "Book\\Folivue.exe", "Book\\pics\\"}));
    EXPECT_EQ(
        ProblemPaths(Warned(plan.LeftOut)),
        (std::vector<std::string>{"src/Book/drafts/", "src/Book/old.bak", "src/Book/pics/b.bak"}));
}

#ifndef _WIN32
// Two names that differ only in case: the pair is refused; leaving out one of them leaves out
// exactly that one, as the file system tells them apart; the case-insensitive form, the
// maker's exact path and a literal "*" each leave out what they name.
TEST_F(Planning, LeavingOutOneOfTwoNamesThatDifferInCase) {
    Put("src/Book/Folivue.exe");
    Put("src/Book/pages/FAQ.html", 2845);
    Put("src/Book/pages/faq.html", 10);
    Put("src/Book/pages/a*b.html", 4);
    Put("src/Book/pages/axb.html", 4);
    struct Case {
        const char* What;
        std::vector<std::string> Excludes, NoCase, LeaveOut;
        std::vector<std::string> LeftOut;  // below src/Book
    };
    // a*b.html is refused unless left out (Windows names cannot hold "*").
    const Case cases[] = {
        {"nothing left out", {}, {}, {}, {}},
        {"--exclude faq.html", {"faq.html"}, {}, {}, {"pages/faq.html"}},
        {"--exclude pages/faq.html", {"pages/faq.html"}, {}, {}, {"pages/faq.html"}},
        {"--exclude Book/pages/faq.html, the stored path",
         {"Book/pages/faq.html"},
         {},
         {},
         {"pages/faq.html"}},
        {"--exclude FAQ.html", {"FAQ.html"}, {}, {}, {"pages/FAQ.html"}},
        {"--exclude-nocase faq.html", {}, {"faq.html"}, {}, {"pages/FAQ.html", "pages/faq.html"}},
        {"Leave out pages/faq.html", {}, {}, {"pages/faq.html"}, {"pages/faq.html"}},
        {"Leave out a*b.html, a name with a star",
         {},
         {},
         {"pages/a*b.html", "pages/faq.html"},
         {"pages/a*b.html", "pages/faq.html"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        packing::Options options;
        options.Sources = {tmp.Sub("src/Book")};
        options.Excludes = c.Excludes;
        options.ExcludesNoCase = c.NoCase;
        options.LeaveOut = c.LeaveOut;
        const packing::Plan plan = packing::PlanSources(options);
        std::vector<std::string> leftOut;
        for (const std::string& p : ProblemPaths(Warned(plan.LeftOut)))
            leftOut.push_back(p.substr(std::string("src/Book/").size()));
        EXPECT_EQ(leftOut, c.LeftOut);
        const std::vector<std::string> stored = Names(plan);
        const std::vector<std::string> refused = ProblemPaths(plan.Problems);
        auto has = [](const std::vector<std::string>& v, const std::string& x) {
            return std::count(v.begin(), v.end(), x);
        };
        // Each name is stored, left out or refused: exactly one of them.
        for (const std::string kept : {"FAQ.html", "faq.html", "a*b.html", "axb.html"}) {
            EXPECT_EQ(has(stored, "Book\\pages\\" + kept) + has(leftOut, "pages/" + kept) +
                          has(refused, "src/Book/pages/" + kept),
                      1)
                << kept;
        }
        EXPECT_EQ(has(stored, "Book\\pages\\axb.html"), 1);
    }
}
#endif

#ifndef _WIN32
// Links to files are followed; links to folders, links that lead nowhere, FIFOs and sockets are
// refused, each named, or left out with a warning under SkipSpecial.
TEST_F(Planning, LinksAndSpecialFiles) {
    Put("src/Book/Folivue.exe");
    Put("elsewhere/real.txt", 42);
    fs::create_directories(tmp.Sub("elsewhere/folder"));
    fs::create_symlink(tmp.Sub("elsewhere/real.txt"), tmp.Sub("src/Book/to-file.txt"));
    fs::create_directory_symlink(tmp.Sub("elsewhere/folder"), tmp.Sub("src/Book/to-folder"));
    fs::create_symlink(tmp.Sub("elsewhere/none"), tmp.Sub("src/Book/dangling"));
    ASSERT_EQ(::mkfifo(tmp.Sub("src/Book/fifo").c_str(), 0600), 0);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = tmp.Sub("src/Book/socket");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    const std::vector<std::string> special = {"src/Book/dangling", "src/Book/fifo",
                                              "src/Book/socket", "src/Book/to-folder"};
    for (const bool skip : {false, true}) {
        SCOPED_TRACE(skip ? "skipped" : "refused");
        packing::Options options;
        options.Sources = {tmp.Sub("src/Book")};
        options.SkipSpecial = skip;
        const packing::Plan plan = packing::PlanSources(options);
        EXPECT_EQ(ProblemPaths(skip ? plan.Warnings : plan.Problems), special);
        EXPECT_TRUE((skip ? plan.Problems : plan.Warnings).empty());
        // Marked, so that each program can say how it leaves them out.
        for (const packing::Problem& p : plan.Problems) EXPECT_TRUE(p.Special) << p.Path;
        // The link to a file stands for the file: its bytes are what gets stored.
        EXPECT_EQ(Names(plan),
                  (std::vector<std::string>{"Book\\", "Book\\Folivue.exe", "Book\\to-file.txt"}));
        EXPECT_EQ(plan.Entries.back().Size, 42);
    }
    // The same things named as sources themselves.
    packing::Options direct;
    direct.Sources = {tmp.Sub("src/Book/dangling"), tmp.Sub("src/Book/fifo")};
    EXPECT_EQ(ProblemPaths(packing::PlanSources(direct).Problems),
              (std::vector<std::string>{"src/Book/dangling", "src/Book/fifo"}));
    ::close(s);
}

TEST_F(Planning, UnreadableFilesAndFoldersAreNamed) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads everything";
    Put("src/Book/Folivue.exe");
    const std::string secret = Put("src/Book/secret.txt");
    Put("src/Book/locked/a.txt");
    ASSERT_EQ(::chmod(secret.c_str(), 0), 0);
    ASSERT_EQ(::chmod(tmp.Sub("src/Book/locked").c_str(), 0), 0);
    packing::Options options;
    options.Sources = {tmp.Sub("src/Book")};
    const packing::Plan plan = packing::PlanSources(options);
    const std::vector<std::string> got = ProblemPaths(plan.Problems);
    ::chmod(tmp.Sub("src/Book/locked").c_str(), 0700);
    EXPECT_EQ(got, (std::vector<std::string>{"src/Book/locked", "src/Book/secret.txt"}));
}
#endif

}  // namespace
