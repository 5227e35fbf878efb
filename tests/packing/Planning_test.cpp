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
        // A folder refused is named alone, not again for each entry below it.
        for (const std::string name :
             {"dot.", "space ", "ok/CON.txt", "what?.html", "back\\slash.html", "Same.txt",
              "same.TXT", "dir./a.html", "dir./deeper/b.html"}) {
            Put("src/Book/" + name);
        }
        want.insert(want.end(), {"src/Book/back\\slash.html", "src/Book/dir./", "src/Book/dot.",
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
    struct Case {
        std::string Pattern, Path;
        bool Matches;
    };
    const Case cases[] = {
        {"*.bak", "a.bak", true},
        {"*.bak", "deep/er/a.BAK", true},
        {"*.bak", "a.bak.txt", false},
        {"drafts", "drafts", true},
        {"drafts", "x/drafts", true},
        {"drafts", "drafts2", false},
        {"pics/raw/*", "pics/raw/a.jpg", true},
        {"pics/raw/*", "other/pics/raw/a.jpg", false},
        {"pics\\raw", "pics/raw", true},
        {"p?cs", "pics", true},
        {"p?cs", "pcs", false},
        {"*", "anything", true},
        {"*.B\xC3\x84K", "a.b\xC3\xA4k", true},  // accented letters fold too (UTF-8 names)
        // Many stars against a long name that almost matches: decided at once, not by trying
        // every way the stars could share the name (that took minutes at eight stars).
        {"*a*a*a*a*a*a*a*a*b", std::string(60, 'a'), false},
        {"*a*a*a*a*a*a*a*a*b", std::string(59, 'a') + "b", true},
        {"*a*a*a*a*a*a*a*a*b", "x/" + std::string(59, 'a') + "c", false},
    };
    for (const Case& c : cases) {
        std::string path = c.Path;
        std::replace(path.begin(), path.end(), '/', platform::kSep);
        EXPECT_EQ(packing::ExcludeMatches(c.Pattern, path), c.Matches)
            << c.Pattern << " ~ " << c.Path;
    }

    // A folder left out goes with everything below it; nothing outside the pattern is lost.
    Put("src/Book/Folivue.exe");
    Put("src/Book/old.bak");
    Put("src/Book/drafts/a.txt");
    Put("src/Book/pics/b.bak");
    packing::Options options;
    options.Sources = {tmp.Sub("src" + Sep() + "Book")};
    options.Excludes = {"*.bak", "drafts"};
    const packing::Plan plan = packing::PlanSources(options);
    ASSERT_TRUE(plan.Ok());
    EXPECT_EQ(Names(plan),
              (std::vector<std::string>{"Book\\", "Book\\Folivue.exe", "Book\\pics\\"}));
}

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
