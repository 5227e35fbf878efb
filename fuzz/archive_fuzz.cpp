// libFuzzer target: arbitrary bytes through LoadFile and ExtractAll (see ArchiveFuzzHarness.h).
// Crashes and sanitizer reports are faults; so is any file written outside the target folder.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/ArchiveFuzzHarness.h"

namespace {

const std::filesystem::path& Root() {
    static const std::filesystem::path root = [] {
        std::filesystem::path p = std::filesystem::temp_directory_path() /
                                  ("qv_archive_fuzz_" + std::to_string(::getpid()));
        return p / "run";
    }();
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size > 1 << 20) return 0;
    const std::string fault = qvfuzz::RunArchiveInput(Data, Size, Root());
    if (!fault.empty()) {
        std::fprintf(stderr, "archive_fuzz: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
