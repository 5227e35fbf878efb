// A fresh temporary folder for one test, removed with everything in it afterwards.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

namespace qvtest {

class ScopedTempFolder {
public:
    ScopedTempFolder() {
        static std::atomic<int> counter{0};
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string base = platform::TempFolder() + platform::kSepStr + "qv-platform-";
        for (;;) {
            path_ = base + (info ? info->name() : "test") + "-" + std::to_string(counter++);
            std::error_code ec;
            if (std::filesystem::create_directory(path_, ec)) break;
            if (ec || counter > 100000) {
                ADD_FAILURE() << "cannot make a temporary folder under " << base;
                break;
            }
        }
    }
    ~ScopedTempFolder() {
        platform::CloseAll();
        std::error_code ec;
        // Read-only entries would stop the removal on Windows.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_symlink())
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        }
        std::filesystem::remove_all(path_, ec);
    }
    ScopedTempFolder(const ScopedTempFolder&) = delete;
    ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;

    const std::string& Path() const { return path_; }
    // path_ + separator + name
    std::string operator/(const std::string& name) const { return path_ + platform::kSepStr + name; }

private:
    std::string path_;
};

// The run-time error number f raises, 0 when it raises none.
int ErrorOf(const std::function<void()>& f);

// Writes bytes to a file with the standard library (independent of the code under test).
void WriteWholeFile(const std::string& path, const std::string& bytes);
std::string ReadWholeFile(const std::string& path);

}  // namespace qvtest
