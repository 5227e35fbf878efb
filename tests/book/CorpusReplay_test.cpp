// Replays every input of the book fuzzers' corpora (fuzz/corpus/payload, fuzz/corpus/pe) through
// the readers they fuzz: no crash, no broken promise (BookFuzzHarness.h). The inputs that once
// found faults stay there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/BookFuzzHarness.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

using Harness = std::function<std::string(const uint8_t*, size_t, const fs::path&)>;

fs::path Corpus(const char* target) {
    return fs::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz" / "corpus" /
           target;
}

std::vector<uint8_t> ReadInput(const fs::path& input) {
    std::ifstream in(input, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

// Runs every input of the target's corpus; returns how many there were.
size_t Replay(const char* target, const Harness& run) {
    const fs::path corpus = Corpus(target);
    EXPECT_TRUE(fs::is_directory(corpus)) << corpus.string();
    std::vector<fs::path> inputs;
    for (const auto& e : fs::directory_iterator(corpus)) {
        if (e.is_regular_file()) inputs.push_back(e.path());
    }
    std::sort(inputs.begin(), inputs.end());
    qvtest::TempDir tmp;
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        const std::vector<uint8_t> data = ReadInput(input);
        EXPECT_EQ(run(data.data(), data.size(), tmp.Fs() / "run"), "");
    }
    return inputs.size();
}

TEST(BookCorpusReplay, EveryPayloadInputKeepsThePromises) {
    EXPECT_GT(Replay("payload", qvfuzz::RunPayloadInput), 0u);
}

TEST(BookCorpusReplay, EveryPeInputKeepsThePromises) {
    EXPECT_GT(Replay("pe", qvfuzz::RunPeInput), 0u);
}

// The harness is not passing by doing nothing: a seed book is found by both readers, a signed
// seed image is read as signed, and a planted wrong answer is caught.
TEST(BookCorpusReplay, SeedsAreReadAndTheChecksBite) {
    qvtest::TempDir tmp;
    const std::vector<uint8_t> book = ReadInput(Corpus("payload") / "book-password.bin");
    ASSERT_FALSE(book.empty());
    const book::Located found =
        book::Locate(qvfuzz::WriteInputFile(book.data(), book.size(), tmp.Fs() / "run").string());
    EXPECT_TRUE(found.Packaged);
    EXPECT_EQ(found.StoredPassword, "secret");
    EXPECT_EQ(found.Entries.size(), 4u);

    const std::vector<uint8_t> image = ReadInput(Corpus("pe") / "pe32plus-signed-padded.bin");
    ASSERT_FALSE(image.empty());
    book::PeImageEnd end;
    {
        const platform::OwnedFile file = platform::OwnedFile::Open(
            qvfuzz::WriteInputFile(image.data(), image.size(), tmp.Fs() / "run").string(),
            platform::OpenMode::Binary, platform::Access::Read);
        end = book::ReadPeImageEnd(file.Num());
    }
    EXPECT_TRUE(end.Signed);
    EXPECT_GT(end.Padding, 0);
    EXPECT_EQ(qvfuzz::detail::CheckPeImageEnd(end, image.data(), image.size()), "");
    book::PeImageEnd wrong = end;
    wrong.Padding = end.Padding + 1;
    EXPECT_NE(qvfuzz::detail::CheckPeImageEnd(wrong, image.data(), image.size()), "");
    wrong = end;
    wrong.End = end.Length;
    EXPECT_NE(qvfuzz::detail::CheckPeImageEnd(wrong, image.data(), image.size()), "");
}

}  // namespace
