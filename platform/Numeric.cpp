// Checked integer arithmetic, half-to-even rounding and Currency. Integer arithmetic only where
// it matters, so results are identical on every compiler and platform.
#include "platform/Numeric.h"

#include <cmath>
#include <limits>
#include <string>

#include "platform/Error.h"

namespace platform {

namespace {

[[noreturn]] void Overflow(const char* what) {
    Raise(err::kOverflow, std::string("Overflow (") + what + ")");
}

}  // namespace

int32_t CheckedAdd32(int32_t a, int32_t b) {
    int32_t r;
    if (__builtin_add_overflow(a, b, &r)) Overflow("32-bit addition");
    return r;
}

int32_t CheckedSub32(int32_t a, int32_t b) {
    int32_t r;
    if (__builtin_sub_overflow(a, b, &r)) Overflow("32-bit subtraction");
    return r;
}

int32_t CheckedMul32(int32_t a, int32_t b) {
    int32_t r;
    if (__builtin_mul_overflow(a, b, &r)) Overflow("32-bit multiplication");
    return r;
}

int16_t CheckedAdd16(int16_t a, int16_t b) {
    int16_t r;
    if (__builtin_add_overflow(a, b, &r)) Overflow("16-bit addition");
    return r;
}

int16_t ToInt16(int64_t v) {
    if (v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max())
        Overflow("16-bit conversion");
    return static_cast<int16_t>(v);
}

int32_t ToInt32(int64_t v) {
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        Overflow("32-bit conversion");
    return static_cast<int32_t>(v);
}

int64_t RoundToInt64(double v) {
    if (std::isnan(v)) Overflow("rounding of a value that is not a number");
    // Independent of the floating-point rounding mode: floor, then decide the half by hand.
    double r = std::floor(v);
    const double frac = v - r;
    if (frac > 0.5 || (frac == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
    // 2^63 is exact in a double; every double below it converts without overflow.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) Overflow("64-bit rounding");
    return static_cast<int64_t>(r);
}

int32_t RoundToInt32(double v) {
    if (std::isnan(v)) Overflow("rounding of a value that is not a number");
    if (!(v > -2147483649.0 && v < 2147483648.0)) Overflow("32-bit rounding");
    return ToInt32(RoundToInt64(v));
}

Currency Currency::FromInt(int64_t whole) {
    int64_t raw;
    if (__builtin_mul_overflow(whole, kScale, &raw)) Overflow("Currency conversion");
    return Currency(raw);
}

int64_t Currency::RoundToInt64() const {
    int64_t q = raw_ / kScale;          // truncated toward zero
    const int64_t rem = raw_ % kScale;  // same sign as raw_
    const int64_t half = kScale / 2;
    if (rem > half || (rem == half && (q & 1) != 0))
        ++q;
    else if (rem < -half || (rem == -half && (q & 1) != 0))
        --q;
    return q;
}

int32_t Currency::ToInt32() const {
    return platform::ToInt32(RoundToInt64());
}

Currency Currency::operator+(Currency o) const {
    int64_t r;
    if (__builtin_add_overflow(raw_, o.raw_, &r)) Overflow("Currency addition");
    return Currency(r);
}

Currency Currency::operator-(Currency o) const {
    int64_t r;
    if (__builtin_sub_overflow(raw_, o.raw_, &r)) Overflow("Currency subtraction");
    return Currency(r);
}

}  // namespace platform
