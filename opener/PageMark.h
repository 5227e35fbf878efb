// The page an opener program opens, carried at the end of the program's own file the way a book
// carries its payload at the end of the launcher: the page's stored entry name (the book's code
// page, "\" between folders, as in the book's table), its length as 4 bytes little-endian, and an
// 8-byte marker. The packer appends it when it stores an opener as a book's viewer; the opener
// reads it from its own file. The program runs unchanged with bytes after its image (ELF and PE
// loaders map only what their headers name).
//
// Plain bytes and no library: the Windows opener links no C++ runtime.
#pragma once

namespace opener {

constexpr unsigned char kMarker[8] = {'Q', 'v', 'P', 'a', 'g', 'e', '0', '1'};
constexpr unsigned long kMarkerSize = sizeof kMarker;
// The length and the marker after the name.
constexpr unsigned long kTrailerSize = 4 + kMarkerSize;
// The longest name an entry of a book has (the archive's name field).
constexpr unsigned long kLongestPage = 256;
// The most of a file's end that holds a page mark.
constexpr unsigned long kLongestMark = kLongestPage + kTrailerSize;

// Where the page's name starts in tail (the last n bytes of a file), its length in length; -1
// when tail does not end in a page mark (no marker, or a length that is 0, too long or does not
// fit in tail).
inline long PageNameStart(const unsigned char* tail, unsigned long n, unsigned long& length) {
    if (n < kTrailerSize) return -1;
    const unsigned char* marker = tail + n - kMarkerSize;
    for (unsigned long i = 0; i < kMarkerSize; ++i) {
        if (marker[i] != kMarker[i]) return -1;
    }
    const unsigned char* size = tail + n - kTrailerSize;
    length = static_cast<unsigned long>(size[0]) | static_cast<unsigned long>(size[1]) << 8 |
             static_cast<unsigned long>(size[2]) << 16 | static_cast<unsigned long>(size[3]) << 24;
    if (length == 0 || length > kLongestPage || length > n - kTrailerSize) return -1;
    return static_cast<long>(n - kTrailerSize - length);
}

// True when name (n bytes, stored form) stays below the opener's folder: not empty, no drive or
// stream (":"), no "/", no leading "\\", no empty part and no part "." or "..". The packer stores
// only names a book may hold (archive/SafeNames.h, which extraction checks again); an opener
// that cannot use those rules checks this much before it opens anything.
inline bool StaysBelow(const unsigned char* name, unsigned long n) {
    if (n == 0 || name[0] == '\\') return false;
    unsigned long partStart = 0;
    for (unsigned long i = 0; i <= n; ++i) {
        if (i < n && (name[i] == ':' || name[i] == '/')) return false;
        if (i == n || name[i] == '\\') {
            const unsigned long len = i - partStart;
            if (len == 0) return false;
            bool dots = true;
            for (unsigned long k = partStart; k < i; ++k) dots = dots && name[k] == '.';
            if (dots && len <= 2) return false;
            partStart = i + 1;
        }
    }
    return true;
}

}  // namespace opener
