// What an end of the process from outside removes: the armed working file, then its folder
// only when that is empty. The signal and console handlers call the same RunEndCleanup; the
// console end-to-end run sends the signals themselves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "platform/EndCleanup.h"
#include "platform/File.h"
#include "platform/FileBeside.h"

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

}  // namespace
