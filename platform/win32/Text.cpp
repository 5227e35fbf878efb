// Win32: Windows-1252 <-> UTF-8 through UTF-16, refusing what has no exact equivalent, and the
// system's own case-insensitive comparison.
//
// This file must contain only Win32 code.
#include "platform/win32/Win32.h"

#include <climits>

#include "platform/Error.h"
#include "platform/Text.h"

namespace platform {

namespace {

constexpr UINT kAnsi = 1252;

bool IsAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

[[noreturn]] void Refuse(const std::string& text, const char* direction, DWORD e) {
    Raise(err::kInvalidProcedureCall, std::string("Invalid procedure call: the text \"") + text +
                                          "\" cannot be converted " + direction + " (error " +
                                          std::to_string(e) + ")");
}

std::wstring Widen(UINT codePage, const std::string& in, const char* direction) {
    if (in.size() > static_cast<size_t>(INT_MAX))
        Refuse(in.substr(0, 32), direction, ERROR_INVALID_PARAMETER);
    const int len = static_cast<int>(in.size());
    const int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in.data(), len, nullptr, 0);
    if (n <= 0) Refuse(in, direction, GetLastError());
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in.data(), len, &w[0], n);
    return w;
}

std::string Narrow(UINT codePage, const std::wstring& w, const std::string& original,
                   const char* direction) {
    const int len = static_cast<int>(w.size());
    BOOL usedDefault = FALSE;
    BOOL* check = codePage == CP_UTF8 ? nullptr : &usedDefault;
    const DWORD flags = codePage == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    const int n = WideCharToMultiByte(codePage, flags, w.data(), len, nullptr, 0, nullptr, check);
    if (n <= 0 || usedDefault)
        Refuse(original, direction, n <= 0 ? GetLastError() : ERROR_NO_UNICODE_TRANSLATION);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, flags, w.data(), len, &out[0], n, nullptr, check);
    if (usedDefault) Refuse(original, direction, ERROR_NO_UNICODE_TRANSLATION);
    return out;
}

}  // namespace

std::string Utf8FromBookText(const std::string& ansi) {
    if (IsAscii(ansi)) return ansi;
    return Narrow(CP_UTF8, Widen(kAnsi, ansi, "from Windows-1252 to UTF-8"), ansi,
                  "from Windows-1252 to UTF-8");
}

std::string BookTextFromUtf8(const std::string& utf8) {
    if (IsAscii(utf8)) return utf8;
    return Narrow(kAnsi, Widen(CP_UTF8, utf8, "from UTF-8 to Windows-1252"), utf8,
                  "from UTF-8 to Windows-1252");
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

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() > static_cast<size_t>(INT_MAX) || b.size() > static_cast<size_t>(INT_MAX))
        return false;
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(),
                          static_cast<int>(a.size()), b.data(),
                          static_cast<int>(b.size())) == CSTR_EQUAL;
}

}  // namespace platform
