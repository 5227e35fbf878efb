// The console launcher's line reader: one line per call, line ends removed, end of input reported,
// and nothing read beyond the line (the next line stays for the next call).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "ui/Headless.h"

namespace {

TEST(Terminal, ReadLineTakesOneLineAtATimeAndReportsTheEnd) {
    namespace fs = std::filesystem;
    fs::path dir =
        fs::temp_directory_path() /
        ("qv_ui_terminal_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::create_directories(dir);
    fs::path input = dir / "stdin.txt";
    {
        std::ofstream f(input, std::ios::binary);
        f << "wrong\r\n\nright pass \nlast";
    }
    ASSERT_NE(std::freopen(input.string().c_str(), "rb", stdin), nullptr);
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
    fs::remove_all(dir);
}

}  // namespace
