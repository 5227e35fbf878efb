/*
 * Checks integer helpers that raise kOverflow instead of wrapping, the rounding of doubles to
 * integers with halves going to the even neighbour, and Currency. Currency keeps a 64-bit raw
 * value in ten-thousandths (12345 is 1.2345) and has checked arithmetic. ErrorOf gives 0 when the
 * call raises nothing, and the tables use this for rows that do not overflow.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

#include "platform/Error.h"
#include "platform/Numeric.h"
#include "support/TempDir.h"

using namespace platform;
using qvtest::ErrorOf;

namespace {

constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();

}  // namespace

// Edge rows: 46340² = 2147395600 fits, but 46341² = 2147488281 does not. kMin32 × -1 and 0 -
// kMin32 would both be 2^31. -65536 × 32768 is exactly -2^31, so it fits, and -1 - kMin32 is
// kMax32.
TEST(Checked, ThirtyTwoBitEdges) {
    struct Case {
        char op;
        int32_t a, b;
        bool overflows;
        int32_t result;
    } cases[] = {
        {'+', kMax32 - 1, 1, false, kMax32},
        {'+', kMax32, 1, true, 0},
        {'+', kMin32, -1, true, 0},
        {'+', kMin32, kMax32, false, -1},
        {'-', kMin32 + 1, 1, false, kMin32},
        {'-', kMin32, 1, true, 0},
        {'-', 0, kMin32, true, 0},
        {'-', -1, kMin32, false, kMax32},
        {'*', 46340, 46340, false, 2147395600},
        {'*', 46341, 46341, true, 0},
        {'*', kMin32, -1, true, 0},
        {'*', -65536, 32768, false, kMin32},
    };
    for (const Case& c : cases) {
        // r is compared only when no overflow was raised.
        int32_t r = 0;
        const int e = ErrorOf([&] {
            r = c.op == '+'   ? CheckedAdd32(c.a, c.b)
                : c.op == '-' ? CheckedSub32(c.a, c.b)
                              : CheckedMul32(c.a, c.b);
        });
        SCOPED_TRACE(::testing::Message() << c.a << ' ' << c.op << ' ' << c.b);
        EXPECT_EQ(e, c.overflows ? err::kOverflow : 0);
        if (!c.overflows) {
            EXPECT_EQ(r, c.result);
        }
    }
}

TEST(Checked, SixteenBitEdgesAndNarrowing) {
    EXPECT_EQ(CheckedAdd16(32766, 1), 32767);
    EXPECT_EQ(ErrorOf([] { CheckedAdd16(32767, 1); }), err::kOverflow);
    EXPECT_EQ(ErrorOf([] { CheckedAdd16(-32768, -1); }), err::kOverflow);
    EXPECT_EQ(CheckedAdd16(-32768, 32767), -1);
    EXPECT_EQ(ToInt16(-32768), -32768);
    EXPECT_EQ(ErrorOf([] { ToInt16(32768); }), err::kOverflow);
    EXPECT_EQ(ErrorOf([] { ToInt16(-32769); }), err::kOverflow);
    EXPECT_EQ(ToInt32(int64_t{kMin32}), kMin32);
    EXPECT_EQ(ErrorOf([] { ToInt32(int64_t{kMax32} + 1); }), err::kOverflow);
    EXPECT_EQ(ErrorOf([] { ToInt32(int64_t{kMin32} - 1); }), err::kOverflow);
}

// Halves go to the even neighbour, so 2.5 and -2.5 both go to magnitude 2. 0.49999999999999994,
// the largest double below 0.5, gives 0. -2147483648.5 has the even neighbour kMin32 and fits.
// 2147483647.5 would go to 2147483648 and overflows, and NaN overflows too.
TEST(Rounding, HalvesGoToTheEvenNeighbour) {
    struct Case {
        double v;
        int32_t expected;
    } cases[] = {
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {3.5, 4},
        {-0.5, 0},
        {-1.5, -2},
        {-2.5, -2},
        {0.49999999999999994, 0},
        {2.5000000001, 3},
        {-2.7, -3},
        {1e-300, 0},
        {2147483647.4, kMax32},
        {-2147483648.5, kMin32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(RoundToInt32(c.v), c.expected);
        EXPECT_EQ(RoundToInt64(c.v), c.expected);
    }
    EXPECT_EQ(ErrorOf([] { RoundToInt32(2147483647.5); }), err::kOverflow);
    EXPECT_EQ(ErrorOf([] { RoundToInt32(-2147483649.0); }), err::kOverflow);
    EXPECT_EQ(ErrorOf([] { RoundToInt32(std::nan("")); }), err::kOverflow);
    // 9223372036854775808.0 is 2^63, one past the int64 maximum, while -2^63 is exactly the int64
    // minimum.
    EXPECT_EQ(ErrorOf([] { RoundToInt64(9223372036854775808.0); }), err::kOverflow);
    EXPECT_EQ(ErrorOf([] { RoundToInt64(INFINITY); }), err::kOverflow);
    EXPECT_EQ(RoundToInt64(-9223372036854775808.0), std::numeric_limits<int64_t>::min());
}

// In raw ten-thousandths, 15000 is 1.5 and gives 2, 25000 is 2.5 and gives 2, 5001 is 0.5001 and
// gives 1, and -1 is -0.0001 and gives 0.
TEST(CurrencyValue, RoundsHalfToEvenAndChecksRange) {
    struct Case {
        int64_t raw;
        int64_t rounded;
    } cases[] = {
        {5000, 0}, {15000, 2}, {25000, 2},  {35000, 4}, {-5000, 0}, {-15000, -2}, {-25000, -2},
        {4999, 0}, {5001, 1},  {-5001, -1}, {24999, 2}, {25001, 3}, {0, 0},       {-1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(Currency::FromRaw(c.raw).RoundToInt64(), c.rounded);
        EXPECT_EQ(Currency::FromRaw(c.raw).ToInt32(), c.rounded);
    }
    EXPECT_EQ(Currency::FromInt(2147483647).ToInt32(), kMax32);
    // kMax32 plus 0.4999 rounds down to kMax32. Plus 0.5, it rounds to the even 2147483648 and
    // overflows.
    EXPECT_EQ(Currency::FromRaw(int64_t{kMax32} * 10000 + 4999).ToInt32(), kMax32);
    EXPECT_EQ(ErrorOf([] { Currency::FromRaw(int64_t{kMax32} * 10000 + 5000).ToInt32(); }),
              err::kOverflow);
    EXPECT_EQ(ErrorOf([] { Currency::FromInt(int64_t{kMax32} + 1).ToInt32(); }), err::kOverflow);
    EXPECT_EQ(ErrorOf([] { Currency::FromInt(int64_t{kMin32} - 1).ToInt32(); }), err::kOverflow);
    // The int64 maximum as raw is 922337203685477.5807, which rounds up to 922337203685478. That
    // integer times 10000 is 9223372036854780000, past the int64 maximum, so FromInt of it
    // overflows.
    EXPECT_EQ(Currency::FromRaw(std::numeric_limits<int64_t>::max()).RoundToInt64(),
              922337203685478);
    EXPECT_EQ(ErrorOf([] { Currency::FromInt(922337203685478); }), err::kOverflow);
}

TEST(CurrencyValue, ArithmeticIsCheckedAndExact) {
    const Currency a = Currency::FromRaw(12345);  // 1.2345
    const Currency b = Currency::FromRaw(-20000);
    // 12345 + (-20000) = -7655, and 12345 - (-20000) = 32345.
    EXPECT_EQ((a + b).Raw(), -7655);
    EXPECT_EQ((a - b).Raw(), 32345);
    EXPECT_TRUE(b < a);
    EXPECT_TRUE(a <= a);
    EXPECT_DOUBLE_EQ(a.ToDouble(), 1.2345);
    const Currency top = Currency::FromRaw(std::numeric_limits<int64_t>::max());
    EXPECT_EQ(ErrorOf([&] { (void)(top + Currency::FromRaw(1)); }), err::kOverflow);
    EXPECT_EQ(
        ErrorOf([&] {
            (void)(Currency::FromRaw(std::numeric_limits<int64_t>::min()) - Currency::FromRaw(1));
        }),
        err::kOverflow);
}
