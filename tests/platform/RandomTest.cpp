/*
 * Tests the shared generator behind Randomize and Rnd: fixed seeds give known sequences, equal
 * seeds repeat, and draws stay in [0, 1) and spread widely. Every test reseeds first, since the
 * generator's state is global.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/Random.h"

using namespace platform;

namespace {
// Each Rnd call advances the shared state, so the result depends on the last Randomize and on
// draws since.
std::vector<float> Draw(int n) {
    std::vector<float> v;
    for (int i = 0; i < n; ++i) v.push_back(Rnd());
    return v;
}
}  // namespace

// Known answers (computed independently from the algorithm in Random.h): a change of generator
// would make data scrambled earlier unreadable.
TEST(RandomGenerator, KnownAnswersAfterReseed) {
    Randomize(42);
    // Each answer is a 24-bit fraction n / 2^24, compared exactly, bit for bit.
    const std::vector<float> expected = {12705334.0f / 16777216.0f, 14200920.0f / 16777216.0f,
                                         5391392.0f / 16777216.0f, 13629335.0f / 16777216.0f,
                                         15356871.0f / 16777216.0f};
    EXPECT_EQ(Draw(5), expected);
    Randomize(0);
    const std::vector<float> expectedZero = {10946269.0f / 16777216.0f, 11764387.0f / 16777216.0f,
                                             6494865.0f / 16777216.0f, 11012794.0f / 16777216.0f,
                                             13219246.0f / 16777216.0f};
    EXPECT_EQ(Draw(5), expectedZero);
}

TEST(RandomGenerator, SameSeedSameSequenceAndValuesInRange) {
    Randomize(12345);
    const std::vector<float> a = Draw(2048);
    Randomize(12345);
    EXPECT_EQ(Draw(2048), a);
    Randomize(12346);
    EXPECT_NE(Draw(2048), a);
    // -0.0 equals 0.0 but differs in its sign bit; both seeds must give one sequence.
    Randomize(-0.0);
    const std::vector<float> negZero = Draw(4);
    Randomize(0.0);
    EXPECT_EQ(Draw(4), negZero);

    std::set<int> buckets;
    for (float v : a) {
        ASSERT_GE(v, 0.0f);
        ASSERT_LT(v, 1.0f);
        // Scales [0, 1) to buckets 0 to 255; 0.5 lands in 128.
        buckets.insert(static_cast<int>(v * 256));
    }
    EXPECT_GT(buckets.size(), 200u);  // 2048 draws cover most of 256 byte values
}
