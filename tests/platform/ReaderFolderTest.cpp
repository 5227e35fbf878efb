// The reader's extraction folder: which folder a run uses for the folder the environment names,
// what it refuses, the folders below it that are not the user's alone, and the turn a run that
// died leaves behind.
#include "platform/ReaderFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/Error.h"
#include "platform/File.h"
#include "platform/Folder.h"
#include "support/TempDir.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

#ifndef _WIN32

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Sets an environment variable for the scope of a test.
class EnvVar {
  public:
    EnvVar(const char* Name, const std::string& Value) : name_(Name) {
        const char* old = std::getenv(Name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        ::setenv(Name, Value.c_str(), 1);
    }
    ~EnvVar() {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

  private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST(ReaderFolder, ChoosesTheReadersOwnFolderOrRefusesNamingWhy) {
    qvtest::TempDir tmp;
    const std::string own = "quorvelin-" + std::to_string(::geteuid());
    const EnvVar cache("XDG_CACHE_HOME", tmp.Sub("cache"));
    struct Case {
        const char* what;
        mode_t mode;  // of the folder named
        // What is at <named>/quorvelin-<uid> beforehand: "" nothing, "link", "open" (0777).
        std::string before;
        std::string want;     // the folder chosen, below tmp ("" = refused)
        std::string refusal;  // a part of the refusal's text
        bool notice;
    };
    const Case cases[] = {
        {"the user's alone", 0700, "", "named", "", false},
        {"read by others, written by the user only", 0755, "", "named", "", false},
        {"shared with the sticky bit", 01777, "", "named/" + own, "", false},
        {"shared, the user's folder there already", 01777, "made", "named/" + own, "", false},
        {"shared, a link in the user's folder's place", 01777, "link", "",
         own + " is a symbolic link; it is not used", false},
        {"shared, a folder there that others can write", 01777, "open", "",
         own + " can be written by others; it is not used", false},
        {"shared without the sticky bit", 0777, "", "cache/quorvelin", "", true},
        {"missing", 0, "", "missing", "", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string base = tmp.Sub("case" + std::to_string(n++));
        ASSERT_EQ(::mkdir(base.c_str(), 0700), 0);
        const std::string named = base + "/" + (c.mode ? "named" : "missing");
        if (c.mode) {
            ASSERT_EQ(::mkdir(named.c_str(), 0700), 0);
            ASSERT_EQ(::chmod(named.c_str(), c.mode), 0);
        }
        const std::string sub = named + "/" + own;
        if (c.before == "link") {
            ASSERT_EQ(::symlink(base.c_str(), sub.c_str()), 0);
        }
        if (c.before == "made") {
            ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
        }
        if (c.before == "open") {
            ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
            ASSERT_EQ(::chmod(sub.c_str(), 0777), 0);
        }
        if (c.want.empty()) {
            try {
                platform::ChooseReaderFolder(named);
                ADD_FAILURE() << "not refused";
            } catch (const platform::RuntimeError& e) {
                EXPECT_EQ(e.Number(), platform::err::kPermissionDenied);
                EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find("set TMPDIR to a folder of yours"),
                          std::string::npos)
                    << e.what();
            }
            continue;
        }
        const std::string want =
            c.want.rfind("cache", 0) == 0 ? tmp.Sub(c.want) : base + "/" + c.want;
        const platform::ReaderFolder got = platform::ChooseReaderFolder(named);
        EXPECT_EQ(got.Path, want);
        EXPECT_EQ(!got.Notice.empty(), c.notice) << got.Notice;
        if (c.notice) {
            EXPECT_NE(got.Notice.find(want), std::string::npos) << got.Notice;
        }
        // A folder made for the reader is the reader's alone, whatever the umask.
        if (got.Path != named && c.mode) {
            EXPECT_EQ(ModeOf(got.Path), 0700u);
        }
    }
}

// Run as root, the folders of another user: the folder named and the reader's folder in a
// shared one are refused naming their owner.
TEST(ReaderFolder, AnotherUsersFolderIsRefusedNamingItsOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    qvtest::TempDir tmp;
    const uid_t other = 54321;
    const std::string theirs = tmp.Sub("theirs");
    ASSERT_EQ(::mkdir(theirs.c_str(), 0755), 0);
    ASSERT_EQ(::chown(theirs.c_str(), other, other), 0);
    const std::string shared = tmp.Sub("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string planted = shared + "/quorvelin-0";
    ASSERT_EQ(::mkdir(planted.c_str(), 0700), 0);
    ASSERT_EQ(::chown(planted.c_str(), other, other), 0);
    for (const std::string& named : {theirs, shared}) {
        try {
            platform::ChooseReaderFolder(named);
            ADD_FAILURE() << named << " not refused";
        } catch (const platform::RuntimeError& e) {
            EXPECT_NE(std::string(e.what()).find("belongs to user id 54321"), std::string::npos)
                << e.what();
        }
    }
}

// Below the extraction folder, a folder that others can write in, or (as root) one of another
// user's, is refused when the run writes for a reader, and still used otherwise.
TEST(ReaderFolder, FoldersBelowThatAreNotTheUsersAloneAreRefusedForAReader) {
    qvtest::TempDir tmp;
    ASSERT_EQ(::mkdir(tmp.Sub("open").c_str(), 0700), 0);
    ASSERT_EQ(::chmod(tmp.Sub("open").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(tmp.Sub("mine").c_str(), 0700), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::mkdir(tmp.Sub("theirs").c_str(), 0700), 0);
        ASSERT_EQ(::chown(tmp.Sub("theirs").c_str(), 54321, 54321), 0);
    }
    platform::Folder top;
    ASSERT_TRUE(platform::Folder::Open(tmp.Path(), top));
    struct Case {
        const char* name;
        const char* refusal;  // "" when it is used
    };
    const Case cases[] = {
        {"mine", ""},
        {"open", "open: others can write in it; nothing is written into it"},
        {"theirs", "theirs: belongs to user id 54321; nothing is written into it"}};
    for (const bool reader : {true, false}) {
        platform::SetPrivateCreation(reader);
        for (const Case& c : cases) {
            if (!root && std::string(c.name) == "theirs") continue;
            SCOPED_TRACE(std::string(c.name) + (reader ? " for a reader" : " for an author"));
            platform::Folder child;
            const platform::FolderOutcome got = top.OpenChild(c.name, child);
            if (!reader || !*c.refusal) {
                EXPECT_TRUE(got) << got.Reason;
                continue;
            }
            EXPECT_EQ(got.Status, platform::FolderStatus::Failed);
            EXPECT_EQ(got.Reason, tmp.Sub(c.refusal));
        }
    }
    platform::SetPrivateCreation(false);
}

// A run that died holding its turn holds nothing: the next run goes on at once.
TEST(ReaderFolder, ATurnLeftByARunThatDiedDoesNotBlock) {
    qvtest::TempDir tmp;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::FolderTurn turn = platform::FolderTurn::Wait(tmp.Path());
        ::_exit(turn.Held() ? 0 : 1);  // no destructor, no release: the process just ends
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    platform::FolderTurn mine = platform::FolderTurn::Wait(tmp.Path());
    EXPECT_TRUE(mine.Held());
    mine.Release();
    EXPECT_FALSE(mine.Held());
}

#endif  // !_WIN32

TEST(ReaderFolder, AFolderThatCannotBeLockedIsAnErrorNotAWaitForever) {
    qvtest::TempDir tmp;
    EXPECT_NE(qvtest::ErrorOf([&] { platform::FolderTurn::Wait(tmp.Sub("missing")); }), 0);
}

}  // namespace
