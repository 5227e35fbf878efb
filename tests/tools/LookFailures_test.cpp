// A path that is there but cannot be looked at (permission, input/output) is told to the user
// with the system's reason, never taken for a missing one. The failures are injected, so the
// cases hold for root too.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/ArchiveTestUtil.h"
#include "platform/Error.h"
#include "platform/Faults.h"
#include "platform/FileSystem.h"
#include "tools/RunCli.h"

namespace {

namespace fs = std::filesystem;
using platform::faults::Op;
using qvtest::Contains;
using qvtest::RunCli;
using qvtest::Sep;

// The system's reason an injected fault of op gives, as the platform layer reports it.
std::string InjectedReason(Op op, const std::string& somewhere) {
    platform::faults::FailNth(op, 1);
    std::string reason;
    try {
        if (op == Op::Look) platform::Look(somewhere);
        if (op == Op::MakeFolder) platform::MakeDir(somewhere);
    } catch (const std::exception& e) {
        reason = platform::ReasonOf(e);
    }
    platform::faults::Reset();
    return reason;
}

struct LookFailures : ::testing::Test {
    qvtest::TempDir tmp;
    std::string src, arc, dest;

    void SetUp() override {
        src = tmp.Sub("src");
        qvtest::PutFile(tmp, "src/book/a.txt", qvtest::Pattern(100, 1));
        qvtest::PutFile(tmp, "src/book/b.txt", qvtest::Pattern(200, 2));
        arc = tmp.Sub("book.qva");
        ASSERT_EQ(RunCli({"create", arc, src + Sep() + "book", "-q"}).Code, 0);
        dest = tmp.Sub("dest");
        fs::create_directories(fs::u8path(dest));
    }
    void TearDown() override { platform::faults::Reset(); }
};

TEST_F(LookFailures, AreToldWithTheReasonNotTakenForMissing) {
    const std::string lookReason = InjectedReason(Op::Look, src);
    const std::string cannotLook = ": cannot be looked at: " + lookReason;
    const std::string cannotMake = InjectedReason(Op::MakeFolder, tmp.Sub("x"));
    ASSERT_FALSE(lookReason.empty());
    ASSERT_FALSE(cannotMake.empty());
    const std::string fresh = tmp.Sub("fresh");
    struct Case {
        const char* Name;
        Op Fails;
        // Which call of the operation fails, and every one after it. A command looks in a
        // fixed order: the book read once (extract first, test after its folder), what create
        // and pack write first, pack's launcher fifth.
        int Nth;
        std::vector<std::string> Args;
        bool OnOut;  // the message is a line of the report on standard output
        std::string Said;
        // The old message, that took the failure for a missing path ("": none to name).
        std::string NotSaid;
    };
    const std::string pages = src + Sep() + "book=pages";
    const std::string stub = qvtest::PutFile(tmp, "stub", qvtest::Pattern(300, 3));
    // clang-format off
    const std::vector<Case> cases = {
        {"the folder extracted into", Op::Look, 2, {"extract", arc, "-C", dest, "-q"}, false,
         dest + cannotLook, "no such folder"},
        {"a missing folder that cannot be made", Op::MakeFolder, 1,
         {"extract", arc, "-C", fresh, "-q"}, false,
         fresh + ": no such folder, and it cannot be made: " + cannotMake, ""},
        {"the folder compared with", Op::Look, 1, {"test", arc, "--against", src}, false,
         src + cannotLook, "no such folder"},
        {"the book written", Op::Look, 1, {"create", tmp.Sub("new.qva"), src, "-q"}, false,
         tmp.Sub("new.qva") + cannotLook, ""},
        {"a source given as SOURCE=NAME", Op::Look, 2, {"create", tmp.Sub("new.qva"), pages},
         false, pages + ": cannot tell whether it means SOURCE=NAME: attributes of " + src +
         Sep() + "book: " + lookReason, "no such file"},
        {"a source", Op::Look, 2, {"create", tmp.Sub("new.qva"), src}, false,
         src + cannotLook, "no such file"},
        {"the launcher", Op::Look, 5, {"pack", src, "-o", tmp.Sub("new.exe"), "--launcher", stub,
         "--allow-no-viewer", "-q"}, false, stub + ": the launcher cannot be looked at: " +
         lookReason, "launcher not found"},
        {"the scratch folder", Op::MakeFolder, 1, {"remove", arc, "book\\a.txt", "-q"}, false,
         ": cannot make a scratch folder there: " + cannotMake, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        platform::faults::FailNth(c.Fails, c.Nth, true);
        const qvtest::CliResult r = RunCli(c.Args);
        platform::faults::Reset();
        const std::string& told = c.OnOut ? r.Out : r.Err;
        EXPECT_EQ(r.Code, 1) << c.Name;
        EXPECT_TRUE(Contains(told, c.Said)) << c.Name << "\n" << r.Out << r.Err;
        if (!c.NotSaid.empty()) {
            EXPECT_FALSE(Contains(told, c.NotSaid)) << c.Name << "\n" << told;
        }
    }
    // Nothing was extracted where the folder could not be looked at or made.
    EXPECT_TRUE(fs::is_empty(fs::u8path(dest)));
    EXPECT_FALSE(fs::exists(fs::u8path(fresh)));
}

}  // namespace
