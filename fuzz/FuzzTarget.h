// What every libFuzzer target of this folder shares: a scratch folder of its own process (below
// the system's temporary folder) and the report of a fault, which stops the run.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace qvfuzz {

// <temp>/qv_<Target>_<pid>/run, the same for every input of one process.
inline std::filesystem::path ProcessScratch(const std::string& Target) {
    return std::filesystem::temp_directory_path() /
           ("qv_" + Target + "_" + std::to_string(::getpid())) / "run";
}

// An empty Fault is a clean run; any other stops the fuzzer, which keeps the input.
inline void StopOnFault(const char* Target, const std::string& Fault) {
    if (Fault.empty()) return;
    std::fprintf(stderr, "%s: %s\n", Target, Fault.c_str());
    std::abort();
}

}  // namespace qvfuzz
