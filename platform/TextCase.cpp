// Windows-1252 case mapping, the same folding and order for UTF-8 text, and wildcard matching:
// pure functions, the same on every platform.
#include <cstdint>
#include <string>
#include <algorithm>
#include <vector>

#include "platform/Text.h"
#include "platform/detail/Os.h"

namespace platform {

namespace detail {

// Letters of Windows-1252 with a case partner in the same code page: ASCII, the Latin-1
// letters C0-DE / E0-FE (except the signs D7 and F7), and S/Z caron, OE ligature, Y diaeresis.
unsigned char UpperAnsiByte(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 0x20);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
    switch (c) {
        case 0x9A:
            return 0x8A;  // s caron
        case 0x9C:
            return 0x8C;  // oe
        case 0x9E:
            return 0x8E;  // z caron
        case 0xFF:
            return 0x9F;  // y diaeresis
        default:
            return c;
    }
}

unsigned char LowerAnsiByte(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 0x20);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 0x20);
    switch (c) {
        case 0x8A:
            return 0x9A;
        case 0x8C:
            return 0x9C;
        case 0x8E:
            return 0x9E;
        case 0x9F:
            return 0xFF;
        default:
            return c;
    }
}

bool HasWildcards(const std::string& s) {
    return s.find_first_of("*?") != std::string::npos;
}

namespace {

// Unicode code points of Windows-1252 bytes 0x80-0x9F; 0 where the code page defines none.
constexpr uint16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Where a character stands in the order: its Windows-1252 byte when the code page has it,
// 0x100 + the code point otherwise, 0x110100 + the byte for a byte that is not UTF-8.
constexpr uint32_t kOutside = 0x100;
constexpr uint32_t kNotUtf8 = 0x110100;

int Cp1252ByteOf(uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] != 0 && kHigh[i] == cp) return 0x80 + i;
    return -1;
}

uint32_t CodePointOfByte(unsigned char b) {
    return b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : b;
}

// Reads the character at s[i] and moves i past it; false for a byte that does not start a
// well-formed UTF-8 sequence (i then moves past that byte alone).
bool NextCodePoint(const std::string& s, size_t& i, uint32_t& cp) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    uint32_t min = 0;
    if (c < 0x80) {
        cp = c;
        ++i;
        return true;
    } else if (c >= 0xC2 && c <= 0xDF) {
        n = 1, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 2, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 3, cp = c & 0x07, min = 0x10000;
    } else {
        ++i;
        return false;
    }
    if (i + n >= s.size()) {
        ++i;
        return false;
    }
    uint32_t v = cp;
    for (size_t k = 1; k <= n; ++k) {
        const unsigned char t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80) {
            ++i;
            return false;
        }
        v = (v << 6) | (t & 0x3F);
    }
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
        ++i;
        return false;
    }
    cp = v;
    i += n + 1;
    return true;
}

// The order units of a UTF-8 text, each character folded by fold first when the code page
// has it.
std::vector<uint32_t> Units(const std::string& s, unsigned char (*fold)(unsigned char)) {
    std::vector<uint32_t> units;
    units.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const size_t at = i;
        uint32_t cp = 0;
        if (!NextCodePoint(s, i, cp)) {
            units.push_back(kNotUtf8 + static_cast<unsigned char>(s[at]));
            continue;
        }
        const int b = Cp1252ByteOf(cp);
        units.push_back(
            b < 0 ? kOutside + cp
                  : (fold ? fold(static_cast<unsigned char>(b)) : static_cast<uint32_t>(b)));
    }
    return units;
}

std::string Folded(const std::string& s, unsigned char (*fold)(unsigned char)) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const size_t at = i;
        uint32_t cp = 0;
        if (!NextCodePoint(s, i, cp)) {
            out += s[at];
            continue;
        }
        const int b = Cp1252ByteOf(cp);
        if (b < 0) {
            out.append(s, at, i - at);
            continue;
        }
        AppendUtf8(out, CodePointOfByte(fold(static_cast<unsigned char>(b))));
    }
    return out;
}

// The set at p[at] ("[abc]", "[a-z]", "[!a]" or "[^a]"; a "]" first in it is a member): whether
// unit u is in it, and in next where the pattern goes on after it. False when no "]" closes it:
// the "[" then stands for itself.
bool InSetAt(const std::vector<uint32_t>& p, size_t at, uint32_t u, bool& in, size_t& next) {
    size_t i = at + 1;
    const bool negated = i < p.size() && (p[i] == '!' || p[i] == '^');
    if (negated) ++i;
    const size_t first = i;
    bool found = false;
    for (; i < p.size() && (p[i] != ']' || i == first); ++i) {
        if (i + 2 < p.size() && p[i + 1] == '-' && p[i + 2] != ']') {
            found = found || (p[i] <= u && u <= p[i + 2]);
            i += 2;
        } else {
            found = found || p[i] == u;
        }
    }
    if (i >= p.size()) return false;
    in = found != negated;
    next = i + 1;
    return true;
}

// Whether the pattern's element at p[pi] (one unit, "?", or a set when sets count) takes unit
// u; next is where the pattern goes on after it.
bool TakesUnit(const std::vector<uint32_t>& p, size_t pi, uint32_t u, bool sets, size_t& next) {
    bool in = false;
    if (sets && p[pi] == '[' && InSetAt(p, pi, u, in, next)) return in;
    next = pi + 1;
    return p[pi] == '?' || p[pi] == u;
}

// Iterative matcher on order units with a single backtrack point: only the last star met is
// ever retried, and the place it is retried from never moves back, so the time is at most the
// name's length times the pattern's (matching by plain backtracking, every star retried, takes
// time exponential in the number of stars). "*" any run, "?" one unit, with sets "[...]" one
// unit of a set.
bool MatchUnits(const std::vector<uint32_t>& p, const std::vector<uint32_t>& n, bool sets) {
    const uint32_t star = '*';
    size_t pi = 0, ni = 0, starP = SIZE_MAX, starN = 0, next = 0;
    while (ni < n.size()) {
        if (pi < p.size() && p[pi] == star) {
            starP = pi++;
            starN = ni;
        } else if (pi < p.size() && TakesUnit(p, pi, n[ni], sets, next)) {
            pi = next;
            ++ni;
        } else if (starP != SIZE_MAX) {
            pi = starP + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == star) ++pi;
    return pi == p.size();
}

// The match of Windows' own file searches: "*" and "?" only, "[" is an ordinary character.
bool MatchesSearchPattern(const std::string& pattern, const std::string& name) {
    return MatchUnits(Units(pattern, UpperAnsiByte), Units(name, UpperAnsiByte), false);
}

}  // namespace

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool WildcardMatch(const std::string& pattern, const std::string& name) {
    if (MatchesSearchPattern(pattern, name)) return true;
    return pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
           name.find('.') == std::string::npos &&
           MatchesSearchPattern(pattern.substr(0, pattern.size() - 2), name);
}

}  // namespace detail

std::string LowerAnsi(const std::string& s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(detail::LowerAnsiByte(static_cast<unsigned char>(c)));
    return r;
}

std::string UpperAnsi(const std::string& s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(detail::UpperAnsiByte(static_cast<unsigned char>(c)));
    return r;
}

std::string UpperUtf8(const std::string& utf8) {
    return detail::Folded(utf8, detail::UpperAnsiByte);
}

std::string LowerUtf8(const std::string& utf8) {
    return detail::Folded(utf8, detail::LowerAnsiByte);
}

std::string OrderKey(const std::string& utf8) {
    std::string key;
    const std::vector<uint32_t> units = detail::Units(utf8, nullptr);
    key.reserve(units.size() * 3);
    for (const uint32_t u : units) {
        key += static_cast<char>((u >> 16) & 0xFF);
        key += static_cast<char>((u >> 8) & 0xFF);
        key += static_cast<char>(u & 0xFF);
    }
    return key;
}

bool MatchesWildcard(const std::string& pattern, const std::string& name, CaseRule rule) {
    const auto fold = rule == CaseRule::Ignore ? detail::UpperAnsiByte : nullptr;
    return detail::MatchUnits(detail::Units(pattern, fold), detail::Units(name, fold), true);
}

bool IsUtf8(const std::string& text) {
    size_t i = 0;
    uint32_t cp = 0;
    while (i < text.size())
        if (!detail::NextCodePoint(text, i, cp)) return false;
    return true;
}

size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = up;
        }
    }
    return row[b.size()];
}

}  // namespace platform
