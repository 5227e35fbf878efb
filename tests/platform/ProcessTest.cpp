#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Folder.h"
#include "platform/Process.h"

using namespace platform;
using qvtest::ReadFileText;
using qvtest::TempDir;

namespace {

void SetEnv(const std::string& name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name.c_str(), value.c_str());
#else
    if (value.empty())
        ::unsetenv(name.c_str());
    else
        ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

const std::vector<std::string> kTrickyArgs = {
    "plain", "two words",   "quote\"inside",      "back\\slash\\",
    "",      "tail\\\\\"q", "\\\\server\\share\\"};

}  // namespace

// Not a test of its own (disabled, so a normal run skips it): the child process the tests below
// start (this same executable).
// It writes its arguments to the file named by QV_CHILD_OUT with stdio, without closing it,
// and ends with EndProcess(code), which must flush stdio.
TEST(ProcessChild, DISABLED_WritesItsArgumentsAndEnds) {
    const char* out = std::getenv("QV_CHILD_OUT");
    if (!out || !*out) GTEST_SKIP() << "only run as a child";
    FILE* f = std::fopen(out, "wb");
    ASSERT_NE(f, nullptr);
    const std::vector<std::string> argv = ::testing::internal::GetArgvs();
    for (size_t i = 1; i < argv.size(); ++i) {
        if (argv[i].rfind("--gtest", 0) == 0) continue;
        std::fprintf(f, "[%s]", argv[i].c_str());
    }
    const char* code = std::getenv("QV_CHILD_EXIT");
    EndProcess(code ? std::atoi(code) : 0);
}

// The other child: writes the path it finds for itself, then "same" when the running program's
// identity is that of the file at that path, "other" when it is not.
TEST(ProcessChild, DISABLED_SaysWhichFileItRunsFrom) {
    const char* out = std::getenv("QV_CHILD_OUT");
    if (!out || !*out) GTEST_SKIP() << "only run as a child";
    FILE* f = std::fopen(out, "wb");
    ASSERT_NE(f, nullptr);
    const FileIdentity running = RunningProgramIdentity();
    std::fprintf(f, "%s\n%s", ExecutablePath().c_str(),
                 !running.Known                                ? "unknown"
                 : running == IdentityOfPath(ExecutablePath()) ? "same"
                                                               : "other");
    EndProcess(0);
}

class Processes : public ::testing::Test {
  protected:
    void TearDown() override {
        SetEnv("QV_CHILD_OUT", "");
        SetEnv("QV_CHILD_EXIT", "");
    }
    std::vector<std::string> ChildArgs(const std::vector<std::string>& extra) {
        std::vector<std::string> args = {
            "--gtest_filter=ProcessChild.DISABLED_WritesItsArgumentsAndEnds",
            "--gtest_also_run_disabled_tests"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    static std::string Bracketed(const std::vector<std::string>& v) {
        std::string s;
        for (const std::string& a : v) s += "[" + a + "]";
        return s;
    }
    TempDir tmp;
};

TEST_F(Processes, RunAndWaitPassesArgumentsVerbatimAndReturnsTheExitCode) {
    const std::string out = tmp.Sub("args.txt");
    SetEnv("QV_CHILD_OUT", out);
    SetEnv("QV_CHILD_EXIT", "7");
    EXPECT_EQ(RunAndWait(ExecutablePath(), ChildArgs(kTrickyArgs)), 7);
    EXPECT_EQ(ReadFileText(out), Bracketed(kTrickyArgs));
}

// A program started by a name with any extension (a book copied as Book.com beside another
// book, Book.exe) finds the file it was started as, and that file is the running image; the
// file beside it is not.
TEST_F(Processes, AProgramFindsTheFileItWasStartedAsWhateverItsExtension) {
    const std::string copy = tmp.Sub("Book.com"), beside = tmp.Sub("Book.exe");
    for (const std::string& to : {copy, beside}) {
        std::ifstream in(ExecutablePath(), std::ios::binary);
        std::ofstream(to, std::ios::binary) << in.rdbuf();
    }
    MakeExecutable(copy, 0755);
    const std::string out = tmp.Sub("which.txt");
    SetEnv("QV_CHILD_OUT", out);
    EXPECT_EQ(RunAndWait(copy, {"--gtest_filter=ProcessChild.DISABLED_SaysWhichFileItRunsFrom",
                                "--gtest_also_run_disabled_tests"}),
              0);
    EXPECT_EQ(ReadFileText(out), copy + "\nsame");
    // This program's own identity is its own file's, not that of a copy of it.
    EXPECT_TRUE(RunningProgramIdentity().Known);
    EXPECT_EQ(RunningProgramIdentity(), IdentityOfPath(ExecutablePath()));
    EXPECT_NE(RunningProgramIdentity(), IdentityOfPath(beside));
}

TEST_F(Processes, StartProgramDoesNotWait) {
    const std::string out = tmp.Sub("started.txt");
    SetEnv("QV_CHILD_OUT", out);
    const int pid = StartProgram(ExecutablePath(), ChildArgs({"started"}), WindowStyle::Hidden);
    EXPECT_GT(pid, 0);
    std::string got;
    for (int i = 0; i < 200 && got.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        got = ReadFileText(out);
    }
    EXPECT_EQ(got, "[started]");
}

TEST_F(Processes, AProgramThatCannotStartIsFileNotFound) {
    for (const std::string& missing : {tmp.Sub("no-such-program"), tmp.Path()}) {
        SCOPED_TRACE(missing);
        try {
            StartProgram(missing, {});
            FAIL() << "started";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), err::kFileNotFound);
        }
        try {
            RunAndWait(missing, {"x"});
            FAIL() << "started";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), err::kFileNotFound);
        }
    }
}

TEST(CommandLine, SplitsByThePlatformRules) {
    struct Case {
        std::string line;
        std::vector<std::string> args;
    } cases[] = {
        {"", {}},
        {"  viewer.exe   a  b ", {"viewer.exe", "a", "b"}},
        {"\"C:\\Program Files\\v.exe\" \"two words\" x",
         {"C:\\Program Files\\v.exe", "two words", "x"}},
        {"prog \"\" end", {"prog", "", "end"}},
        {"prog a\"b c\"d", {"prog", "ab cd"}},
#ifdef _WIN32
        // Backslashes are literal except before a quote; \" is a quote; 2n backslashes + " halve.
        {"prog a\\\\b \\\"x\\\" \"c\\\\\" \"d\\\"e\"", {"prog", "a\\\\b", "\"x\"", "c\\", "d\"e"}},
        {"C:\\dir\\prog.exe \\\\server\\share", {"C:\\dir\\prog.exe", "\\\\server\\share"}},
#else
        {"prog a\\b \t c", {"prog", "a\\b", "c"}},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SplitCommandLine(c.line), c.args);
    }
}

TEST(Environment, TempFolderAndEnviron) {
    TempDir tmp;
#ifdef _WIN32
    const std::string saved = Environ("temp");
    SetEnv("temp", tmp.Path() + "\\");
    EXPECT_EQ(TempFolder(), tmp.Path());
    EXPECT_EQ(Environ("TEMP"), tmp.Path() + "\\");  // names are case-insensitive on Windows
    // Unset is empty, whatever else the system would offer (TMP, the profile, its own folder).
    const std::string savedTmp = Environ("TMP");
    SetEnv("temp", "");
    SetEnv("TMP", tmp.Path());
    EXPECT_EQ(TempFolder(), "");
    SetEnv("TMP", savedTmp);
    SetEnv("temp", saved);
#else
    const std::string saved[3] = {Environ("temp"), Environ("TEMP"), Environ("TMPDIR")};
    SetEnv("temp", "");
    SetEnv("TEMP", "");
    SetEnv("TMPDIR", "");
    EXPECT_EQ(TempFolder(), "/tmp");
    SetEnv("TMPDIR", "/var/tmp/");
    EXPECT_EQ(TempFolder(), "/var/tmp");
    SetEnv("TEMP", "/big/");
    EXPECT_EQ(TempFolder(), "/big");
    SetEnv("temp", tmp.Path() + "//");
    EXPECT_EQ(TempFolder(), tmp.Path());
    EXPECT_EQ(Environ("temp"), tmp.Path() + "//");
    SetEnv("temp", saved[0]);
    SetEnv("TEMP", saved[1]);
    SetEnv("TMPDIR", saved[2]);
#endif
    EXPECT_EQ(Environ("QV_SURELY_NOT_SET_ANYWHERE"), "");
}

TEST(Environment, ExecutablePathNamesThisProgram) {
    const std::string exe = ExecutablePath();
    const std::string folder = ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(exe.substr(0, folder.size() + 1), folder + kSepStr);
    const std::string name = exe.substr(folder.size() + 1);
#ifdef _WIN32
    EXPECT_EQ(name, "test_platform.exe");
#else
    EXPECT_EQ(name, "test_platform");
#endif
    EXPECT_GT(FileLen(exe), 0);
}

TEST(MessageLoop, DoEventsCallsTheInstalledPump) {
    DoEvents();  // no pump: nothing happens
    int calls = 0;
    SetDoEventsHook([&] { ++calls; });
    DoEvents();
    DoEvents();
    SetDoEventsHook(nullptr);
    DoEvents();
    EXPECT_EQ(calls, 2);
}
