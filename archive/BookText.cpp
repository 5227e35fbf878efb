// The crossings between a book's code page and the program's UTF-8.
#include "archive/BookText.h"

#include <cstdint>
#include <cstdio>

#include "archive/ArchiveFormat.h"
#include "archive/SafeNames.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

namespace archive {

namespace {

bool ToBook(const std::string& utf8, std::string& out) {
    return platform::ResumeNext([&] { out = platform::BookTextFromUtf8(utf8); });
}

// The first character of part the book's code page lacks, for people: U+041A "К", or the byte
// that starts no UTF-8 character.
std::string FirstCharacterOutside(const std::string& part) {
    char hex[16];
    for (size_t i = 0; i < part.size();) {
        const unsigned char lead = static_cast<unsigned char>(part[i]);
        const size_t n = lead < 0x80    ? 1
                         : lead >= 0xF0 ? 4
                         : lead >= 0xE0 ? 3
                         : lead >= 0xC0 ? 2
                                        : 0;
        std::string converted;
        // A bad lead byte, a truncated sequence or one that platform::IsUtf8 rejects is reported
        // as a byte in hex. This check runs before conversion, so the loop below only ever
        // converts whole UTF-8 characters.
        if (n == 0 || i + n > part.size() || !platform::IsUtf8(part.substr(i, n))) {
            std::snprintf(hex, sizeof hex, "0x%02X", lead);
            return std::string("the byte ") + hex + ", which starts no UTF-8 character";
        }
        const std::string one = part.substr(i, n);
        if (!ToBook(one, converted)) {
            // The lead byte keeps its low 7 - n bits (mask 0xFF >> (n + 1)), and each continuation
            // byte adds 6 bits. For "К" = D0 9A: 0xD0 & 0x1F = 0x10, then (0x10 << 6) | 0x1A =
            // 0x41A, shown as U+041A.
            uint32_t cp = n == 1 ? lead : lead & (0xFF >> (n + 1));
            for (size_t k = 1; k < n; ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(one[k]) & 0x3F);
            std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
            return std::string(hex) + " \"" + one + "\", which the book's code page, " +
                   platform::BookCodePageName() + ", lacks";
        }
        i += n;
    }
    // Reached when every character converts on its own but the whole part did not.
    return "a character the book's code page, " + platform::BookCodePageName() + ", lacks";
}

}  // namespace

// The path is split at platform::kSep, each part converted separately, and the parts joined with
// kNameSep. On false, stored may hold the parts converted so far.
bool TryStoredNameFromPath(const std::string& relativePathUtf8, std::string& stored,
                           std::string& why) {
    stored.clear();
    size_t start = 0;
    for (;;) {
        const size_t sep = relativePathUtf8.find(platform::kSep, start);
        const std::string part = relativePathUtf8.substr(
            start, sep == std::string::npos ? std::string::npos : sep - start);
        // Where kNameSep is the platform separator, a part split at that separator can never hold
        // one, so this only refuses names on other platforms.
        if (part.find(kNameSep) != std::string::npos) {
            why = "holds a \"\\\", which a book uses between folders";
            return false;
        }
        std::string converted;
        // why is built only on failure, so the per-character scan runs only for a name that is
        // refused.
        if (!ToBook(part, converted)) {
            why = "has a character that a book's names cannot hold: " + FirstCharacterOutside(part);
            return false;
        }
        stored += converted;
        if (sep == std::string::npos) return true;
        stored += kNameSep;
        start = sep + 1;
    }
}

std::string StoredNameFromPath(const std::string& relativePathUtf8) {
    std::string stored, why;
    // The same path and rules as TryStoredNameFromPath; the only difference is that a refusal
    // raises error kInvalidProcedureCall here instead of returning false.
    if (!TryStoredNameFromPath(relativePathUtf8, stored, why)) {
        platform::Raise(platform::err::kInvalidProcedureCall,
                        "Invalid procedure call: the name \"" + relativePathUtf8 + "\" " + why);
    }
    return stored;
}

ComponentProblem PathComponentFromStored(const std::string& storedComponent, std::string& component,
                                         std::string& reason) {
    std::string converted;
    // An undefined byte is reported as NotText before any name rule is tried.
    if (!platform::ResumeNext([&] { converted = platform::Utf8FromBookText(storedComponent); })) {
        reason = "name has bytes that are no characters of the book's code page";
        return ComponentProblem::NotText;
    }
    const std::string problem = UnsafeNameReason(converted);
    // A converted component holding the platform separator would split into more path components,
    // so it counts as Unsafe even when UnsafeNameReason finds nothing.
    if (!problem.empty() || converted.find(platform::kSep) != std::string::npos) {
        reason = problem.empty() ? "name has a character that file names cannot hold" : problem;
        return ComponentProblem::Unsafe;
    }
    component = converted;
    return ComponentProblem::None;
}

bool BookFormOfTyped(const std::string& typedUtf8, std::string& bookText) {
    return ToBook(typedUtf8, bookText);
}

bool PasswordMatches(const std::string& typedUtf8, const std::string& storedPassword) {
    std::string typed;
    // The comparison is byte for byte in the book's form. A typed password that cannot be
    // converted fails before any comparison.
    return BookFormOfTyped(typedUtf8, typed) && typed == storedPassword;
}

std::string ShownStoredText(const std::string& stored) {
    std::string shown;
    // The whole text is converted in one call first. The per-byte loop below runs only when that
    // call fails.
    if (platform::ResumeNext([&] { shown = platform::Utf8FromBookText(stored); })) return shown;
    // Byte by byte: each one the code page defines as its character, the others as U+FFFD.
    shown.clear();
    for (const char c : stored) {
        std::string one;
        if (!platform::ResumeNext([&] { one = platform::Utf8FromBookText(std::string(1, c)); }))
            one = "\xEF\xBF\xBD";
        shown += one;
    }
    return shown;
}

}  // namespace archive
