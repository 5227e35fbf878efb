// Entry-name checks: the Windows rules on every platform, as a table.
#include <gtest/gtest.h>

#include "support/EntryNameCases.h"
#include "archive/SafeNames.h"
#include "platform/FileSystem.h"

TEST(SafeNames, Table) {
    for (const auto& c : qvtest::EntryNameCases()) {
        EXPECT_EQ(archive::IsSafeEntryName(c.name), c.safe) << "name: " << c.name;
        // The reason is the same rule in words.
        EXPECT_EQ(archive::UnsafeNameReason(c.name).empty(), c.safe) << "name: " << c.name;
    }
}

// What may be stored is what may be extracted, less what the name field cannot keep.
TEST(SafeNames, StoredNamesAreExtractableNames) {
    for (const auto& c : qvtest::EntryNameCases()) {
        EXPECT_EQ(archive::StoredNameProblem(c.name).empty(), c.safe) << "name: " << c.name;
    }
    EXPECT_EQ(archive::StoredNameProblem(std::string(256, 'n')), "");
    EXPECT_EQ(archive::StoredNameProblem(std::string(257, 'n')),
              "name is 257 characters long; an archive keeps at most 256");
    EXPECT_EQ(archive::StoredNameProblem("notes.txt "),
              "name ends in a space, which an archive does not keep");
    EXPECT_EQ(archive::StoredNameProblem("book\\ \\x"),
              "name has a part made only of dots and spaces (\".\", \"..\")");
    EXPECT_EQ(archive::StoredNameProblem("COM0.txt"), "name is a Windows device name");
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
