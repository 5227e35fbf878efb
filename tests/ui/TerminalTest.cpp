// The console launcher's line reader: one line per call, line ends removed, end of input reported,
// and nothing read beyond the line (the next line stays for the next call).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "support/TempDir.h"
#include "ui/Headless.h"

namespace {

TEST(Terminal, ReadLineTakesOneLineAtATimeAndReportsTheEnd) {
    qvtest::TempDir dir;
    const std::string input = dir.Sub("stdin.txt");
    {
        std::ofstream f(input, std::ios::binary);
        f << "wrong\r\n\nright pass \nlast";
    }
    ASSERT_NE(std::freopen(input.c_str(), "rb", stdin), nullptr);
    std::string line = "junk";
    struct Want {
        bool ok;
        const char* text;
    } wants[] = {{true, "wrong"}, {true, ""}, {true, "right pass "}, {true, "last"}, {false, ""}};
    for (const Want& w : wants) {
        EXPECT_EQ(ui::headless::ReadLine("Password: ", true, line), w.ok);
        EXPECT_EQ(line, w.text);
    }
    std::fclose(stdin);
}

}  // namespace
