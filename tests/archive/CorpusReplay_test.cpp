// Replays every input of the archive fuzzer's corpus (fuzz/corpus/archive) through loading and
// extraction: no crash, nothing written outside the target folder. The inputs that once found
// faults stay there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "support/ArchiveTestUtil.h"
#include "fuzz/ArchiveFuzzHarness.h"

namespace fs = std::filesystem;

TEST(CorpusReplay, EveryInputLoadsAndExtractsInsideTheTarget) {
    const fs::path corpus = fs::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz" /
                            "corpus" / "archive";
    ASSERT_TRUE(fs::is_directory(corpus)) << corpus.string();
    std::vector<fs::path> inputs;
    for (const auto& e : fs::directory_iterator(corpus)) {
        if (e.is_regular_file()) inputs.push_back(e.path());
    }
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty());

    qvtest::TempDir tmp;
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        std::ifstream in(input, std::ios::binary);
        const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        EXPECT_EQ(qvfuzz::RunArchiveInput(data.data(), data.size(), tmp.Fs() / "run"), "");
    }
}

// The seeds with a sound archive really extract: the replay is not passing by doing nothing.
TEST(CorpusReplay, SoundSeedExtracts) {
    const fs::path corpus = fs::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz" /
                            "corpus" / "archive";
    std::ifstream in(corpus / "seed-book-inplace.bin", std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    ASSERT_FALSE(data.empty());
    qvtest::TempDir tmp;
    const fs::path root = tmp.Fs() / "run";
    ASSERT_EQ(qvfuzz::RunArchiveInput(data.data(), data.size(), root), "");
    EXPECT_EQ(qvtest::ReadFileBytes((root / "out" / "book" / "a.txt").string()),
              qvtest::TextBytes("chapter one"));
    EXPECT_EQ(qvtest::ReadFileBytes((root / "out" / "notes.txt").string()),
              qvtest::TextBytes("notes"));
}
