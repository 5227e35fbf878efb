// Every build computes the same visible numbers: each float and double operation rounds to its own
// type. Inputs go through volatile so the compiler cannot fold them at build time, which would
// hide how the target's floating-point unit computes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/Numeric.h"

TEST(FloatingPoint, EachOperationRoundsToItsDeclaredType) {
    // 0.015f is a little below 0.015: times 100 it is 1.4999999664..., which rounds to 1.5f in
    // single precision; kept wider it stays below the half and a percentage rounds down.
    volatile float fifteenThousandths = 0.015f;
    volatile float hundred = 100.0f;
    const float percent = fifteenThousandths * hundred;
    EXPECT_EQ(percent, 1.5f);
    EXPECT_EQ(platform::RoundToInt32(percent), 2);
    EXPECT_EQ(platform::RoundToInt32(fifteenThousandths * hundred), 2);

    // 1 + 1e-16 is 1 in double precision, so the difference is 0, not 1e-16.
    volatile double one = 1.0;
    volatile double tiny = 1e-16;
    EXPECT_EQ((one + tiny) - one, 0.0);

    // The double range ends at about 1.8e308: a product beyond it is infinite, even when a
    // division brings it back.
    volatile double big = 1e308;
    volatile double ten = 10.0;
    EXPECT_EQ(big * ten / ten, std::numeric_limits<double>::infinity());
}
