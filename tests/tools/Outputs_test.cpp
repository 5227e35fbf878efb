// What the CLI writes: new files made only where nothing is, never through a link planted at a
// temporary name; edited archives keep their mode, owner and group, stay behind the link that
// names them, and only the file loaded is ever replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "support/ArchiveTestUtil.h"
#include "platform/Faults.h"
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
    EXPECT_EQ(fs::file_size(real), size - archive::kEntrySize - 300);
    EXPECT_EQ(fs::status(real).permissions(), modes[0]);

    fs::permissions(real, modes[1]);
    ASSERT_EQ(
        RunCli({"rename", link, "book\\Folivue.exe", "book\\viewer\\Folivue.exe", "-q"}, &err), 0)
        << err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::status(real).permissions(), modes[1]);
    const qvtest::CliResult listed = qvtest::RunCli({"list", real});
    ASSERT_EQ(listed.Code, 0) << listed.Err;
    EXPECT_NE(listed.Out.find("book" + qvtest::Sep() + "viewer" + qvtest::Sep() + "Folivue.exe"),
              std::string::npos)
        << listed.Out;

    // Nothing is left beside either name.
    for (const std::string& folder : {tmp.Path(), tmp.Sub("store")}) {
        for (const auto& it : fs::directory_iterator(folder)) {
            EXPECT_EQ(it.path().filename().string().find(".quorvelin-"), std::string::npos)
                << it.path();
        }
    }
}

namespace {

// An archive in its own folder, named through a link beside the test's other files: what a
// neighbour who owns the link (or can write in the folder) can change between loading and
// replacing.
struct Edits : Outputs {
    std::string store, real, link, thesis, elsewhere, victim;
    qvtest::Bytes archive;

    void SetUp() override {
        Outputs::SetUp();
        store = tmp.Sub("store");
        elsewhere = tmp.Sub("elsewhere");
        fs::create_directories(store);
        fs::create_directories(elsewhere);
        real = store + Sep() + "plain.qva";
        link = tmp.Sub("link.qva");
        thesis = tmp.Sub("thesis.txt");
        victim = elsewhere + Sep() + "plain.qva";
        WriteFileBytes(thesis, qvtest::TextBytes("the author's thesis"));
        WriteFileBytes(victim, qvtest::TextBytes("another file of the author's"));
        std::string err;
        ASSERT_EQ(RunCli({"create", real, book, "-q"}, &err), 0) << err;
        archive = ReadFileBytes(real);
    }
    void TearDown() override { platform::faults::Reset(); }
};

}  // namespace

// The name is resolved once, through the file opened; whatever changes between loading and
// replacing, only that file is replaced, and a name that now leads elsewhere is refused.
TEST_F(Edits, OnlyTheFileLoadedIsReplaced) {
    if (platform::kSep != '/') GTEST_SKIP() << "symbolic links";
    struct Case {
        std::string Name;
        std::function<void()> Change;  // between loading and replacing
        std::string Message;           // "" when the edit is done
    };
    const Case cases[] = {
        {"nothing changes", [] {}, ""},
        {"the link is pointed at the author's thesis",
         [&] {
             fs::remove(link);
             fs::create_symlink(thesis, link);
         },
         "now leads to another file than the one loaded"},
        {"the archive's folder is swapped for a link to another folder",
         [&] {
             fs::rename(store, tmp.Sub("store.moved"));
             fs::create_directory_symlink(elsewhere, store);
         },
         "now leads to another file than the one loaded"},
        {"another file takes the archive's name in its folder",
         [&] {
             fs::rename(real, real + ".moved");
             WriteFileBytes(real, qvtest::TextBytes("planted"));
         },
         "was replaced by another file while it was edited"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::error_code ec;
        fs::remove(link, ec);
        fs::remove(store, ec);  // the link a case left
        fs::remove_all(tmp.Sub("store.moved"), ec);
        fs::create_directories(store);
        WriteFileBytes(real, archive);
        ASSERT_TRUE(MakeLink(real, link));
        platform::faults::AtMoment(platform::faults::Moment::EditLoaded, c.Change);

        std::string err;
        const int code = RunCli({"remove", link, "book\\readme.txt", "-q"}, &err);
        platform::faults::Reset();
        EXPECT_EQ(ReadFileBytes(thesis), qvtest::TextBytes("the author's thesis"));
        EXPECT_EQ(ReadFileBytes(victim), qvtest::TextBytes("another file of the author's"));
        if (c.Message.empty()) {
            EXPECT_EQ(code, 0) << err;
            EXPECT_EQ(fs::file_size(real), archive.size() - archive::kEntrySize - 300);
            continue;
        }
        EXPECT_EQ(code, 1);
        EXPECT_NE(err.find(c.Message), std::string::npos) << err;
        EXPECT_NE(err.find("nothing was changed"), std::string::npos) << err;
        // The archive loaded is as it was, wherever it is now.
        const std::string loaded = fs::exists(real + ".moved") ? real + ".moved"
                                   : fs::exists(tmp.Sub("store.moved"))
                                       ? tmp.Sub("store.moved" + Sep() + "plain.qva")
                                       : real;
        EXPECT_EQ(ReadFileBytes(loaded), archive);
        for (const std::string& folder : {store, elsewhere, tmp.Path()}) {
            for (const auto& it : fs::directory_iterator(folder)) {
                EXPECT_EQ(it.path().filename().string().find(".quorvelin-"), std::string::npos)
                    << it.path();
            }
        }
    }
}

#ifndef _WIN32
// Root editing a user's archive leaves it the user's; someone who cannot give the new file the
// old one's owner and group is refused before anything is written.
TEST_F(Edits, TheNewFileKeepsTheOwnerAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users";
    constexpr uid_t kAuthor = 65533;
    constexpr gid_t kGroup = 65532;
    constexpr uid_t kOther = 65534;
    ASSERT_EQ(::chmod(tmp.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(store.c_str(), 0777), 0);
    ASSERT_EQ(::chown(real.c_str(), kAuthor, kGroup), 0);
    ASSERT_EQ(::chmod(real.c_str(), 0666), 0);

    struct Case {
        std::string Name;
        uid_t Runner;
        std::string Message;  // "" when the edit is done
    };
    const Case cases[] = {
        {"root", 0, ""},
        {"another user", kOther, "could not be given that owner and group"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto before = ReadFileBytes(real);
        int code = -1;
        std::string err;
        if (c.Runner == 0) {
            code = RunCli({"remove", real, "book\\readme.txt", "-q"}, &err);
        } else {
            // As the other user, in a process of its own.
            int pipeFds[2];
            ASSERT_EQ(::pipe(pipeFds), 0);
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(pipeFds[0]);
                int status = 100;
                if (::setgid(c.Runner) == 0 && ::setuid(c.Runner) == 0) {
                    std::string childErr;
                    status = RunCli({"remove", real, "book\\Folivue.exe", "-q"}, &childErr);
                    (void)!::write(pipeFds[1], childErr.data(), childErr.size());
                }
                ::_exit(status);
            }
            ::close(pipeFds[1]);
            char buffer[4096];
            for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
                err.append(buffer, static_cast<size_t>(n));
            ::close(pipeFds[0]);
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status));
            code = WEXITSTATUS(status);
        }
        struct stat st;
        ASSERT_EQ(::stat(real.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kAuthor);
        EXPECT_EQ(st.st_gid, kGroup);
        EXPECT_EQ(st.st_mode & 07777, 0666u);
        if (c.Message.empty()) {
            EXPECT_EQ(code, 0) << err;
            EXPECT_EQ(fs::file_size(real), before.size() - archive::kEntrySize - 300);
        } else {
            EXPECT_EQ(code, 1) << err;
            EXPECT_NE(err.find(c.Message), std::string::npos) << err;
            EXPECT_EQ(ReadFileBytes(real), before);
        }
        for (const auto& it : fs::directory_iterator(store)) {
            EXPECT_EQ(it.path().filename().string().find(".quorvelin-"), std::string::npos)
                << it.path();
        }
    }
}
#endif

#ifndef _WIN32
// An existing output that is not a regular file is refused before any source is looked at,
// named, and left as it was: as root, "-o /dev/null" once replaced the machine's /dev/null.
TEST_F(Outputs, OutputsThatAreNotRegularFilesAreRefused) {
    struct Case {
        std::string Name;
        std::function<bool(const std::string&)> Make;  // false: cannot be made here
        mode_t Type;
        std::string Message;
    };
    const Case cases[] = {
        {"a FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, S_IFIFO,
         "is not a regular file"},
        {"a socket",
         [](const std::string& p) {
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             if (p.size() >= sizeof address.sun_path) return false;
             p.copy(address.sun_path, p.size());
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             const bool bound =
                 fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             if (fd >= 0) ::close(fd);
             return bound;
         },
         S_IFSOCK, "is not a regular file"},
        // A device node of the test's own, the same device as /dev/null (needs root).
        {"a device",
         [](const std::string& p) {
             return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
         },
         S_IFCHR, "is not a regular file"},
        {"a folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; }, S_IFDIR,
         "is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string out = tmp.Sub("out-" + std::to_string(&c - cases));
        if (!c.Make(out)) {
            std::cout << "[ SKIPPED  ] " << c.Name << ": cannot be made here (mknod needs root)\n";
            continue;
        }
        const std::vector<std::vector<std::string>> commands = {
            {"pack", book, tmp.Sub("missing"), "-o", out, "--launcher", stub, "-q"},
            {"create", out, book, tmp.Sub("missing"), "-q"},
        };
        for (const std::vector<std::string>& args : commands) {
            std::string err;
            EXPECT_EQ(RunCli(args, &err), 1) << args[0];
            // The output is named, before the missing source is met.
            EXPECT_NE(err.find(out + ": " + c.Message), std::string::npos) << err;
            EXPECT_EQ(err.find("missing"), std::string::npos) << err;
            struct stat st;
            ASSERT_EQ(::lstat(out.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & S_IFMT, c.Type);
        }
    }
}
#endif

// "-o -" (and "-" as create's archive) writes the whole book to standard output, the summary
// line to standard error; the bytes are those a file would get.
TEST_F(Outputs, DashIsStandardOutput) {
    std::string err;
    ASSERT_EQ(RunCli({"pack", book, "-o", tmp.Sub("file.book"), "--launcher", stub, "-q"}, &err), 0)
        << err;
    ASSERT_EQ(RunCli({"create", tmp.Sub("file.qva"), book, "-q"}, &err), 0) << err;
    struct Case {
        std::vector<std::string> Args;
        std::string Same;
    };
    const Case cases[] = {
        {{"pack", book, "-o", "-", "--launcher", stub}, tmp.Sub("file.book")},
        {{"create", "-", book}, tmp.Sub("file.qva")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args[0]);
        const qvtest::CliResult r = qvtest::RunCli(c.Args);
        ASSERT_EQ(r.Code, 0) << r.Err;
        EXPECT_EQ(qvtest::TextBytes(r.Out), ReadFileBytes(c.Same));
        EXPECT_NE(r.Err.find("Wrote standard output: 3 entries"), std::string::npos) << r.Err;
        EXPECT_FALSE(fs::exists(tmp.Sub("-")));
    }
}
