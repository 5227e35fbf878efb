// Paths, environment values and arguments are UTF-8 inside the program, whatever characters they
// hold: names outside the Windows ANSI code page (Cyrillic, Greek, CJK, beyond the BMP) work for
// every file operation, and reach the system unchanged. What the system shows is checked through
// the standard library (std::filesystem, itself wide on Windows), not through the code under test.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "support/TempDir.h"

#ifdef _WIN32
#include "platform/win32/Win32.h"
#endif

using namespace platform;
using qvtest::ReadFileText;
using qvtest::TempDir;
namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kNames = {
    "Книги",                  // Cyrillic
    "Βιβλία",                 // Greek
    "日本語の本",             // CJK
    "Ελληνικά και русский",   // two scripts and blanks
    "\xF0\x9F\x93\x96 book",  // U+1F4D6, outside the BMP (a surrogate pair on Windows)
};

void SetEnv(const std::string& name, const std::string& value) {
#ifdef _WIN32
    _wputenv_s(fs::u8path(name).wstring().c_str(), fs::u8path(value).wstring().c_str());
#else
    if (value.empty())
        ::unsetenv(name.c_str());
    else
        ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

// The names in folder as the system lists them, UTF-8.
std::vector<std::string> SystemListing(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(fs::u8path(folder)))
        out.push_back(e.path().filename().u8string());
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> Found(const std::string& pattern) {
    std::vector<std::string> out;
    FindData d;
    const FindHandle h = FindFirstFile(pattern, d);
    if (h == kInvalidFindHandle) return out;
    do {
        if (d.FileName != "." && d.FileName != "..") out.push_back(d.FileName);
    } while (FindNextFile(h, d));
    FindClose(h);
    std::sort(out.begin(), out.end());
    return out;
}

void WriteThroughTable(const std::string& path, const std::string& bytes) {
    const int16_t n = FreeFile();
    OpenFile(n, path, OpenMode::Binary, Access::Write);
    PutBytes(n, 1, bytes.data(), bytes.size());
    Close(n);
}

std::string ReadThroughTable(const std::string& path) {
    const int16_t n = FreeFile();
    OpenFile(n, path, OpenMode::Binary, Access::Read);
    std::string bytes(static_cast<size_t>(LengthOf(n)), '\0');
    GetBytes(n, 1, &bytes[0], bytes.size());
    Close(n);
    return bytes;
}

}  // namespace

TEST(UnicodeNames, FilesAndFoldersAreMadeFoundRenamedAndRemoved) {
    for (const std::string& name : kNames) {
        SCOPED_TRACE(name);
        TempDir tmp;
        const std::string folder = tmp.Sub(name);
        MakeDir(folder);
        EXPECT_EQ(SystemListing(tmp.Path()), std::vector<std::string>{name});
        EXPECT_NE(GetAttributes(folder) & attr::kDirectory, 0u);

        const std::string file = folder + kSepStr + name + ".txt";
        WriteThroughTable(file, "hello, " + name);
        EXPECT_EQ(ReadFileText(file), "hello, " + name);
        EXPECT_EQ(ReadThroughTable(file), "hello, " + name);
        EXPECT_EQ(FileLen(file), static_cast<int64_t>(7 + name.size()));
        EXPECT_EQ(SystemListing(folder), std::vector<std::string>{name + ".txt"});
        EXPECT_EQ(Found(folder + kSepStr + "*"), std::vector<std::string>{name + ".txt"});
        EXPECT_EQ(Dir(folder + kSepStr + "*.txt", false), name + ".txt");
        EXPECT_EQ(Dir(file, false), name + ".txt");

        const std::string renamed = folder + kSepStr + "Ω-" + name;
        RenamePath(file, renamed);
        const std::string copy = folder + kSepStr + "копия " + name;
        CopyFile(renamed, copy);
        EXPECT_EQ(SystemListing(folder), (std::vector<std::string>{"Ω-" + name, "копия " + name}));
        EXPECT_EQ(ReadFileText(copy), "hello, " + name);
        const std::string final = FinalPath(copy);
        EXPECT_EQ(final.substr(final.size() - std::string("копия " + name).size()),
                  "копия " + name);

        RemoveFile(copy);
        Kill(renamed);
        EXPECT_TRUE(SystemListing(folder).empty());
        RemoveDir(folder);
        EXPECT_FALSE(fs::exists(fs::u8path(folder)));
    }
}

TEST(UnicodeNames, FilesCreatedNewAndThroughAFolderHandle) {
    TempDir tmp;
    const std::string folder = tmp.Sub("Βιβλία");
    MakeDir(folder);
    const int16_t n = FreeFile();
    OpenFileNew(n, folder + kSepStr + "日本.bin");
    PutBytes(n, 1, "12345", 5);
    Close(n);
    EXPECT_EQ(ReadFileText(folder + kSepStr + "日本.bin"), "12345");
    const int16_t u = FreeFile();
    const std::string unique = OpenUniqueFile(u, folder + kSepStr + "Книга-", ".tmp");
    Close(u);
    EXPECT_TRUE(fs::exists(fs::u8path(unique))) << unique;
    EXPECT_EQ(unique.substr(0, folder.size() + 1 + std::string("Книга-").size()),
              folder + kSepStr + "Книга-");
}

TEST(UnicodeNames, EnvironmentValuesAndTheTempFolder) {
    TempDir tmp;
    for (const std::string& name : kNames) {
        SCOPED_TRACE(name);
        SetEnv("QV_UNICODE_VALUE", name);
        EXPECT_EQ(Environ("QV_UNICODE_VALUE"), name);
    }
    SetEnv("QV_UNICODE_VALUE", "");

    const std::string folder = tmp.Sub("Временная 日本");
    MakeDir(folder);
    const std::string saved = Environ("temp");  // on POSIX the first of temp, TEMP, TMPDIR
    SetEnv("temp", folder + kSepStr);
    EXPECT_EQ(TempFolder(), folder);
    SetEnv("temp", saved);
}

// Not a test of its own (disabled, so a normal run skips it): the child the test below starts,
// a copy of this executable under a name outside the ANSI code page. It writes its own path and
// its arguments, one a line, to the file named by QV_UNICODE_OUT (itself such a name).
TEST(UnicodeChild, DISABLED_ReportsItsPathAndArguments) {
    const std::string out = Environ("QV_UNICODE_OUT");
    if (out.empty()) GTEST_SKIP() << "only run as a child";
    const std::vector<std::string> argvs = ::testing::internal::GetArgvs();
    std::vector<char*> argv;
    for (const std::string& a : argvs) argv.push_back(const_cast<char*>(a.c_str()));
    std::string text = ExecutablePath() + "\n";
    for (const std::string& a : ProgramArguments(static_cast<int>(argv.size()), argv.data()))
        if (a.rfind("--gtest", 0) != 0) text += a + "\n";
    WriteThroughTable(out, text);
    EndProcess(0);
}

TEST(UnicodeNames, AProgramWithSuchANameGetsSuchArgumentsAndKnowsItsPath) {
    TempDir tmp;
    const std::string folder = tmp.Sub("Βιβλία Книги");
    MakeDir(folder);
#ifdef _WIN32
    const std::string program = folder + kSepStr + "тест 日本.exe";
#else
    const std::string program = folder + kSepStr + "тест 日本";
#endif
    fs::copy_file(fs::u8path(ExecutablePath()), fs::u8path(program));
    fs::permissions(fs::u8path(program), fs::perms::owner_all, fs::perm_options::add);
    const std::string out = folder + kSepStr + "вывод.txt";
    SetEnv("QV_UNICODE_OUT", out);
    const std::vector<std::string> args = {"--gtest_filter=UnicodeChild.*",
                                           "--gtest_also_run_disabled_tests",
                                           "Книги",
                                           "日本語 の 本",
                                           "Ελληνικά \"quoted\"",
                                           "\xF0\x9F\x93\x96"};
    EXPECT_EQ(RunAndWait(program, args), 0);
    SetEnv("QV_UNICODE_OUT", "");
    EXPECT_EQ(ReadFileText(out),
              program + "\nКниги\n日本語 の 本\nΕλληνικά \"quoted\"\n\xF0\x9F\x93\x96\n");

    // Started without waiting too.
    const std::string out2 = folder + kSepStr + "второй.txt";
    SetEnv("QV_UNICODE_OUT", out2);
    EXPECT_GT(
        StartProgram(program,
                     {"--gtest_filter=UnicodeChild.*", "--gtest_also_run_disabled_tests", "Βιβλία"},
                     WindowStyle::Hidden),
        0);
    SetEnv("QV_UNICODE_OUT", "");
    std::string got;
    for (int i = 0; i < 400 && got.find('\n', program.size() + 1) == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        got = ReadFileText(out2);
    }
    EXPECT_EQ(got, program + "\nΒιβλία\n");
}

#ifdef _WIN32

// The one conversion at the system: exact both ways, also for a lone surrogate a file name may
// hold; bytes that are not UTF-8 are refused where they would name something, shown as U+FFFD
// where they are only shown.
TEST(WideText, ConvertsExactlyBothWays) {
    struct Case {
        std::string utf8;
        std::wstring wide;
    } cases[] = {
        {"", L""},
        {"plain", L"plain"},
        {"caf\xC3\xA9", L"caf\x00E9"},
        {"Книги", L"\x041A\x043D\x0438\x0433\x0438"},
        {"日本", L"\x65E5\x672C"},
        {"\xF0\x9F\x93\x96", L"\xD83D\xDCD6"},
        {"\xEF\xBF\xBF", L"\xFFFF"},
        {"\xED\xA0\x80", std::wstring(1, static_cast<wchar_t>(0xD800))},  // a lone surrogate
        {"a\xED\xBF\xBF", L"a" + std::wstring(1, static_cast<wchar_t>(0xDFFF))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(win32::Wide(c.utf8), c.wide);
        EXPECT_EQ(win32::Utf8(c.wide), c.utf8);
        EXPECT_EQ(win32::DisplayWide(c.utf8), c.wide);
    }
}

TEST(WideText, BytesThatAreNotUtf8AreRefusedOrShownAsReplacement) {
    const std::string bad[] = {
        "\xE9",              // a Windows-1252 byte
        "ab\x80",            // a stray continuation byte
        "\xC0\x80",          // overlong
        "\xE0\x80\xAF",      // overlong
        "\xF4\x90\x80\x80",  // past U+10FFFF
        "\xF5\x80\x80\x80",  // no such lead byte
        "\xE6\x97",          // cut short
        "\xE6\x97x",         // cut short before another character
    };
    for (const std::string& s : bad) {
        SCOPED_TRACE(win32::Printable(s));
        EXPECT_EQ(qvtest::ErrorOf([&] { win32::Wide(s); }), err::kInvalidProcedureCall);
        std::wstring w;
        EXPECT_FALSE(win32::TryWide(s, w));
        EXPECT_NE(win32::DisplayWide(s).find(L'\xFFFD'), std::wstring::npos);
    }
    EXPECT_EQ(win32::DisplayWide("a\xE9z"), L"a\xFFFDz");
    EXPECT_EQ(win32::Printable("a\xE9\n\xD0\x96"), "a\\xE9\\x0A\xD0\x96");
    // A path that is not UTF-8 names no file: refused, never passed on altered.
    TempDir tmp;
    EXPECT_EQ(qvtest::ErrorOf([&] { MakeDir(tmp.Sub("caf\xE9")); }), err::kInvalidProcedureCall);
    EXPECT_TRUE(Found(tmp.Sub("*")).empty());
    EXPECT_EQ(Found(tmp.Sub("caf\xE9")), std::vector<std::string>{});
}

// What a book stores is in the system ANSI code page, whichever that is: exact both ways, and a
// character the code page lacks is an error naming the text, never a look-alike or "?".
// The Windows tests run under the code page 1252; the same test runs again under others.
TEST(BookText, FollowsTheSystemAnsiCodePage) {
    struct Row {
        UINT codePage;
        std::vector<std::pair<std::string, std::string>> both;  // book form, UTF-8
        std::vector<std::string> lacking;                       // UTF-8 the code page lacks
        std::vector<std::string> undefined;                     // book bytes that are no text
    };
    const Row rows[] = {
        {1252,
         {{"caf\xE9", "café"}, {"\x80", "€"}},
         {"Книги", "日本", "\xC4\x81" /* a macron: best fit would give "a" */},
         {}},
        {1251, {{"\xCA\xED\xE8\xE3\xE8", "Книги"}, {"\xC6", "Ж"}}, {"café", "Βιβλία", "日本"}, {}},
        {1253, {{"\xC2\xE9\xE2\xEB\xDF\xE1", "Βιβλία"}}, {"Книги", "日本", "café"}, {}},
        {932,
         {{"\x93\xFA\x96\x7B", "日本"}, {"abc\x83\x41", "abcア"}},
         {"café", "\xC4\x81"},
         {"\x93", "abc\x93"}},
    };
    const UINT acp = GetACP();
    const Row* row = nullptr;
    for (const Row& r : rows)
        if (r.codePage == acp) row = &r;
    if (!row) GTEST_SKIP() << "no cases for the ANSI code page " << acp;
    SCOPED_TRACE("code page " + std::to_string(acp));
    for (const auto& [book, utf8] : row->both) {
        SCOPED_TRACE(utf8);
        EXPECT_EQ(Utf8FromBookText(book), utf8);
        EXPECT_EQ(BookTextFromUtf8(utf8), book);
    }
    for (const std::string& utf8 : row->lacking) {
        SCOPED_TRACE(utf8);
        try {
            BookTextFromUtf8(utf8);
            ADD_FAILURE() << "converted";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), err::kInvalidProcedureCall);
            EXPECT_NE(std::string(e.what()).find("\"" + utf8 + "\""), std::string::npos)
                << e.what();
        }
    }
    for (const std::string& book : row->undefined) {
        SCOPED_TRACE(win32::Printable(book));
        EXPECT_EQ(qvtest::ErrorOf([&] { Utf8FromBookText(book); }), err::kInvalidProcedureCall);
    }
}

#endif  // _WIN32
