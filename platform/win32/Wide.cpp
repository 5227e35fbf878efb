// Win32: UTF-8 <-> UTF-16, the one conversion between the program's text and the wide functions.
// Written out here rather than through MultiByteToWideChar/WideCharToMultiByte: their strict
// flags for UTF-8 differ between Windows versions, and a file name may hold a lone surrogate,
// which must come back to the same name. Such a surrogate is carried as its own 3-byte sequence
// (the generalised UTF-8 some runtimes call WTF-8), so every name the system gives converts
// back to exactly that name.
//
// This file must contain only Win32 code.
#include "platform/win32/Win32.h"

#include "platform/Error.h"
#include "platform/detail/Os.h"

namespace platform::win32 {

namespace {

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Decodes one sequence at s[i]; returns the code point (a surrogate is allowed) and advances i,
// or returns -1 for bytes that are not a well-formed sequence (i then points past one byte).
long Decode(const std::string& s, size_t& i) {
    const size_t n = s.size();
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int more;
    long cp;
    long least;
    if (c >= 0xC2 && c <= 0xDF) {
        more = 1;
        cp = c & 0x1F;
        least = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        more = 2;
        cp = c & 0x0F;
        least = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        more = 3;
        cp = c & 0x07;
        least = 0x10000;
    } else {
        ++i;
        return -1;
    }
    if (i + static_cast<size_t>(more) >= n) {  // the text ends inside the sequence
        ++i;
        return -1;
    }
    for (int k = 1; k <= more; ++k) {
        const unsigned char d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        if (!IsContinuation(d)) {
            ++i;
            return -1;
        }
        cp = (cp << 6) | (d & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF) {
        ++i;
        return -1;
    }
    i += static_cast<size_t>(more) + 1;
    return cp;
}

void Put(std::wstring& out, long cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (cp >> 10));
        out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
    } else {
        out += static_cast<wchar_t>(cp);
    }
}

// Decodes utf8; with strict, false at the first byte that is not UTF-8 (at is set to it).
bool Decoded(const std::string& utf8, bool strict, std::wstring& out, size_t& bad) {
    out.clear();
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const size_t at = i;
        const long cp = Decode(utf8, i);
        if (cp >= 0) {
            Put(out, cp);
            continue;
        }
        if (strict) {
            bad = at;
            return false;
        }
        out += static_cast<wchar_t>(0xFFFD);
    }
    return true;
}

}  // namespace

bool TryWide(const std::string& utf8, std::wstring& out) {
    size_t bad = 0;
    return Decoded(utf8, true, out, bad);
}

std::wstring Wide(const std::string& utf8) {
    std::wstring out;
    size_t bad = 0;
    if (!Decoded(utf8, true, out, bad))
        Raise(err::kInvalidProcedureCall, "Invalid procedure call: the text \"" + Printable(utf8) +
                                              "\" is not UTF-8 (at byte " + std::to_string(bad) +
                                              ")");
    return out;
}

std::wstring DisplayWide(const std::string& utf8) {
    std::wstring out;
    size_t bad = 0;
    Decoded(utf8, false, out, bad);
    return out;
}

std::string Utf8(const wchar_t* w, size_t n) {
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        unsigned long cp = static_cast<unsigned short>(w[i]);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n) {
            const unsigned long low = static_cast<unsigned short>(w[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        detail::AppendUtf8(out, static_cast<uint32_t>(cp));
    }
    return out;
}

std::string Utf8(const std::wstring& w) {
    return Utf8(w.data(), w.size());
}

std::string Utf8(const wchar_t* w) {
    return w ? Utf8(w, wcslen(w)) : std::string();
}

std::string Printable(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const size_t at = i;
        const long cp = Decode(text, i);
        if (cp >= 0x20 && cp != 0x7F) {
            out.append(text, at, i - at);
        } else {
            for (size_t k = at; k < i; ++k) {
                const unsigned char c = static_cast<unsigned char>(text[k]);
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
    }
    return out;
}

}  // namespace platform::win32
