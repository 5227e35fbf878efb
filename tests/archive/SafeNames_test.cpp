// Entry-name checks: the Windows rules on every platform, as a table.
#include <gtest/gtest.h>

#include "archive/SafeNames.h"
#include "platform/FileSystem.h"

TEST(SafeNames, Table) {
    const struct {
        std::string name;
        bool safe;
    } cases[] = {
        {"notes.txt", true},
        {"book\\", true},
        {"book\\pics\\cover.jpg", true},
        {"my book\\with spaces.txt", true},
        {"a.b.c", true},
        {"..hidden", true},
        {"x..y", true},
        {"CONSOLE", true},
        {"COM10", true},
        {"COM0", false},
        {"LPT", true},
        {"Caf\xE9.txt", true},
        {std::string(256, 'n'), true},
        {"", false},
        {"\\", false},
        {"\\x", false},
        {"\\\\server\\share\\x", false},
        {"C:\\x", false},
        {"C:x", false},
        {"a:b", false},
        {"file.txt:stream", false},
        {"a/b", false},
        {"../x", false},
        {"..\\x", false},
        {"a\\..\\..\\x", false},
        {"a\\..", false},
        {"..", false},
        {".", false},
        {"a\\.\\b", false},
        {"...", false},
        {". .", false},
        {"a\\ \\b", false},
        {"a\\\\b", false},
        {"a\\\\", false},
        {"CON", false},
        {"con", false},
        {"con.txt", false},
        {"Con.tar.gz", false},
        {"CON ", false},
        {"PRN", false},
        {"aux", false},
        {"NUL.dat", false},
        {"book\\nul\\x", false},
        {"COM1", false},
        {"com9.log", false},
        {"LPT1", false},
        {"lpt9", false},
        {"COM\xB9", false},
        {"LPT\xB2.txt", false},
        {std::string("a\0b", 3), false},
        {"tab\there", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(archive::IsSafeEntryName(c.name), c.safe) << "name: " << c.name;
    }
}

TEST(SafeNames, LastComponentKeepsAFolderBackslash) {
    EXPECT_EQ(archive::LastNameComponent("book\\pics\\cover.jpg"), "cover.jpg");
    EXPECT_EQ(archive::LastNameComponent("book\\pics\\"), "pics\\");
    EXPECT_EQ(archive::LastNameComponent("notes.txt"), "notes.txt");
    EXPECT_EQ(archive::LastNameComponent("book\\"), "book\\");
}

TEST(SafeNames, ComponentsAndPlatformPath) {
    EXPECT_EQ(archive::NameComponents("book\\pics\\"), (std::vector<std::string>{"book", "pics"}));
    const std::string s(1, platform::kSep);
    EXPECT_EQ(archive::ToPlatformPath("book\\pics\\a.jpg"), "book" + s + "pics" + s + "a.jpg");
}
