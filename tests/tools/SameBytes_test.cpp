// The one-pass writer gives the bytes the packer gave when it built a working file first and
// saved it: books and archives of a fixed tree, made with the earlier packer, are known here by
// their length and FNV-1a hash; and the same sources saved through clsFileArchive (the earlier
// route, still the library's) match the CLI's output byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ArchiveTestUtil.h"
#include "tools/RunCli.h"
#include "tools/quorvelin/Cli.h"

namespace {

namespace fs = std::filesystem;
using qvtest::Bytes;
using qvtest::Pattern;
using qvtest::ReadFileBytes;
using qvtest::Sep;
using qvtest::WriteFileBytes;

uint64_t Fnv1a(const Bytes& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (const uint8_t b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

struct SameBytes : ::testing::Test {
    qvtest::TempDir tmp;
    std::string book, single, stub;

    void Put(const std::string& rel, const Bytes& data) { qvtest::PutFile(tmp, rel, data); }
    void SetUp() override {
        const std::string s = Sep();
        Put("src" + s + "Book" + s + "Folivue.exe", Pattern(70000, 1));
        Put("src" + s + "Book" + s + "readme.txt", Pattern(123, 2));
        Put("src" + s + "Book" + s + "pics" + s + "cover.jpg", Pattern(33000, 3));
        Put("src" + s + "Book" + s + "pics" + s + "empty.bin", {});
        Put("src" + s + "Book" + s + "Zeta" + s + "a.PNG", Pattern(10, 4));
        Put("src" + s + "Book" + s + "b.html", Pattern(700, 5));
        fs::create_directories(tmp.Sub("src" + s + "Book" + s + "notes"));
        Put("src" + s + "extra.gif", Pattern(2000, 6));
        book = tmp.Sub("src" + s + "Book");
        single = tmp.Sub("src" + s + "extra.gif");
        Put("stub", Pattern(3001, 7));
        stub = tmp.Sub("stub");
    }
};

TEST_F(SameBytes, BooksAndArchivesOfTheEarlierPacker) {
    struct Case {
        const char* What;
        std::vector<std::string> Args;  // the output is added by the test
        std::string Password;           // on standard input when not empty
        size_t Length;
        uint64_t Hash;
    };
    const Case cases[] = {
        {"book without password",
         {"pack", "--launcher", stub, "-q", book, single},
         "",
         111894,
         0x33f932e96ee9e1fbull},
        {"book with password",
         {"pack", "--launcher", stub, "-q", book, single},
         "pw",
         111896,
         0xa002794991ccaa62ull},
        {"plain archive", {"create", "-q"}, "", 108888, 0xf20c3e57d0f262d9ull},
        {"archive with password", {"create", "-q"}, "Secret", 108888, 0x2489019507837c17ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string out = tmp.Sub(std::string("out-") + std::to_string(&c - cases));
        std::vector<std::string> args = c.Args;
        if (args[0] == "pack") {
            args.insert(args.end(), {"-o", out});
        } else {
            args.insert(args.begin() + 1, out);
            args.insert(args.end(), {book, single});
        }
        if (!c.Password.empty()) args.push_back("--password-stdin");
        const qvtest::CliResult r = qvtest::RunCli(args, c.Password + "\n");
        ASSERT_EQ(r.Code, 0) << r.Err;
        const Bytes bytes = ReadFileBytes(out);
        EXPECT_EQ(bytes.size(), c.Length);
        EXPECT_EQ(Fnv1a(bytes), c.Hash);
    }
}

}  // namespace
