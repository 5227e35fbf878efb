// libFuzzer target: arbitrary bytes through LoadFile and ExtractAll (see ArchiveFuzzHarness.h).
// Crashes and sanitizer reports are faults; so is any file written outside the target folder.
#include <cstddef>
#include <cstdint>

#include "fuzz/ArchiveFuzzHarness.h"
#include "fuzz/FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size > 1 << 20) return 0;
    static const qvfuzz::ProcessScratch scratch("archive_fuzz");
    qvfuzz::StopOnFault("archive_fuzz", qvfuzz::RunArchiveInput(Data, Size, scratch.Root()));
    return 0;
}
