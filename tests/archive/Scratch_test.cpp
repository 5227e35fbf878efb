// The scratch folder and the working file: ours alone. A link planted at the working file's name
// or in place of the folder is never written through; a folder that is not the user's is not
// used; only what the object put there is removed, so a book's own "Temp" folder survives.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "support/ArchiveTestUtil.h"
#include "platform/Error.h"

using namespace qvtest;
namespace fs = std::filesystem;

namespace {

constexpr const char* kWorking = "TempArchive.mar";

// The object with the opening of an archive file open to the tests.
class ScratchArchive : public TestArchive {
  public:
    using clsFileArchive::OpenArchiveFile;
    using TestArchive::TestArchive;
};

class Scratch : public ::testing::Test {
  protected:
    TempDir tmp;
    std::string Folder() const { return tmp.Sub("Temp"); }
    std::string Working() const { return Folder() + Sep() + kWorking; }

    // A small book archive beside the scratch folder, for in-place reading.
    std::string Book(const std::vector<TestEntry>& entries) const {
        const std::string path = tmp.Sub("book.mar");
        WriteFileBytes(path, BuildArchive(entries));
        return path;
    }
    // Makes a symbolic link, or skips the test where links cannot be made.
    static bool Link(const std::string& target, const std::string& link, bool folder) {
        std::error_code ec;
        if (folder)
            fs::create_directory_symlink(target, link, ec);
        else
            fs::create_symlink(target, link, ec);
        return !ec;
    }
};

const Bytes kPrecious = TextBytes("precious, not to be touched");

// What an object that has no working file still does: in-place reading works, authoring
// reports "No file opened", NewFile changes nothing outside.
void ExpectReadOnlyMediaBehaviour(ScratchArchive& a, const std::string& book) {
    Recorder rec;
    a.SetEvents(&rec);
    EXPECT_FALSE(a.FileOpened());
    EXPECT_EQ(a.TempArchivePath, "");
    a.NewFile();
    EXPECT_FALSE(a.FileOpened());
    a.AddFiles(book);
    ASSERT_EQ(rec.Errors.size(), 1u);
    EXPECT_EQ(rec.Errors[0].Number, archive::code::kNoFileOpened);
    rec.Clear();
    a.LoadFile(book, true, 1, "");
    EXPECT_TRUE(rec.Errors.empty());
    ASSERT_EQ(a.FileCount(), 1);
    EXPECT_EQ(a.ExtractString("a.txt", -1), "alpha");
    a.SetEvents(nullptr);
}

}  // namespace

TEST_F(Scratch, PlantedLinkAtTheWorkingFileIsNeverWrittenThrough) {
    fs::create_directory(Folder());
    const std::string victim = tmp.Sub("victim.txt");
    WriteFileBytes(victim, kPrecious);
    if (!Link(victim, Working(), false)) GTEST_SKIP() << "symbolic links cannot be made here";

    {
        ScratchArchive a(Folder());
        EXPECT_EQ(ReadFileBytes(victim), kPrecious);
        // The link went (as a link); the working file is a new plain file holding the empty
        // archive.
        ASSERT_TRUE(a.FileOpened());
        EXPECT_FALSE(fs::is_symlink(Working()));
        EXPECT_EQ(fs::file_size(Working()), 74u);

        // Planted again while the object lives: NewFile and the reopening of the working file
        // neither write through it.
        fs::remove(Working());
        ASSERT_TRUE(Link(victim, Working(), false));
        a.NewFile();
        EXPECT_EQ(ReadFileBytes(victim), kPrecious);
        ASSERT_TRUE(a.FileOpened());
        fs::remove(Working());
        ASSERT_TRUE(Link(victim, Working(), false));
        EXPECT_THROW(a.OpenArchiveFile(a.TempArchivePath), platform::RuntimeError);
        EXPECT_FALSE(a.FileOpened());
        EXPECT_EQ(ReadFileBytes(victim), kPrecious);
    }
    // The link is not the file the object made: it stays, and so does the folder it did not make.
    EXPECT_EQ(ReadFileBytes(victim), kPrecious);
    EXPECT_TRUE(fs::is_symlink(Working()));
}

TEST_F(Scratch, FolderThatCannotBeOursIsLeftAlone) {
    const std::string book = Book({{"a.txt", TextBytes("alpha"), 4}});
    const std::string elsewhere = tmp.Sub("elsewhere");
    fs::create_directory(elsewhere);
    const std::string theirs = elsewhere + Sep() + kWorking;
    WriteFileBytes(theirs, kPrecious);

    struct Case {
        std::string Name;
        std::function<bool()> Make;  // false: cannot be set up here (skipped)
        std::string Watched;         // a file that must come out unchanged and still there
    };
    const std::vector<Case> cases = {
        {"a link to a folder holding a file of the working file's name",
         [&] { return Link(elsewhere, Folder(), true); }, theirs},
        {"a plain file",
         [&] {
             WriteFileBytes(Folder(), kPrecious);
             return true;
         },
         Folder()},
#ifndef _WIN32
        // Only root can give a folder away; the folder is open to all, like a shared one.
        {"another user's folder",
         [&] {
             if (::geteuid() != 0) return false;
             fs::create_directory(Folder());
             WriteFileBytes(Working(), kPrecious);
             return ::chown(Folder().c_str(), 65534, 65534) == 0 &&
                    ::chown(Working().c_str(), 65534, 65534) == 0 &&
                    ::chmod(Folder().c_str(), 0777) == 0;
         },
         Working()},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::error_code ec;
        fs::remove_all(Folder(), ec);
        if (!c.Make()) {
            std::cout << "[ SKIPPED  ] " << c.Name << ": cannot be set up here\n";
            continue;
        }
        {
            ScratchArchive a(Folder());
            EXPECT_FALSE(a.OwnsScratchFolder);
            ExpectReadOnlyMediaBehaviour(a, book);
            a.Terminate();
            EXPECT_EQ(ReadFileBytes(c.Watched), kPrecious);
        }
        EXPECT_EQ(ReadFileBytes(c.Watched), kPrecious);
        EXPECT_TRUE(fs::exists(fs::symlink_status(Folder())));
    }
    EXPECT_EQ(ReadFileBytes(theirs), kPrecious);
}

TEST_F(Scratch, OnlyWhatTheObjectPutThereIsRemoved) {
    // A book extracted into the folder that holds the scratch folder keeps its own "Temp\" files.
    const std::string book = Book({{"Temp\\", {}, 0},
                                   {"Temp\\a.txt", TextBytes("the book's own"), 4},
                                   {"Temp\\sub\\", {}, 0},
                                   {"Temp\\sub\\b.txt", TextBytes("deeper"), 4},
                                   {"index.html", TextBytes("<p>"), 4}});
    {
        ScratchArchive a(Folder());
        ASSERT_TRUE(a.OwnsScratchFolder);
        Recorder rec;
        a.SetEvents(&rec);
        a.LoadFile(book, true, 1, "");
        a.ExtractAll(tmp.Path());
        ASSERT_TRUE(rec.Errors.empty());
        a.Terminate();
        EXPECT_EQ(ReadFileBytes(Folder() + Sep() + "a.txt"), TextBytes("the book's own"));
        EXPECT_EQ(ReadFileBytes(Folder() + Sep() + "sub" + Sep() + "b.txt"), TextBytes("deeper"));
        EXPECT_FALSE(fs::exists(Working()));
        a.SetEvents(nullptr);
    }
    EXPECT_TRUE(fs::exists(Folder() + Sep() + "a.txt"));

    // A file that took the working file's place is not the one made: it stays, and keeps the
    // folder the object made. Renamed over it (the way extraction replaces files), or, on POSIX,
    // removed and written anew (where it could get the old inode number).
    std::vector<std::pair<std::string, std::function<void()>>> replacements = {
        {"renamed over it", [&] {
             const std::string beside = Folder() + Sep() + "new.tmp";
             WriteFileBytes(beside, kPrecious);
             fs::rename(beside, Working());
         }}};
#ifndef _WIN32
    replacements.push_back({"removed and written anew", [&] {
                                fs::remove(Working());
                                WriteFileBytes(Working(), kPrecious);
                            }});
#endif
    for (const auto& [how, replace] : replacements) {
        SCOPED_TRACE(how);
        fs::remove_all(Folder());
        {
            ScratchArchive a(Folder());
            ASSERT_TRUE(a.OwnsScratchFolder);
            a.CloseFile();
            replace();
            a.Terminate();
            EXPECT_EQ(ReadFileBytes(Working()), kPrecious);
        }
        EXPECT_EQ(ReadFileBytes(Working()), kPrecious);
    }
}

// Runs of one book at once share the scratch folder beside it: whichever ends last removes it,
// in every order of ending, though only the first made it. A folder of the user's that one run
// only used stays.
TEST_F(Scratch, RunsAtOnceLeaveNoFolderWhicheverEndsLast) {
    std::vector<std::vector<size_t>> orders = {{0, 1}, {1, 0}};
    std::vector<size_t> three = {0, 1, 2};
    do {
        orders.push_back(three);
    } while (std::next_permutation(three.begin(), three.end()));
    orders.push_back({9, 8, 7, 6, 5, 4, 3, 2, 1, 0});
    orders.push_back({0, 9, 1, 8, 2, 7, 3, 6, 4, 5});
    for (const std::vector<size_t>& order : orders) {
        std::string shown;
        for (size_t i : order) shown += std::to_string(i) + " ";
        SCOPED_TRACE("ending in the order " + shown);
        std::vector<std::unique_ptr<ScratchArchive>> runs(order.size());
        for (auto& run : runs) run = std::make_unique<ScratchArchive>(Folder());
        ASSERT_TRUE(runs[0]->OwnsScratchFolder);
        for (size_t i : order) runs[i]->Terminate();
        EXPECT_FALSE(fs::exists(Folder()));
    }

    fs::create_directory(Folder());
    fs::permissions(Folder(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    {
        ScratchArchive user(Folder());
        EXPECT_FALSE(user.OwnsScratchFolder);
        user.Terminate();
    }
    EXPECT_TRUE(fs::is_directory(Folder()));
}

#ifndef _WIN32

TEST_F(Scratch, MadeFolderAndWorkingFileAreTheUsersAlone) {
    ScratchArchive a(Folder());
    ASSERT_TRUE(a.OwnsScratchFolder);
    struct stat st {};
    ASSERT_EQ(::lstat(Folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(::lstat(Working().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0077, 0u);
}

// One user's world-writable shared folder holds "Temp" with the working file's name linked to
// a file in another user's private home; that other user runs the book from the shared folder.
TEST_F(Scratch, NeighbourCannotReachAnotherUsersFilesThroughASharedFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    constexpr uid_t kNeighbour = 65533;
    constexpr uid_t kReader = 65534;
    const std::string book = Book({{"a.txt", TextBytes("alpha"), 4}});
    ASSERT_EQ(::chmod(tmp.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(book.c_str(), 0644), 0);

    const std::string home = tmp.Sub("home");
    fs::create_directory(home);
    const std::string secret = home + Sep() + "secret.txt";
    WriteFileBytes(secret, kPrecious);
    ASSERT_EQ(::chown(home.c_str(), kReader, kReader), 0);
    ASSERT_EQ(::chmod(home.c_str(), 0700), 0);
    ASSERT_EQ(::chown(secret.c_str(), kReader, kReader), 0);
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);

    const std::string shared = tmp.Sub("shared");
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    const std::string plantedFolder = shared + Sep() + "Temp";
    fs::create_directory(plantedFolder);
    ASSERT_EQ(::chmod(plantedFolder.c_str(), 0777), 0);
    const std::string planted = plantedFolder + Sep() + kWorking;
    ASSERT_TRUE(Link(secret, planted, false));
    ASSERT_EQ(::lchown(planted.c_str(), kNeighbour, kNeighbour), 0);
    ASSERT_EQ(::chown(plantedFolder.c_str(), kNeighbour, kNeighbour), 0);

    // The reader's run: the archive object as the launcher makes it, the book read in place.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int status = 1;
        if (::setgid(kReader) == 0 && ::setuid(kReader) == 0) {
            try {
                clsFileArchive a(plantedFolder);
                a.LoadFile(book, true, 1, "");
                status = a.FileCount() == 1 ? 0 : 2;
                a.Terminate();
            } catch (...) {
                status = 3;
            }
        }
        ::_exit(status);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);  // the book was still read
    EXPECT_EQ(ReadFileBytes(secret), kPrecious);
    EXPECT_TRUE(fs::is_symlink(planted));
}

#endif
