// Integer arithmetic that does not wrap, rounding half to even, and the Currency fixed-point type.
// Every result that does not fit its width raises the overflow error (6).
#pragma once

#include <cfloat>
#include <cstdint>

// Results shown to the user (percentages, bar widths) must be the same on every build: each
// float or double operation rounds to its own type, with no wider intermediate (the i686 build
// uses SSE2 for this).
static_assert(FLT_EVAL_METHOD == 0, "floating point must evaluate in the declared type");

namespace platform {

int32_t CheckedAdd32(int32_t a, int32_t b);
int32_t CheckedSub32(int32_t a, int32_t b);
int32_t CheckedMul32(int32_t a, int32_t b);
int16_t CheckedAdd16(int16_t a, int16_t b);
int16_t ToInt16(int64_t v);  // overflow (6) when v does not fit
int32_t ToInt32(int64_t v);  // overflow (6) when v does not fit

// Nearest integer, halves to the even neighbour; overflow (6) when it does not fit / is NaN.
int32_t RoundToInt32(double v);
int64_t RoundToInt64(double v);

// 64-bit fixed point with four decimal places: the value times 10,000 in a signed 64-bit integer.
class Currency {
  public:
    static constexpr int64_t kScale = 10000;

    constexpr Currency() = default;
    static constexpr Currency FromRaw(int64_t raw) { return Currency(raw); }
    static Currency FromInt(int64_t whole);  // overflow (6) when whole * 10,000 does not fit

    constexpr int64_t Raw() const { return raw_; }
    // The value rounded to the nearest integer, halves to even (0.5 -> 0, 1.5 -> 2, -2.5 -> -2).
    int64_t RoundToInt64() const;
    // As RoundToInt64, overflow (6) when it does not fit 32 bits.
    int32_t ToInt32() const;
    double ToDouble() const { return static_cast<double>(raw_) / kScale; }

    Currency operator+(Currency o) const;  // overflow (6)
    Currency operator-(Currency o) const;  // overflow (6)
    constexpr bool operator==(Currency o) const { return raw_ == o.raw_; }
    constexpr bool operator!=(Currency o) const { return raw_ != o.raw_; }
    constexpr bool operator<(Currency o) const { return raw_ < o.raw_; }
    constexpr bool operator<=(Currency o) const { return raw_ <= o.raw_; }

  private:
    constexpr explicit Currency(int64_t raw) : raw_(raw) {}
    int64_t raw_ = 0;
};

}  // namespace platform
