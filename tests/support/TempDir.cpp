/*
 * Builds the per-test folder and the standard-library file helpers. The constructor names a new
 * folder after the running gtest case and claims it by creating it. The destructor closes the
 * program's open files, gives the owner full rights throughout and removes the tree. ErrorOf turns
 * a platform::RuntimeError into its number.
 */
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <fstream>
#include <iterator>

#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

namespace qvtest {

TempDir::TempDir() {
    // Shared by every TempDir in the process, so each attempt tries a new numeric suffix.
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test there is no test info, and the tag falls back to "test".
    std::string tag = info ? std::string(info->test_suite_name()) + "_" + info->name() : "test";
    for (char& c : tag) {
        // For example, suite "Authors" and test "Passwords" give "Authors_Passwords". The cast
        // keeps isalnum defined for bytes above 0x7F.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    // Test processes may run side by side (ctest -j): the folder is ours only if we made it.
    const std::string base = platform::TempFolder() + platform::kSepStr + "qv-" + tag + "-";
    for (;;) {
        path_ = base + std::to_string(counter++);
        std::error_code ec;
        // create_directory returns false without an error when the name already exists, so the
        // loop tries the next number; only a real error or the cap ends it unmade.
        if (std::filesystem::create_directory(std::filesystem::u8path(path_), ec)) break;
        if (ec || counter > 100000) {
            ADD_FAILURE() << "cannot make a temporary folder under " << base << ": "
                          << ec.message();
            break;
        }
    }
}

TempDir::~TempDir() {
    platform::CloseAll();
    std::error_code ec;
    const std::filesystem::path root = Fs();
    // The owner's rights are added first so remove_all can enter and delete entries a test made
    // read-only.
    std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Links are skipped because permissions follows them and would change what they lead to.
        if (!it->is_symlink())
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(root, ec);
}

std::string TempDir::Sub(const std::string& rel) const {
    return path_ + platform::kSepStr + rel;
}

void WriteFileText(const std::string& path, const std::string& bytes) {
    std::ofstream f(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(f.good()) << path;
}

std::string ReadFileText(const std::string& path) {
    std::ifstream f(std::filesystem::u8path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Only platform::RuntimeError is caught; any other exception passes to the caller.
int ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const platform::RuntimeError& e) {
        return e.Number();
    }
    return 0;
}

}  // namespace qvtest
