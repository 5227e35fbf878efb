// Win32: the book's code page (the system ANSI code page) <-> UTF-8, refusing what has no exact
// equivalent, and the system's own case-insensitive comparison of texts in that code page.
//
// This file must contain only Win32 code.
#include "platform/win32/Win32.h"

#include <climits>

#include "platform/Error.h"
#include "platform/Text.h"

namespace platform {

namespace {

bool IsAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

std::string CodePageName() {
    return "the system ANSI code page (" + std::to_string(GetACP()) + ")";
}

[[noreturn]] void Refuse(const std::string& text, const std::string& direction, DWORD e) {
    Raise(err::kInvalidProcedureCall, "Invalid procedure call: the text \"" +
                                          win32::Printable(text) + "\" cannot be converted " +
                                          direction + " (error " + std::to_string(e) + ")");
}

}  // namespace

std::string BookCodePageName() {
    return "the system ANSI code page " + std::to_string(GetACP());
}

CaseRule FileNameCase() {
    return CaseRule::Ignore;
}

std::string Utf8FromBookText(const std::string& bookText) {
    if (IsAscii(bookText)) return bookText;
    const std::string direction = "from " + CodePageName() + " to UTF-8";
    if (bookText.size() > static_cast<size_t>(INT_MAX))
        Refuse(bookText.substr(0, 32), direction, ERROR_INVALID_PARAMETER);
    const int len = static_cast<int>(bookText.size());
    // MB_ERR_INVALID_CHARS: a byte the code page does not define (or half a double-byte
    // character) is refused, not turned into a default character.
    const int n =
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bookText.data(), len, nullptr, 0);
    if (n <= 0) Refuse(bookText, direction, GetLastError());
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bookText.data(), len, &w[0], n);
    return win32::Utf8(w);
}

std::string BookTextFromUtf8(const std::string& utf8) {
    if (IsAscii(utf8)) return utf8;
    const std::string direction = "from UTF-8 to " + CodePageName();
    std::wstring w;
    try {
        w = win32::Wide(utf8);
    } catch (const RuntimeError&) {
        Refuse(utf8, direction, ERROR_NO_UNICODE_TRANSLATION);
    }
    if (w.size() > static_cast<size_t>(INT_MAX / 2))
        Refuse(utf8.substr(0, 32), direction, ERROR_INVALID_PARAMETER);
    const int len = static_cast<int>(w.size());
    // WC_NO_BEST_FIT_CHARS and the default-character check: a character the code page lacks is
    // refused, never replaced by a look-alike ("a" for "\u0101") or by "?".
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.data(), len, nullptr, 0,
                                      nullptr, &usedDefault);
    if (n <= 0) Refuse(utf8, direction, GetLastError());
    if (usedDefault) Refuse(utf8, direction, ERROR_NO_UNICODE_TRANSLATION);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, w.data(), len, &out[0], n, nullptr,
                        &usedDefault);
    if (usedDefault) Refuse(utf8, direction, ERROR_NO_UNICODE_TRANSLATION);
    return out;
}

// The sort key of the comparison EqualNoCase makes: CompareStringA finds two texts equal exactly
// when their sort keys (same locale, same flags) are equal. Empty for an empty text.
std::string NoCaseKey(const std::string& s) {
    if (s.empty()) return std::string();
    if (s.size() > static_cast<size_t>(INT_MAX)) Raise(err::kOverflow, "Overflow");
    const DWORD flags = LCMAP_SORTKEY | NORM_IGNORECASE;
    const int n =
        LCMapStringA(LOCALE_USER_DEFAULT, flags, s.data(), static_cast<int>(s.size()), nullptr, 0);
    if (n <= 0) Raise(err::kInvalidProcedureCall, "Invalid procedure call: no sort key for a text");
    std::string key(static_cast<size_t>(n), '\0');
    LCMapStringA(LOCALE_USER_DEFAULT, flags, s.data(), static_cast<int>(s.size()), &key[0], n);
    return key;
}

int CompareTextNoCase(const std::string& a, const std::string& b) {
    std::wstring wa, wb;
    if (win32::TryWide(a, wa) && win32::TryWide(b, wb) &&
        wa.size() <= static_cast<size_t>(INT_MAX) && wb.size() <= static_cast<size_t>(INT_MAX)) {
        const int r =
            CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, wa.data(),
                           static_cast<int>(wa.size()), wb.data(), static_cast<int>(wb.size()));
        if (r != 0) return r - CSTR_EQUAL;
    }
    // Not UTF-8 (no name the system gives back): by the byte values.
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() > static_cast<size_t>(INT_MAX) || b.size() > static_cast<size_t>(INT_MAX))
        return false;
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(),
                          static_cast<int>(a.size()), b.data(),
                          static_cast<int>(b.size())) == CSTR_EQUAL;
}

}  // namespace platform
