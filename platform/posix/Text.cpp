// POSIX: Windows-1252 <-> UTF-8 with iconv, and the case-insensitive comparison by
// Windows-1252 folding.
//
// This file must contain only generic POSIX code.
#include "platform/Text.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "platform/Error.h"
#include "platform/detail/Os.h"

namespace platform {

namespace {

// Bytes below 0x80 mean the same in Windows-1252 and UTF-8, so the two converters below return
// such text unchanged without opening iconv. Empty text counts as ASCII.
bool IsAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Converts all of in, or raises 5 naming the text and the reason; never substitutes.
std::string Convert(const char* to, const char* from, const std::string& in) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        const int e = errno;
        Raise(err::kInvalidProcedureCall,
              std::string("Invalid procedure call: no conversion from ") + from + " to " + to +
                  ": " + std::strerror(e));
    }
    // Room for four output bytes per input byte plus 8, so the whole input goes through one iconv
    // call. For example, 10 input bytes get a 48-byte buffer.
    std::string out(in.size() * 4 + 8, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = &out[0];
    size_t dstLeft = out.size();
    const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    const int e = errno;
    iconv_close(cd);
    // Three outcomes fail here: iconv failed (-1), input was left unconverted, or some characters
    // had no exact equivalent (a positive count).
    if (rc == static_cast<size_t>(-1) || srcLeft != 0 || rc != 0) {
        // rc > 0 counts irreversible (substituted) conversions: refused as well.
        const size_t at = in.size() - srcLeft;
        Raise(err::kInvalidProcedureCall,
              std::string("Invalid procedure call: the text \"") + in +
                  "\" cannot be converted from " + from + " to " + to + " at byte " +
                  std::to_string(at) + ": " +
                  (rc == static_cast<size_t>(-1) ? std::strerror(e) : "no exact equivalent"));
    }
    // Trims the unused tail, so only the bytes iconv wrote remain.
    out.resize(out.size() - dstLeft);
    return out;
}

}  // namespace

std::string Utf8FromBookText(const std::string& ansi) {
    if (IsAscii(ansi)) return ansi;
    return Convert("UTF-8", "WINDOWS-1252", ansi);
}

std::string BookTextFromUtf8(const std::string& utf8) {
    if (IsAscii(utf8)) return utf8;
    return Convert("WINDOWS-1252", "UTF-8", utf8);
}

std::string BookCodePageName() {
    return "Windows-1252";
}

// On this platform, file names are compared with their case exactly as written.
CaseRule FileNameCase() {
    return CaseRule::Exact;
}

// The key folds by Windows-1252 uppercase, byte by byte. CompareTextNoCase below orders by
// lowercasing the UTF-8 text instead.
std::string NoCaseKey(const std::string& s) {
    return UpperAnsi(s);
}

int CompareTextNoCase(const std::string& a, const std::string& b) {
    const int c = OrderKey(LowerUtf8(a)).compare(OrderKey(LowerUtf8(b)));
    // Reduces the compare result to -1, 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    // Texts of different byte lengths are never equal. Otherwise each byte is folded to
    // Windows-1252 uppercase and compared, so a multibyte UTF-8 character is compared byte by
    // byte.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (detail::UpperAnsiByte(static_cast<unsigned char>(a[i])) !=
            detail::UpperAnsiByte(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace platform
