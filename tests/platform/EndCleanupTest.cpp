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

}  // namespace
