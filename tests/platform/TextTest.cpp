#include <gtest/gtest.h>

#include <string>

#include "platform/Error.h"
#include "platform/Text.h"

using namespace platform;

TEST(TextConversion, RoundTripsWindows1252) {
    struct Case {
        std::string ansi;
        std::string utf8;
    } cases[] = {
        {"plain ASCII", "plain ASCII"},
        {"\xE9", "\xC3\xA9"},                                  // e acute
        {"\x80", "\xE2\x82\xAC"},                              // euro sign
        {"caf\xE9 \x8A\x9F", "caf\xC3\xA9 \xC5\xA0\xC5\xB8"},  // S caron, Y diaeresis
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Utf8FromBookText(c.ansi), c.utf8);
        EXPECT_EQ(BookTextFromUtf8(c.utf8), c.ansi);
    }
}

TEST(TextConversion, TextOutsideWindows1252IsAnErrorNotAMangledText) {
    for (const std::string bad : {"\xE4\xB8\xAD",
                                  "a\xE4\xB8\xAD"
                                  "b",
                                  "\xC3"}) {
        SCOPED_TRACE(bad);
        try {
            BookTextFromUtf8(bad);
            FAIL() << "converted";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), err::kInvalidProcedureCall);
        }
    }
}

TEST(TextCase, FoldsWindows1252Letters) {
    EXPECT_TRUE(
        EqualNoCase("\xC9"
                    "COLE",
                    "\xE9"
                    "cole"));  // ECOLE / ecole with accents
    EXPECT_TRUE(EqualNoCase("Readme.TXT", "README.txt"));
    EXPECT_TRUE(EqualNoCase("", ""));
    EXPECT_FALSE(
        EqualNoCase("\xC9"
                    "COLE",
                    "ecole"));  // the accent is not ignored
    EXPECT_FALSE(EqualNoCase("abc", "abcd"));
    EXPECT_FALSE(EqualNoCase("a_b", "a-b"));
    EXPECT_EQ(UpperAnsi("\xE0\xFE\xF7\xFF\x9C\xDF"
                        "az"),
              "\xC0\xDE\xF7\x9F\x8C\xDF"
              "AZ");
    EXPECT_EQ(LowerAnsi("\xC0\xDE\xD7\x9F\x8A"
                        "AZ["),
              "\xE0\xFE\xD7\xFF\x9A"
              "az[");
}

// NoCaseKey stands in for EqualNoCase in hash lookups: equal keys exactly for equal texts.
TEST(TextCase, NoCaseKeysAreEqualExactlyWhenTextsAreEqualNoCase) {
    const std::string texts[] = {"",
                                 "a",
                                 "A",
                                 "b",
                                 "ab",
                                 "AB",
                                 "a ",
                                 "Book\\Ch\xE9.txt",
                                 "BOOK\\CH\xC9.TXT",
                                 "book\\ch\xE9.txt ",
                                 "\x8A",
                                 "\x9A",
                                 "\xFF",
                                 "\x9F",
                                 "a.txt",
                                 "a.tx"};
    for (const std::string& x : texts) {
        for (const std::string& y : texts) {
            SCOPED_TRACE("\"" + x + "\" / \"" + y + "\"");
            EXPECT_EQ(NoCaseKey(x) == NoCaseKey(y), EqualNoCase(x, y));
        }
    }
    EXPECT_EQ(NoCaseKey("Book\\Ch\xE9.txt"), NoCaseKey("bOOK\\cH\xC9.TXT"));
}

// UTF-8 texts (names on disk) fold by the same letters as the stored form; other characters and
// bytes that are not UTF-8 stay as they are.
TEST(TextCase, Utf8TextsFoldTheWindows1252LettersOnly) {
    struct Case {
        std::string text, upper, lower;
    } cases[] = {
        {"Caf\xC3\xA9.txt", "CAF\xC3\x89.TXT", "caf\xC3\xA9.txt"},
        {"\xC5\xA1\xC5\x93\xC3\xBF", "\xC5\xA0\xC5\x92\xC5\xB8",
         "\xC5\xA1\xC5\x93\xC3\xBF"},  // šœÿ
        {"\xD0\xBA\xCE\xB2", "\xD0\xBA\xCE\xB2",
         "\xD0\xBA\xCE\xB2"},            // Cyrillic, Greek: as they are
        {"a\xE9z", "A\xE9Z", "a\xE9z"},  // a byte that is not UTF-8
        {"\xC3\x97\xC3\xB7", "\xC3\x97\xC3\xB7", "\xC3\x97\xC3\xB7"},  // the signs have no case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UpperUtf8(c.text), c.upper);
        EXPECT_EQ(LowerUtf8(c.text), c.lower);
    }
    EXPECT_TRUE(IsUtf8("caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x93\x96"));
    for (const std::string bad :
         {"caf\xE9", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"})
        EXPECT_FALSE(IsUtf8(bad)) << bad;
}

// A set in brackets stands for one character; a "[" that nothing closes, and every "[" in
// Windows' own file searches (Dir), stand for themselves.
TEST(Wildcards, SetsInBracketsMatchOneCharacter) {
    struct Case {
        const char* Pattern;
        const char* Name;
        bool Matches;
    } cases[] = {
        {"[ab].png", "a.png", true},
        {"[ab].png", "c.png", false},
        {"[!a].png", "b.png", true},
        {"[^a].png", "a.png", false},
        {"[a-c]*", "B.txt", true},
        {"[a-c]*", "d.txt", false},
        {"[]x].txt", "].txt", true},
        {"[]x].txt", "x.txt", true},
        {"a[1.txt", "a[1.txt", true},
        {"a[1.txt", "a1.txt", false},
        {"*[0-9][0-9].png", "p12.png", true},
        {"*[0-9][0-9].png", "p1a.png", false},
        {"[ab]", "ab", false},
        {"caf[\xC3\xA9x]", "CAF\xC3\x89", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Pattern) + " " + c.Name);
        EXPECT_EQ(MatchesWildcard(c.Pattern, c.Name, CaseRule::Ignore), c.Matches);
    }
}
