// An output that would destroy what the author packs from is refused, whatever its spelling:
// a source file (also through "..", a link or a hard link), the launcher or the password file,
// anything inside a folder being packed, a folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/ArchiveTestUtil.h"
#include "packing/Packing.h"
#include "platform/FileSystem.h"

namespace {

namespace fs = std::filesystem;
using qvtest::Pattern;
using qvtest::Sep;
using qvtest::WriteFileBytes;

struct Outputs : ::testing::Test {
    qvtest::TempDir tmp;
    std::string Put(const std::string& rel) { return qvtest::PutFile(tmp, rel, Pattern(10, 1)); }
};

TEST_F(Outputs, RefusedByIdentityNotBySpelling) {
    const std::string s = Sep();
    const std::string viewer = Put("v" + s + "Folivue.exe");
    Put("mybook" + s + "index.html");
    Put("mybook" + s + "deep" + s + "page.html");
    const std::string launcher = Put("stub");
    const std::string passwordFile = Put("pw.txt");
    Put("elsewhere" + s + "old.exe");
    fs::create_directories(tmp.Sub("afolder"));
    std::error_code ec;
    fs::create_hard_link(viewer, tmp.Sub("hard.exe"), ec);
    const bool hardLink = !ec;

    packing::Options options;
    options.Sources = {viewer, tmp.Sub("mybook")};
    const packing::Plan plan = packing::PlanSources(options);
    ASSERT_TRUE(plan.Ok());
    const std::vector<std::string> inputs = {launcher, passwordFile};

    struct Case {
        std::string Output;
        std::string Reason;  // "" when the output is fine
    };
    std::vector<Case> cases = {
        {viewer, "one of the files being packed"},
        {tmp.Sub("v" + s + ".." + s + "v" + s + "Folivue.exe"), "one of the files being packed"},
        {tmp.Sub("mybook" + s + "index.html"), "one of the files being packed"},
        {tmp.Sub("mybook" + s + "new.exe"), "inside"},
        {tmp.Sub("mybook" + s + "deep" + s + "new.exe"), "inside"},
        {launcher, "which this run reads"},
        {passwordFile, "which this run reads"},
        {tmp.Sub("afolder"), "is a folder"},
        {tmp.Sub("elsewhere" + s + "old.exe"), ""},
        {tmp.Sub("new.exe"), ""},
    };
    if (hardLink) cases.push_back({tmp.Sub("hard.exe"), "one of the files being packed"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Output);
        const std::vector<packing::Problem> problems =
            packing::OutputProblems(c.Output, plan, inputs);
        if (c.Reason.empty()) {
            EXPECT_TRUE(problems.empty()) << problems[0].Reason;
        } else {
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_NE(problems[0].Reason.find(c.Reason), std::string::npos) << problems[0].Reason;
            EXPECT_EQ(problems[0].Path, c.Output);
        }
    }
}

// A link at the output is replaced itself, never the file behind it: a link to a source there
// is no danger to the source.
TEST_F(Outputs, ALinkAtTheOutputIsNotItsTarget) {
    const std::string viewer = Put("book" + Sep() + "Folivue.exe");
    std::error_code ec;
    fs::create_symlink(viewer, tmp.Sub("link.exe"), ec);
    if (ec) GTEST_SKIP() << "no symbolic links here";
    packing::Options options;
    options.Sources = {tmp.Sub("book")};
    const packing::Plan plan = packing::PlanSources(options);
    EXPECT_TRUE(packing::OutputProblems(tmp.Sub("link.exe"), plan, {}).empty());
}

}  // namespace
