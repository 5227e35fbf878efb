// libFuzzer target: arbitrary bytes as a whole book file through the payload location
// (FindPayloadTrailer, LocatePayload) and Locate (see BookFuzzHarness.h). Crashes, sanitizer
// reports and broken promises are faults.
#include <cstddef>
#include <cstdint>

#include "fuzz/BookFuzzHarness.h"
#include "fuzz/FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size > 1 << 20) return 0;
    static const qvfuzz::ProcessScratch scratch("payload_fuzz");
    qvfuzz::StopOnFault("payload_fuzz", qvfuzz::RunPayloadInput(Data, Size, scratch.Root()));
    return 0;
}
