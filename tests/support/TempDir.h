// Test support shared by every module's tests: a fresh temporary folder per test, and whole-file
// reads and writes done with the standard library (independent of the code under test).
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace qvtest {

// A fresh folder below the system's temporary folder, named after the running test, removed
// with everything in it afterwards (read-only entries included; open file numbers are closed
// first, since Windows keeps a folder with open files).
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder as the program's path text (UTF-8), without a trailing separator.
    const std::string& Path() const { return path_; }
    // Path() + separator + rel.
    std::string Sub(const std::string& rel) const;
    std::filesystem::path Fs() const { return std::filesystem::u8path(path_); }

  private:
    std::string path_;
};

// path is UTF-8, as everywhere in the program.
void WriteFileText(const std::string& path, const std::string& bytes);
std::string ReadFileText(const std::string& path);

// The run-time error number f raises, 0 when it raises none.
int ErrorOf(const std::function<void()>& f);

}  // namespace qvtest
