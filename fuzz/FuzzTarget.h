// What every libFuzzer target of this folder shares: a scratch folder of its own process (below
// the system's temporary folder) and the report of a fault, which stops the run.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace qvfuzz {

// <temp>/qv_<Target>_<pid>/, holding Root() for every input of one process; removed when the
// process ends normally (after a fault it stays for a look).
class ProcessScratch {
  public:
    explicit ProcessScratch(const std::string& Target)
        : top_(std::filesystem::temp_directory_path() /
               ("qv_" + Target + "_" + std::to_string(::getpid()))) {}
    ~ProcessScratch() {
        std::error_code ec;
        std::filesystem::remove_all(top_, ec);
    }
    ProcessScratch(const ProcessScratch&) = delete;
    ProcessScratch& operator=(const ProcessScratch&) = delete;

    std::filesystem::path Root() const { return top_ / "run"; }

  private:
    std::filesystem::path top_;
};

// An empty Fault is a clean run; any other stops the fuzzer, which keeps the input.
inline void StopOnFault(const char* Target, const std::string& Fault) {
    if (Fault.empty()) return;
    std::fprintf(stderr, "%s: %s\n", Target, Fault.c_str());
    std::abort();
}

}  // namespace qvfuzz
