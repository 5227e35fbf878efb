// Windows-1252 case mapping and wildcard matching: pure functions, the same on every platform.
#include <string>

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

// Iterative * / ? matcher with single backtrack point (linear in practice).
bool MatchFold(const std::string& p, const std::string& n) {
    size_t pi = 0, ni = 0, starP = std::string::npos, starN = 0;
    while (ni < n.size()) {
        if (pi < p.size() && p[pi] == '*') {
            starP = pi++;
            starN = ni;
        } else if (pi < p.size() &&
                   (p[pi] == '?' || UpperAnsiByte(static_cast<unsigned char>(p[pi])) ==
                                        UpperAnsiByte(static_cast<unsigned char>(n[ni])))) {
            ++pi;
            ++ni;
        } else if (starP != std::string::npos) {
            pi = starP + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

}  // namespace

bool WildcardMatch(const std::string& pattern, const std::string& name) {
    if (MatchFold(pattern, name)) return true;
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
        name.find('.') == std::string::npos)
        return MatchFold(pattern.substr(0, pattern.size() - 2), name);
    return false;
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

}  // namespace platform
