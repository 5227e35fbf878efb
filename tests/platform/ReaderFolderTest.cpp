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
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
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
        // Taken by someone else or made unfit: the cache folder, never no book at all.
        {"shared, a link in the user's folder's place", 01777, "link", "cache/quorvelin",
         own + " is a symbolic link", true},
        {"shared, a folder there that others can write", 01777, "open", "cache/quorvelin",
         own + " can be written by others", true},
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
            EXPECT_NE(got.Notice.find(c.refusal), std::string::npos) << got.Notice;
        }
        // A folder made for the reader is the reader's alone, whatever the umask.
        if (got.Path != named && c.mode) {
            EXPECT_EQ(ModeOf(got.Path), 0700u);
        }
    }
}

// Run as root, with folders of a made-up user: every folder from "/" down to the target counts.
// A chain that another user could change gives way to the cache folder with a notice naming the
// folder and why; only when the cache folder fails too is the run refused, naming what failed.
TEST(ReaderFolder, TheWholeChainIsTheUsersOrRootsElseTheCacheFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give folders to another user";
    qvtest::TempDir tmp;
    const uid_t other = 54321;
    const std::string cache = tmp.Sub("cache");
    const EnvVar xdg("XDG_CACHE_HOME", cache);
    auto folder = [&](const std::string& name, mode_t mode, uid_t owner) {
        const std::string path = tmp.Sub(name);
        EXPECT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
        EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
        EXPECT_EQ(::chown(path.c_str(), owner, owner), 0) << path;
        return path;
    };
    folder("team", 0777, 0);                 // a team's shared folder without the sticky bit
    folder("team/mine", 0700, 0);            // the reader's own folder inside it
    folder("bobsticky", 01777, other);       // a sticky folder of another user's
    folder("bobsticky/mine", 0700, 0);       //
    folder("rootsticky", 01777, 0);          // a sticky folder of root's, like /tmp
    folder("rootsticky/mine", 0700, 0);      //
    folder("bobs", 0755, other);             // another user's folder, not shared
    folder("bobs/mine", 0700, 0);            //
    folder("theirs", 0755, other);           // the folder named is another user's
    folder("pub", 01777, 0);                 // a shared folder where the neighbour came first
    folder("pub/quorvelin-0", 0700, other);  //
    ASSERT_EQ(::symlink(tmp.Sub("rootsticky/mine").c_str(), tmp.Sub("link").c_str()), 0);
    struct Case {
        const char* named;
        const char* want;  // below tmp
        const char* said;  // a part of the notice ("" for none), below tmp
    };
    const Case cases[] = {
        {"team/mine", "cache/quorvelin", "team can be written by others"},
        {"bobsticky/mine", "cache/quorvelin", "bobsticky belongs to user id 54321"},
        {"bobs/mine", "cache/quorvelin", "bobs belongs to user id 54321"},
        {"theirs", "cache/quorvelin", "theirs belongs to user id 54321"},
        {"pub", "cache/quorvelin", "pub/quorvelin-0 belongs to user id 54321"},
        {"rootsticky/mine", "rootsticky/mine", ""},
        // A link on the way: the path with its links resolved is the one checked and used.
        {"link", "rootsticky/mine", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        const platform::ReaderFolder got = platform::ChooseReaderFolder(tmp.Sub(c.named));
        EXPECT_EQ(got.Path, tmp.Sub(c.want));
        if (*c.said) {
            EXPECT_NE(got.Notice.find(tmp.Sub(c.said)), std::string::npos) << got.Notice;
            EXPECT_NE(got.Notice.find("the book goes to " + tmp.Sub(c.want)), std::string::npos)
                << got.Notice;
        } else {
            EXPECT_EQ(got.Notice, "");
        }
    }
    // The cache folder's own chain: its "quorvelin" taken by a link, then by another user. The
    // refusal names that folder, not the cache folder above it, and why the named one failed.
    const std::string made = cache + "/quorvelin";
    ASSERT_EQ(::rmdir(made.c_str()), 0);
    ASSERT_EQ(::symlink(tmp.Path().c_str(), made.c_str()), 0);
    auto refusal = [&] {
        try {
            platform::ChooseReaderFolder(tmp.Sub("team/mine"));
        } catch (const platform::RuntimeError& e) {
            EXPECT_EQ(e.Number(), platform::err::kPermissionDenied);
            EXPECT_NE(std::string(e.what()).find(tmp.Sub("team") + " can be written by others"),
                      std::string::npos)
                << e.what();
            return std::string(e.what());
        }
        return std::string("not refused");
    };
    std::string said = refusal();
    EXPECT_NE(said.find(made + " is a symbolic link"), std::string::npos) << said;
    ASSERT_EQ(::unlink(made.c_str()), 0);
    ASSERT_EQ(::mkdir(made.c_str(), 0700), 0);
    ASSERT_EQ(::chown(made.c_str(), other, other), 0);
    said = refusal();
    EXPECT_NE(said.find(made + " belongs to user id 54321"), std::string::npos) << said;
}

// A relative folder is taken from the working folder: the viewer's own path is absolute, and a
// folder named "-x" never reaches a script viewer's interpreter as an option.
TEST(ReaderFolder, ARelativeFolderIsMadeAbsolute) {
    qvtest::TempDir tmp;
    ASSERT_EQ(::mkdir(tmp.Sub("-x").c_str(), 0700), 0);
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(::chdir(tmp.Path().c_str()), 0);
    const platform::ReaderFolder got = platform::ChooseReaderFolder("-x");
    const platform::ReaderFolder missing = platform::ChooseReaderFolder("nothing-here");
    ASSERT_EQ(::chdir(here), 0);
    EXPECT_EQ(got.Path, tmp.Sub("-x"));
    EXPECT_EQ(missing.Path, tmp.Sub("nothing-here"));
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

// Another user who may read the folder cannot take the turn: the lock is on a file only the
// user can open. A run of the user's own that holds it makes the next one wait, and tell so.
TEST(ReaderFolder, OnlyTheUsersOwnRunsHoldTheTurn) {
    qvtest::TempDir tmp;
    ASSERT_EQ(::chmod(tmp.Path().c_str(), 0755), 0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // holder(uid): a child that takes the folder's turn as a run of uid would (another user:
    // the old way, a lock on the folder itself), says so, and holds it for a second.
    auto holder = [&](uid_t uid) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            if (uid != ::geteuid()) {
                const int fd = ::setgid(uid) == 0 && ::setuid(uid) == 0
                                   ? ::open(tmp.Path().c_str(), O_RDONLY | O_DIRECTORY)
                                   : -1;
                if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
                    (void)!::write(ready[1], "n", 1);  // cannot reach the folder from here
                    ::_exit(3);
                }
                const int turn = ::open(tmp.Sub(".quorvelin-turn").c_str(), O_RDONLY);
                if (turn >= 0) (void)::flock(turn, LOCK_EX | LOCK_NB);
                (void)!::write(ready[1], "x", 1);
                ::sleep(30);  // until killed
                ::_exit(0);
            }
            platform::FolderTurn turn = platform::FolderTurn::Wait(tmp.Path());
            (void)!::write(ready[1], "x", 1);
            ::usleep(1000 * 1000);
            turn.Release();
            ::_exit(0);
        }
        char c = 0;
        EXPECT_EQ(::read(ready[0], &c, 1), 1);
        return c == 'x' ? pid : -pid;
    };
    if (::geteuid() == 0) {
        const pid_t neighbour = holder(54321);
        if (neighbour < 0) {
            ::waitpid(-neighbour, nullptr, 0);
            GTEST_SKIP() << "another user cannot reach " << tmp.Path();
        }
        auto waited = std::async(std::launch::async, [&] {
            platform::FolderTurn turn = platform::FolderTurn::Wait(tmp.Path());
            return turn.Held();
        });
        const bool done = waited.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        ::kill(neighbour, SIGKILL);
        ::waitpid(neighbour, nullptr, 0);
        EXPECT_TRUE(done) << "another user's lock kept the run waiting";
        EXPECT_TRUE(waited.get());
    }
    const pid_t run = holder(::geteuid());
    int told = 0;
    platform::FolderTurn mine = platform::FolderTurn::Wait(tmp.Path(), [&] { ++told; });
    EXPECT_TRUE(mine.Held());
    EXPECT_EQ(told, 1);
    int status = 0;
    ::waitpid(run, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(::access(tmp.Sub(".quorvelin-turn").c_str(), F_OK), 0);
    mine.Release();
    // The run that lets go takes its lock file with it: nothing is left in the reader's folder.
    EXPECT_NE(::access(tmp.Sub(".quorvelin-turn").c_str(), F_OK), 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

#endif  // !_WIN32

TEST(ReaderFolder, AFolderThatCannotBeLockedIsAnErrorNotAWaitForever) {
    qvtest::TempDir tmp;
    EXPECT_NE(qvtest::ErrorOf([&] { platform::FolderTurn::Wait(tmp.Sub("missing")); }), 0);
}

}  // namespace
