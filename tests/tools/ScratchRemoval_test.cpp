// The CLI's scratch folder is made in the folder a reader's files go to and removed through the
// folder above it, never by its path again: a link exchanged in for it, or for anything in it,
// while it is being removed leads the removal nowhere else.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Environment.h"
#include "platform/Faults.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "support/TempDir.h"
#include "tools/RunCli.h"

namespace {

namespace fs = std::filesystem;
using qvtest::RunCli;

TEST(Scratch, ItsRemovalNeverFollowsALinkExchangedIn) {
    if (platform::kSep == '\\') GTEST_SKIP() << "a folder held cannot be moved on Windows";
    qvtest::TempDir tmp;
    const fs::path temp = tmp.Sub("temp");
    const fs::path elsewhere = tmp.Sub("elsewhere");
    fs::create_directories(temp);
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / "keep.txt") << "the reader's";
    {
        std::error_code ec;
        fs::create_directory_symlink(elsewhere, tmp.Sub("probe"), ec);
        if (ec) GTEST_SKIP() << "symbolic links cannot be made here";
        fs::remove(tmp.Sub("probe"));
    }
    fs::create_directories(tmp.Sub("src/book"));
    std::ofstream(tmp.Sub("src/book/a.txt")) << "a";
    const std::string arc = tmp.Sub("a.qva");
    const std::string before = platform::Environ("temp");
    platform::SetEnviron("temp", temp.string());
    ASSERT_EQ(RunCli({"create", arc, tmp.Sub("src/book"), "-q"}).Code, 0);

    // When the scratch folder's entries are listed for its removal, it is moved away and a
    // link to the reader's other folder takes its name.
    fs::path scratch;
    platform::faults::AtMoment(platform::faults::Moment::TreeListed, [&] {
        for (const auto& it : fs::directory_iterator(temp)) {
            if (it.path().filename().string().rfind("quorvelin-", 0) == 0) scratch = it.path();
        }
        if (scratch.empty()) return;
        fs::rename(scratch, tmp.Sub("moved"));
        fs::create_directory_symlink(elsewhere, scratch);
    });
    const qvtest::CliResult r = RunCli({"rename", arc, "book\\a.txt", "book\\b.txt", "-q"});
    platform::faults::Reset();
    platform::SetEnviron("temp", before);
    EXPECT_EQ(r.Code, 0) << r.Err;
    ASSERT_FALSE(scratch.empty()) << "the scratch folder was not removed through the folder held";
    std::string kept;
    std::ifstream in(elsewhere / "keep.txt");
    std::getline(in, kept);
    EXPECT_EQ(kept, "the reader's");
    EXPECT_TRUE(fs::is_symlink(scratch));         // not ours: left where it was put
    EXPECT_TRUE(fs::is_empty(tmp.Sub("moved")));  // emptied through the folder held
}

}  // namespace
