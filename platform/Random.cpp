// The pseudo-random generator: integer arithmetic only, so every platform and compiler yields
// the same sequence (see Random.h for the algorithm).
#include "platform/Random.h"

#include <cstdint>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kInitialState = 0x5155524E454C494Eull;  // the sequence before any reseed

std::mutex gMutex;
uint64_t gState = kInitialState;

uint64_t Mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

void Randomize(double seed) {
    static_assert(sizeof(double) == sizeof(uint64_t), "IEEE 754 binary64 expected");
    if (seed == 0.0) seed = 0.0;  // -0 and +0 are the same seed
    uint64_t bits;
    std::memcpy(&bits, &seed, sizeof bits);
    std::lock_guard<std::mutex> lock(gMutex);
    gState = Mix(bits ^ kGolden);
}

float Rnd() {
    std::lock_guard<std::mutex> lock(gMutex);
    gState += kGolden;
    const uint32_t top24 = static_cast<uint32_t>(Mix(gState) >> 40);
    // A 24-bit integer divided by 2^24 is exact in a float, and below 1.
    return static_cast<float>(top24) / 16777216.0f;
}

}  // namespace platform
