// Where pack finds a launcher it is not given, through the CLI: --target picks the file name, a
// miss names every place looked at. The built executable is run from an installed layout in a
// temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "support/ArchiveTestUtil.h"
#include "tools/RunCli.h"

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

TEST(LauncherLookup, TargetIsCheckedAndExcludesALauncherPath) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"pack", "x", "-o", "y", "--target", "mac"},
          std::vector<std::string>{"pack", "x", "-o", "y", "--target", "linux", "--launcher",
                                   "z"}}) {
        const qvtest::CliResult r = qvtest::RunCli(args);
        EXPECT_EQ(r.Code, 2) << r.Err;
    }
}

// No launcher beside the test program nor in its share/quorvelin: the message names both places.
TEST(LauncherLookup, MissNamesEveryPlaceLooked) {
    qvtest::TempDir tmp;
    const std::string viewer = tmp.Sub("Folivue.exe");
    qvtest::WriteFileBytes(viewer, {'v'});
    const qvtest::CliResult r =
        qvtest::RunCli({"pack", viewer, "-o", tmp.Sub("book"), "--target", "windows"});
    EXPECT_EQ(r.Code, 1) << r.Err;
    EXPECT_NE(r.Err.find("quorvelin-launcher.exe: launcher not found; looked for it at "),
              std::string::npos)
        << r.Err;
    EXPECT_NE(r.Err.find("share" + Sep() + "quorvelin" + Sep() + "quorvelin-launcher.exe"),
              std::string::npos)
        << r.Err;
    EXPECT_FALSE(fs::exists(tmp.Sub("book")));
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
