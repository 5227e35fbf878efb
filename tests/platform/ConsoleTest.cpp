// Reading typed lines: cut out of blocks, bounded, with the end of input told apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "platform/Console.h"
#include "platform/Error.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace platform;
using qvtest::ErrorOf;

namespace {

// A source that hands out text in reads of at most `most` bytes and counts the reads.
struct Chunks {
    std::string Text;
    size_t Most;
    size_t At = 0;
    int Reads = 0;
    LineBuffer::Source Source() {
        return [this](char* buffer, size_t n) {
            ++Reads;
            const size_t k = std::min({n, Most, Text.size() - At});
            Text.copy(buffer, k, At);
            At += k;
            return k;
        };
    }
};

std::vector<std::string> AllLines(Chunks& input) {
    LineBuffer lines;
    std::vector<std::string> out;
    std::string line;
    while (lines.Next(input.Source(), line) == LineResult::Line) out.push_back(line);
    return out;
}

}  // namespace

TEST(LineInput, LinesAreCutFromBlocksWithTheirEndingsRemoved) {
    const struct {
        std::string Text;
        std::vector<std::string> Lines;
    } cases[] = {
        {"", {}},
        {"\n", {""}},
        {"one\ntwo\r\n\r\nlast", {"one", "two", "", "last"}},
        {"a\rb\n", {"a\rb"}},  // only a CR before the LF is a line end
        {"no end", {"no end"}},
    };
    for (const auto& c : cases) {
        for (size_t most : {size_t{1}, size_t{3}, size_t{4096}}) {
            Chunks input{c.Text, most};
            EXPECT_EQ(AllLines(input), c.Lines) << c.Text << " in reads of " << most;
        }
    }
}

TEST(LineInput, ReadsInBlocksAndRefusesALineOverTheLimit) {
    // 64 KiB exactly (with a CR LF ending) is accepted, read in blocks rather than byte by byte.
    Chunks longest{std::string(kLongestInputLine, 'x') + "\r\nnext\n", 1 << 20};
    LineBuffer lines;
    std::string line;
    ASSERT_EQ(lines.Next(longest.Source(), line), LineResult::Line);
    EXPECT_EQ(line.size(), kLongestInputLine);
    EXPECT_LT(longest.Reads, 40);
    EXPECT_GT(lines.Pending(), 0u) << "what came after the line is kept for the next one";
    ASSERT_EQ(lines.Next(longest.Source(), line), LineResult::Line);
    EXPECT_EQ(line, "next");
    EXPECT_EQ(lines.Next(longest.Source(), line), LineResult::End);

    // One byte more is refused without reading the rest of an endless line.
    for (const std::string& tail : {std::string("\n"), std::string()}) {
        Chunks tooLong{std::string(kLongestInputLine + 1, 'y') + tail, 1 << 20};
        LineBuffer refusing;
        EXPECT_EQ(ErrorOf([&] { refusing.Next(tooLong.Source(), line); }),
                  err::kInvalidProcedureCall);
    }
    Chunks endless{std::string(50 * kLongestInputLine, 'z'), 1 << 20};
    LineBuffer refusing;
    EXPECT_EQ(ErrorOf([&] { refusing.Next(endless.Source(), line); }), err::kInvalidProcedureCall);
    EXPECT_LT(endless.At, 2 * kLongestInputLine);
}

#ifndef _WIN32
// Standard input that is a file is set back to just after the line read, so whoever reads it
// next (another prompt, a program started later) goes on from there.
TEST(LineInput, StandardInputFromAFileIsLeftJustAfterTheLine) {
    qvtest::TempDir tmp;
    qvtest::WriteFileText(tmp.Sub("in.txt"), "secret\nrest\n");
    const int saved = ::dup(STDIN_FILENO);
    const int fd = ::open((tmp.Sub("in.txt")).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::dup2(fd, STDIN_FILENO), STDIN_FILENO);
    ::close(fd);
    std::string line;
    const LineResult first = ReadLine(line, true);
    const off_t at = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
    std::string second;
    const LineResult next = ReadLine(second, true);
    std::string none;
    const LineResult end = ReadLine(none, true);
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    EXPECT_EQ(first, LineResult::Line);
    EXPECT_EQ(line, "secret");
    EXPECT_EQ(at, 7);
    EXPECT_EQ(next, LineResult::Line);
    EXPECT_EQ(second, "rest");
    EXPECT_EQ(end, LineResult::End);
}
#endif
