// Where pack finds a launcher it is not given: beside the CLI, then in the installation's
// share/quorvelin; --target picks the file name; a miss names every place looked at. The built
// executable is run from an installed layout in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/ArchiveTestUtil.h"
#include "platform/Process.h"
#include "tools/RunCli.h"
#include "tools/quorvelin/Cli.h"
#include "tools/quorvelin/Internal.h"

#ifndef QV_CLI_PATH
#define QV_CLI_PATH ""
#endif

namespace {

namespace fs = std::filesystem;
using qvtest::Bytes;
using qvtest::Sep;

std::string Share(const std::string& root) {
    return root + Sep() + "share" + Sep() + "quorvelin";
}

bool StartsWith(const Bytes& whole, const Bytes& head) {
    return whole.size() >= head.size() && std::equal(head.begin(), head.end(), whole.begin());
}

TEST(LauncherLookup, FileNameOfEachTarget) {
    EXPECT_EQ(qvcli::LauncherFileName("linux"), "quorvelin-launcher");
    EXPECT_EQ(qvcli::LauncherFileName("windows"), "quorvelin-launcher.exe");
    const std::string own = qvcli::LauncherFileName("");
    EXPECT_EQ(own, platform::kSep == '\\' ? "quorvelin-launcher.exe" : "quorvelin-launcher");
    EXPECT_THROW(qvcli::LauncherFileName("mac"), qvcli::Failure);
}

TEST(LauncherLookup, PlacesAreBesideThenShareOfTheParent) {
    qvtest::TempDir tmp;
    const std::string bin = tmp.Sub("bin");
    const std::vector<std::string> places = qvcli::LauncherPlaces(bin + Sep(), "stub");
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0], bin + Sep() + "stub");
    EXPECT_EQ(places[1], Share(tmp.Path()) + Sep() + "stub");
}

// Which file is found, for each arrangement of the two places.
TEST(LauncherLookup, FirstExistingPlaceWins) {
    struct Case {
        bool beside, shared, besideIsFolder;
        int want;  // 0 beside, 1 shared, -1 not found
    } cases[] = {
        {true, true, false, 0},    {true, false, false, 0}, {false, true, false, 1},
        {false, false, false, -1}, {false, true, true, 1},  {false, false, true, -1},
    };
    for (const Case& c : cases) {
        qvtest::TempDir tmp;
        const std::string bin = tmp.Sub("bin");
        fs::create_directories(bin);
        fs::create_directories(Share(tmp.Path()));
        const std::string beside = bin + Sep() + "quorvelin-launcher.exe";
        const std::string shared = Share(tmp.Path()) + Sep() + "quorvelin-launcher.exe";
        if (c.beside) qvtest::WriteFileBytes(beside, {1});
        if (c.besideIsFolder) fs::create_directories(beside);
        if (c.shared) qvtest::WriteFileBytes(shared, {2});
        const std::string name = qvcli::LauncherFileName("windows");
        if (c.want < 0) {
            try {
                qvcli::FindLauncher(bin, name);
                ADD_FAILURE() << "found a launcher where none is";
            } catch (const qvcli::Failure& f) {
                const std::string what = f.what();
                EXPECT_EQ(f.Subject, name);
                EXPECT_NE(what.find("launcher not found"), std::string::npos) << what;
                EXPECT_NE(what.find(beside), std::string::npos) << what;
                EXPECT_NE(what.find(shared), std::string::npos) << what;
            }
        } else {
            EXPECT_EQ(qvcli::FindLauncher(bin, name), c.want == 0 ? beside : shared);
        }
    }
}

TEST(LauncherLookup, TargetIsCheckedAndExcludesALauncherPath) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"pack", "x", "-o", "y", "--target", "mac"},
          std::vector<std::string>{"pack", "x", "-o", "y", "--target", "linux", "--launcher",
                                   "z"}}) {
        const qvtest::CliResult r = qvtest::RunCli(args);
        EXPECT_EQ(r.Code, 2) << r.Err;
    }
}

// The built CLI copied into an installed layout: --target picks the stub from share/quorvelin,
// a stub beside the program comes first, and without either the book is not written.
TEST(LauncherLookup, InstalledCliFindsItsStubs) {
    const std::string built = QV_CLI_PATH;
    if (built.empty() || platform::kSep == '\\') GTEST_SKIP() << "runs the Linux executable";
    qvtest::TempDir tmp;
    const std::string bin = tmp.Sub("usr" + Sep() + "bin");
    const std::string share = Share(tmp.Sub("usr"));
    fs::create_directories(bin);
    fs::create_directories(share);
    const std::string cli = bin + Sep() + "quorvelin";
    fs::copy_file(built, cli);
    const Bytes linuxStub = qvtest::Pattern(1500, 3), windowsStub = qvtest::Pattern(2500, 4);
    qvtest::WriteFileBytes(share + Sep() + "quorvelin-launcher", linuxStub);
    qvtest::WriteFileBytes(share + Sep() + "quorvelin-launcher.exe", windowsStub);
    fs::create_directories(tmp.Sub("src"));
    const std::string viewer = tmp.Sub("src" + Sep() + "Folivue.exe");
    qvtest::WriteFileBytes(viewer, {'v'});

    const std::string out = tmp.Sub("book");
    ASSERT_EQ(platform::RunAndWait(cli, {"pack", viewer, "-o", out, "-q", "--target", "windows"}),
              0);
    EXPECT_TRUE(StartsWith(qvtest::ReadFileBytes(out), windowsStub));
    ASSERT_EQ(platform::RunAndWait(cli, {"pack", viewer, "-o", out, "-q", "--target", "linux"}), 0);
    EXPECT_TRUE(StartsWith(qvtest::ReadFileBytes(out), linuxStub));
    ASSERT_EQ(platform::RunAndWait(cli, {"pack", viewer, "-o", out, "-q"}), 0);
    EXPECT_TRUE(StartsWith(qvtest::ReadFileBytes(out), linuxStub));

    const Bytes besideStub = qvtest::Pattern(700, 5);
    qvtest::WriteFileBytes(bin + Sep() + "quorvelin-launcher", besideStub);
    ASSERT_EQ(platform::RunAndWait(cli, {"pack", viewer, "-o", out, "-q"}), 0);
    EXPECT_TRUE(StartsWith(qvtest::ReadFileBytes(out), besideStub));

    fs::remove(share + Sep() + "quorvelin-launcher.exe");
    const std::string missing = tmp.Sub("missing-book");
    EXPECT_EQ(
        platform::RunAndWait(cli, {"pack", viewer, "-o", missing, "-q", "--target", "windows"}), 1);
    EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
