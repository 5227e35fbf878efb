// What the CLI writes: new files made only where nothing is, never through a link planted at a
// temporary name; edited archives keep their mode and stay behind the link that names them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/ArchiveTestUtil.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "tools/RunCli.h"
#include "tools/quorvelin/Cli.h"

namespace {

namespace fs = std::filesystem;
using qvtest::Bytes;
using qvtest::Pattern;
using qvtest::ReadFileBytes;
using qvtest::Sep;
using qvtest::WriteFileBytes;

// Runs the CLI; its error output in *err.
int RunCli(const std::vector<std::string>& args, std::string* err) {
    const qvtest::CliResult r = qvtest::RunCli(args);
    *err = r.Err;
    return r.Code;
}

bool MakeLink(const std::string& target, const std::string& link) {
    std::error_code ec;
    fs::create_symlink(target, link, ec);
    return !ec && fs::is_symlink(link);
}

struct Outputs : ::testing::Test {
    qvtest::TempDir tmp;
    std::string book, stub;

    void SetUp() override {
        book = tmp.Sub("book");
        fs::create_directories(book);
        WriteFileBytes(book + Sep() + "Folivue.exe", Pattern(40000, 1));
        WriteFileBytes(book + Sep() + "readme.txt", Pattern(300, 2));
        stub = tmp.Sub("stub");
        WriteFileBytes(stub, Pattern(3001, 7));
    }
};

}  // namespace

// Links at every temporary name the CLI used to choose (<output>.quorvelin-<pid>-<n>.tmp), to
// files of someone else's and to names that do not exist yet: none is written or created.
TEST_F(Outputs, PackAndCreateNeverWriteThroughALinkAtATemporaryName) {
    fs::create_directories(tmp.Sub("victim"));
    const std::string pid = std::to_string(platform::ProcessId());
    std::vector<std::string> victims, absent;
    for (const std::string& name : {std::string("book.exe"), std::string("plain.qva")}) {
        for (int n = 1; n <= 200; ++n) {
            const std::string planted =
                tmp.Sub(name + ".quorvelin-" + pid + "-" + std::to_string(n) + ".tmp");
            const std::string target = tmp.Sub("victim" + Sep() + name + std::to_string(n));
            if (n % 2 == 0) {
                WriteFileBytes(target, qvtest::TextBytes("victim"));
                victims.push_back(target);
            } else {
                absent.push_back(target);
            }
            if (!MakeLink(target, planted)) GTEST_SKIP() << "symbolic links cannot be made here";
        }
    }

    std::string err;
    ASSERT_EQ(RunCli({"pack", book, "-o", tmp.Sub("book.exe"), "--launcher", stub, "-q"}, &err), 0)
        << err;
    ASSERT_EQ(RunCli({"create", tmp.Sub("plain.qva"), book, "-q"}, &err), 0) << err;

    for (const std::string& v : victims)
        EXPECT_EQ(ReadFileBytes(v), qvtest::TextBytes("victim")) << v;
    for (const std::string& a : absent) EXPECT_FALSE(fs::exists(fs::symlink_status(a))) << a;
    for (const std::string& out : {tmp.Sub("book.exe"), tmp.Sub("plain.qva")}) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out))) << out;
        EXPECT_GT(fs::file_size(out), 40000u);
    }
    const Bytes packed = ReadFileBytes(tmp.Sub("book.exe"));
    EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 3001), Pattern(3001, 7));

    if (platform::kSep == '/') {
        // Runnable wherever readable: the read bits of the new file gain their execute bits.
        const fs::perms p = fs::status(tmp.Sub("book.exe")).permissions();
        EXPECT_NE(p & fs::perms::owner_exec, fs::perms::none);
        EXPECT_EQ((p & fs::perms::group_read) != fs::perms::none,
                  (p & fs::perms::group_exec) != fs::perms::none);
        EXPECT_EQ((p & fs::perms::others_read) != fs::perms::none,
                  (p & fs::perms::others_exec) != fs::perms::none);
    }
}

// remove and rename replace the archive with a new file: it keeps the old one's mode, and an
// archive named through a link is replaced where the link points, the link staying a link.
TEST_F(Outputs, EditsKeepTheModeAndReplaceTheFileALinkNames) {
    if (platform::kSep != '/') GTEST_SKIP() << "POSIX modes and links";
    fs::create_directories(tmp.Sub("store"));
    const std::string real = tmp.Sub("store" + Sep() + "plain.qva");
    const std::string link = tmp.Sub("link.qva");
    std::string err;
    ASSERT_EQ(RunCli({"create", real, book, "-q"}, &err), 0) << err;
    ASSERT_TRUE(MakeLink(real, link));
    const auto size = fs::file_size(real);

    const fs::perms modes[] = {
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
        fs::perms::owner_read | fs::perms::owner_write};
    fs::permissions(real, modes[0]);
    ASSERT_EQ(RunCli({"remove", link, "book\\readme.txt", "-q"}, &err), 0) << err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::file_size(real), size - 271 - 300);
    EXPECT_EQ(fs::status(real).permissions(), modes[0]);

    fs::permissions(real, modes[1]);
    ASSERT_EQ(
        RunCli({"rename", link, "book\\Folivue.exe", "book\\viewer\\Folivue.exe", "-q"}, &err), 0)
        << err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::status(real).permissions(), modes[1]);
    const qvtest::CliResult listed = qvtest::RunCli({"list", real});
    ASSERT_EQ(listed.Code, 0) << listed.Err;
    EXPECT_NE(listed.Out.find("book\\viewer\\Folivue.exe"), std::string::npos) << listed.Out;

    // Nothing is left beside either name.
    for (const std::string& folder : {tmp.Path(), tmp.Sub("store")}) {
        for (const auto& it : fs::directory_iterator(folder)) {
            EXPECT_EQ(it.path().filename().string().find(".quorvelin-"), std::string::npos)
                << it.path();
        }
    }
}
