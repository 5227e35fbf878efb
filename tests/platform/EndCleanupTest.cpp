// What an end of the process from outside removes: the armed working file, then its folder
// only when that is empty. The signal and console handlers call the same RunEndCleanup; the
// console end-to-end run sends the signals themselves.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "platform/EndCleanup.h"
#include "platform/File.h"
#include "platform/FileBeside.h"
#include "platform/Folder.h"

namespace {

namespace fs = std::filesystem;

void Touch(const std::string& path) {
    std::ofstream(path, std::ios::binary) << "x";
}

TEST(EndCleanup, RemovesTheWorkingFileAndItsFolderOnlyWhenEmpty) {
    qvtest::TempDir tmp;
    const std::string folder = tmp.Sub("Temp");
    const std::string file = folder + platform::kSepStr + "TempArchive.mar";

    // Held open, as the archive object holds its working file.
    fs::create_directory(folder);
    Touch(file);
    const int16_t num = platform::FreeFile();
    platform::OpenFile(num, file, platform::OpenMode::Binary, platform::Access::ReadWrite);
    platform::ArmEndCleanup(file, folder);
    platform::RunEndCleanup();
    platform::Close(num);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(folder));

    // Once only: after running it is disarmed.
    fs::create_directory(folder);
    Touch(file);
    platform::RunEndCleanup();
    EXPECT_TRUE(fs::exists(file));

    // A folder holding something else stays with it; a folder not ours ("") is never touched.
    Touch(folder + platform::kSepStr + "reader's note.txt");
    platform::ArmEndCleanup(file, folder);
    platform::RunEndCleanup();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::exists(folder + platform::kSepStr + "reader's note.txt"));
    fs::remove(folder + platform::kSepStr + "reader's note.txt");
    Touch(file);
    platform::ArmEndCleanup(file, "");
    platform::RunEndCleanup();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::is_directory(folder));

    // Disarmed (the normal way out has run): nothing is removed.
    Touch(file);
    platform::ArmEndCleanup(file, folder);
    platform::DisarmEndCleanup();
    platform::RunEndCleanup();
    EXPECT_TRUE(fs::exists(file));
}

// A new file written in a target's place goes with the armed working file, and by itself when
// nothing else is armed; once it has ended (committed or not) the cleanup leaves its name alone.
TEST(EndCleanup, RemovesANewFileBesideItsTargetWhileItIsBeingWritten) {
    qvtest::TempDir tmp;
    const std::string target = tmp.Sub("book.run");
    const std::string working = tmp.Sub("TempArchive.mar");
    Touch(target);
    for (const bool withWorkingFile : {true, false}) {
        SCOPED_TRACE(withWorkingFile ? "with a working file" : "alone");
        Touch(working);
        if (withWorkingFile) platform::ArmEndCleanup(working, "");
        std::string made;
        {
            platform::FileBeside beside(target);
            made = beside.Path();
            EXPECT_TRUE(fs::exists(made));
            platform::RunEndCleanup();
            EXPECT_FALSE(fs::exists(made));
        }
        EXPECT_EQ(fs::exists(working), !withWorkingFile);
        EXPECT_TRUE(fs::exists(target));
        EXPECT_EQ(fs::file_size(target), 1u);
    }

    // Committed: the target is the new file, and a later cleanup removes only what it is given.
    std::string made;
    {
        platform::FileBeside beside(target);
        made = beside.Path();
        const char bytes[] = "new book";
        platform::PutBytes(beside.Num(), 1, bytes, 8);
        beside.Commit();
    }
    Touch(made);  // the same name, now somebody else's file
    Touch(working);
    platform::ArmEndCleanup(working, "");
    platform::RunEndCleanup();
    EXPECT_EQ(fs::file_size(target), 8u);
    EXPECT_TRUE(fs::exists(made));
    EXPECT_FALSE(fs::exists(working));
}

// What is given through an open folder is removed through it: after the folder's path has been
// swapped for a link to another folder holding files of the same names, the end from outside
// removes the files in the folder held, and the other folder's files stay.
TEST(EndCleanup, RemovesThroughTheFolderHeldWhereverItsPathLeadsNow) {
    if (platform::kSep == '\\') GTEST_SKIP() << "a folder held cannot be moved on Windows";
    struct Case {
        const char* What;
        std::vector<std::string> Names;  // made in the folder held, in order
        std::function<void(const platform::Folder& held, const platform::Folder& above)> Arm;
    };
    const std::vector<Case> cases = {
        {"a part-written file",
         {"page.html"},
         [](const platform::Folder& held, const platform::Folder&) {
             platform::SetEndCleanupPartFile(held, "page.html");
         }},
        {"a new file beside its target",
         {"book.run.quorvelin-1.tmp"},
         [](const platform::Folder& held, const platform::Folder&) {
             platform::SetEndCleanupNewFile(held, "book.run.quorvelin-1.tmp");
         }},
        {"the working file and its folder",
         {"TempArchive.mar"},
         [](const platform::Folder& held, const platform::Folder& above) {
             platform::ArmEndCleanup(held, "TempArchive.mar", above, "sub");
         }},
        {"all three at once",
         {"TempArchive.mar", "page.html", "new.tmp"},
         [](const platform::Folder& held, const platform::Folder& above) {
             platform::ArmEndCleanup(held, "TempArchive.mar", above, "sub");
             platform::SetEndCleanupPartFile(held, "page.html");
             platform::SetEndCleanupNewFile(held, "new.tmp");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        qvtest::TempDir tmp;
        const std::string sub = tmp.Sub("target/sub");
        const std::string elsewhere = tmp.Sub("elsewhere");
        fs::create_directories(sub);
        fs::create_directories(elsewhere);
        platform::Folder above, held;
        ASSERT_TRUE(platform::Folder::Open(tmp.Sub("target"), above));
        ASSERT_TRUE(above.OpenChild("sub", held));
        for (const std::string& name : c.Names) {
            Touch(sub + "/" + name);
            Touch(elsewhere + "/" + name);  // the reader's own files of the same names
        }
        c.Arm(held, above);
        // The neighbour's swap: the folder moved away, a link to the other one in its place.
        fs::rename(sub, tmp.Sub("target/moved"));
        fs::create_directory_symlink(elsewhere, sub);

        platform::RunEndCleanup();
        for (const std::string& name : c.Names) {
            EXPECT_TRUE(fs::exists(elsewhere + "/" + name)) << name;
            EXPECT_FALSE(fs::exists(tmp.Sub("target/moved/" + name))) << name;
        }
        // The folder is removed by its name in the folder above, which is now the link: not
        // ours, left as it is, and so is the folder held (emptied).
        EXPECT_TRUE(fs::is_symlink(sub));
        EXPECT_TRUE(fs::is_empty(tmp.Sub("target/moved")));
        platform::SetEndCleanupPartFile(held, "");
        platform::SetEndCleanupNewFile(held, "");
    }
}

// Left in place, the working file and its folder both go through the folders held.
TEST(EndCleanup, RemovesTheWorkingFileAndItsFolderThroughTheFoldersHeld) {
    qvtest::TempDir tmp;
    const std::string sub = tmp.Sub("sub");
    fs::create_directories(sub);
    Touch(sub + platform::kSepStr + "TempArchive.mar");
    {
        platform::Folder above, held;
        ASSERT_TRUE(platform::Folder::Open(tmp.Path(), above));
        ASSERT_TRUE(above.OpenChild("sub", held));
        platform::ArmEndCleanup(held, "TempArchive.mar", above, "sub");
    }  // closed: the cleanup keeps folders of its own
    platform::RunEndCleanup();
    EXPECT_FALSE(fs::exists(sub));
}

// A part file set and then cleared (the entry was written whole) is not removed; a later one is.
TEST(EndCleanup, APartFileGoesOnlyWhileItIsBeingWritten) {
    qvtest::TempDir tmp;
    platform::Folder folder;
    ASSERT_TRUE(platform::Folder::Open(tmp.Path(), folder));
    Touch(tmp.Sub("whole.html"));
    Touch(tmp.Sub("part.html"));
    platform::SetEndCleanupPartFile(folder, "whole.html");
    platform::SetEndCleanupPartFile(folder, "");
    platform::SetEndCleanupPartFile(folder, "part.html");
    platform::RunEndCleanup();
    EXPECT_TRUE(fs::exists(tmp.Sub("whole.html")));
    EXPECT_FALSE(fs::exists(tmp.Sub("part.html")));
}

}  // namespace
