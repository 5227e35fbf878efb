// A size as a reader reads it ("1 byte", "512 bytes", "3.4 KiB", "12 MiB"), written into a
// caller's buffer without the C library, the heap or any table outside the caller's own code:
// the Linux launcher's first instructions use it before the rest of the program may be readable
// (app/EarlyCheck.cpp), so it is always inlined into its caller.
//
// The rule: under 1024, the count in bytes; otherwise the largest unit up to TiB that leaves a
// value under 1024 (TiB is the last), with one decimal below 10 and none from 10 on, rounded to
// the nearest, an exact half to the even digit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace launcher {

// Room enough for any int64_t count with its unit.
constexpr std::size_t kByteCountChars = 32;

// Writes the text into Out (no terminating zero) and returns its length.
[[gnu::always_inline]] inline std::size_t FormatByteCount(int64_t Bytes, char* Out) {
    std::size_t n = 0;
    // The decimal digits of Value, most significant first.
    auto digits = [&](uint64_t Value) {
        char reversed[20];
        std::size_t count = 0;
        do {
            reversed[count++] = static_cast<char>('0' + Value % 10);
            Value /= 10;
        } while (Value != 0);
        while (count != 0) Out[n++] = reversed[--count];
    };
    auto text = [&](const char* Text) {
        while (*Text != '\0') Out[n++] = *Text++;
    };
    if (Bytes < 1024) {
        if (Bytes < 0) Out[n++] = '-';
        digits(Bytes < 0 ? 0 - static_cast<uint64_t>(Bytes) : static_cast<uint64_t>(Bytes));
        text(Bytes == 1 ? " byte" : " bytes");
        return n;
    }
    const auto bytes = static_cast<uint64_t>(Bytes);
    uint64_t unitSize = 1024;
    int unit = 0;
    while (unit < 3 && bytes / unitSize >= 1024) {
        unitSize *= 1024;
        ++unit;
    }
    // Numerator / unitSize rounded to the nearest, an exact half to even.
    auto rounded = [&](uint64_t Numerator) {
        uint64_t q = Numerator / unitSize;
        const uint64_t twiceRest = 2 * (Numerator % unitSize);
        if (twiceRest > unitSize || (twiceRest == unitSize && (q & 1) != 0)) ++q;
        return q;
    };
    if (bytes < 10 * unitSize) {
        const uint64_t tenths = rounded(bytes * 10);
        digits(tenths / 10);
        Out[n++] = '.';
        Out[n++] = static_cast<char>('0' + tenths % 10);
    } else {
        digits(rounded(bytes));
    }
    Out[n++] = ' ';
    Out[n++] = "KMGT"[unit];
    text("iB");
    return n;
}

}  // namespace launcher
