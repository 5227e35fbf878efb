// quorvelin test: a sound book passes; a truncated one, one whose table lies, one with a name
// extraction refuses, one without a viewer or with one for another platform each fail, every
// problem listed; --against finds one changed byte, a missing file, another size and a file the
// book lacks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/ArchiveTestUtil.h"
#include "tools/RunCli.h"

namespace {

namespace fs = std::filesystem;
using qvtest::Bytes;
using qvtest::Pattern;
using qvtest::ReadFileBytes;
using qvtest::Sep;
using qvtest::WriteFileBytes;

using qvtest::Contains;
using qvtest::RunCli;
using Result = qvtest::CliResult;

// The head of an x86_64 ELF program: a Linux launcher and viewer as the kind check sees them.
Bytes Elf(size_t size) {
    Bytes b = Pattern(size, 9);
    const Bytes head =
        qvtest::TextBytes(std::string("\x7f"
                                      "ELF\x02\x01",
                                      6));
    std::copy(head.begin(), head.end(), b.begin());
    b[18] = 62;
    b[19] = 0;
    return b;
}

// A Windows i386 program's head.
Bytes Pe(size_t size) {
    Bytes b = Pattern(size, 8);
    b[0] = 'M';
    b[1] = 'Z';
    qvtest::PutLE(b, 0x3C, 0x80, 4);
    const Bytes pe = qvtest::TextBytes(std::string("PE\0\0\x4c\x01", 6));
    std::copy(pe.begin(), pe.end(), b.begin() + 0x80);
    return b;
}

struct TestCommand : ::testing::Test {
    qvtest::TempDir tmp;
    std::string stub, src;
    const size_t stubSize = 3001;

    void SetUp() override {
        stub = qvtest::PutFile(tmp, "stub", Elf(stubSize));
        src = tmp.Sub("src");
        Put("book/Folivue.exe", Elf(5000));
        Put("book/index.html", Pattern(40000, 2));
        Put("book/pics/cover.jpg", Pattern(700, 3));
    }
    std::string Put(std::string rel, const Bytes& data) {
        for (char& c : rel) {
            if (c == '/') c = Sep()[0];
        }
        return qvtest::PutFile(tmp, "src" + Sep() + rel, data);
    }
    std::string PackBook(const std::string& name, std::vector<std::string> extra = {}) {
        const std::string out = tmp.Sub(name);
        std::vector<std::string> args = {
            "pack", src + Sep() + "book", "-o", out, "--launcher", stub, "-q"};
        args.insert(args.end(), extra.begin(), extra.end());
        const Result r = RunCli(args);
        EXPECT_EQ(r.Code, 0) << r.Err;
        return out;
    }
    // A book built by hand around entries: the stub, an empty stored password, the archive, the
    // trailer.
    std::string HandBook(const std::string& name, const std::vector<qvtest::TestEntry>& entries) {
        Bytes image = Elf(stubSize);
        image.push_back(0);
        const int32_t p = static_cast<int32_t>(stubSize) + 1;
        const Bytes archive = qvtest::BuildArchive(entries, p + 1);
        image.insert(image.end(), archive.begin(), archive.end());
        image.resize(image.size() + 4);
        qvtest::PutLE(image, image.size() - 4, static_cast<uint32_t>(p), 4);
        const std::string out = tmp.Sub(name);
        WriteFileBytes(out, image);
        return out;
    }
};

TEST_F(TestCommand, FindsWhatMakesABookUnsound) {
    const std::string sound = PackBook("sound.exe");
    const Result ok = RunCli({"test", sound});
    ASSERT_EQ(ok.Code, 0) << ok.Err << ok.Out;
    EXPECT_TRUE(
        Contains(ok.Out, ": sound, 5 entries, 45700 data bytes, viewer book\\Folivue.exe\n"))
        << ok.Out;
    EXPECT_EQ(ok.Err, "");

    const Bytes image = ReadFileBytes(sound);
    const size_t header = stubSize + 1;  // 0-based: the archive header after the password's 0
    auto variant = [&](const std::string& name, Bytes bytes) {
        WriteFileBytes(tmp.Sub(name), bytes);
        return tmp.Sub(name);
    };
    Bytes truncated(image.begin(), image.end() - 1000);
    Bytes countUp = image, countDown = image, longer = image;
    qvtest::PutLE(countUp, header + 70, qvtest::GetLE(image, header + 70, 4) + 1, 4);
    qvtest::PutLE(countDown, header + 70, qvtest::GetLE(image, header + 70, 4) - 1, 4);
    // The first entry's length (x 10,000) grown by 100 bytes.
    const size_t length = header + 74 + 259;
    qvtest::PutLE(longer, length, qvtest::GetLE(image, length, 8) + 100 * 10000, 8);

    struct Case {
        std::string File;
        std::vector<std::string> Problems;
    };
    const std::vector<Case> cases = {
        {variant("truncated.exe", truncated), {"truncated"}},
        {variant("count-up.exe", countUp), {"does not fit before the trailer"}},
        {variant("count-down.exe", countDown), {"does not account for every byte"}},
        {variant("longer.exe", longer), {"does not fit before the trailer"}},
        {HandBook("unsafe.exe", {{"book\\", {}, 0},
                                 {"book\\Folivue.exe", Elf(300), 2},
                                 {"book\\..\\evil.txt", Pattern(5), 2},
                                 {"book\\CON.txt", Pattern(5), 2},
                                 {"book\\A.txt", Pattern(5), 2},
                                 {"book\\a.txt", Pattern(5), 2}}),
         {"book\\..\\evil.txt: name has a part made only of dots",
          "book\\CON.txt: ", "book\\a.txt: lands on the same file as book\\A.txt"}},
        {HandBook("noviewer.exe", {{"book\\", {}, 0}, {"book\\index.html", Pattern(50), 2}}),
         {"has no viewer"}},
        {HandBook("foreign.exe", {{"book\\Folivue.exe", Pe(600), 2}}),
         {"book\\Folivue.exe: the viewer is a windows program"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        const Result r = RunCli({"test", c.File});
        EXPECT_EQ(r.Code, 1);
        for (const std::string& problem : c.Problems) {
            EXPECT_TRUE(Contains(r.Out, problem)) << r.Out;
        }
        // Every problem on its own line, counted in the one error line.
        const std::string count = std::to_string(c.Problems.size()) +
                                  (c.Problems.size() == 1 ? " problem " : " problems ");
        EXPECT_TRUE(Contains(r.Err, count)) << r.Err;
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
        EXPECT_FALSE(Contains(r.Out, ": sound, ")) << r.Out;
    }
    // A file that is no book at all, and no file, are errors of their own.
    EXPECT_EQ(RunCli({"test", tmp.Sub("missing")}).Code, 1);
    EXPECT_TRUE(Contains(RunCli({"test", tmp.Sub("missing")}).Err, "no such file"));
}

TEST_F(TestCommand, AgainstAFolderFindsEveryDifference) {
    const std::string book = PackBook("b.exe");
    Result r = RunCli({"test", book, "--against", src});
    ASSERT_EQ(r.Code, 0) << r.Out << r.Err;
    EXPECT_TRUE(Contains(r.Out, "every entry is the same as in")) << r.Out;

    // One byte changed deep in the largest file (the format's own check cannot see it).
    const std::string index = src + Sep() + "book" + Sep() + "index.html";
    Bytes changed = ReadFileBytes(index);
    changed[33333] ^= 0x01;
    WriteFileBytes(index, changed);
    EXPECT_EQ(RunCli({"test", book}).Code, 0);
    r = RunCli({"test", book, "--against", src});
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(
        Contains(r.Out, "book\\index.html: differs from " + index + " from byte offset 33333 on"))
        << r.Out;

    // A missing file, another size, and files the book does not have.
    fs::remove(fs::u8path(src + Sep() + "book" + Sep() + "pics" + Sep() + "cover.jpg"));
    Put("book/Folivue.exe", Elf(5001));
    const std::string extra = Put("book/pics/new.png", Pattern(3));
    r = RunCli({"test", book, "--against", src});
    EXPECT_EQ(r.Code, 1);
    for (const std::string& problem :
         {std::string("book\\pics\\cover.jpg: not in the folder compared with"),
          std::string("book\\Folivue.exe: size differs: 5000 bytes in the book, 5001 in"),
          std::string("book\\index.html: differs from"),
          extra + ": a file the book does not have"}) {
        EXPECT_TRUE(Contains(r.Out, problem)) << problem << "\n" << r.Out;
    }
    EXPECT_TRUE(Contains(r.Err, "4 problems")) << r.Err;

    r = RunCli({"test", book, "--against", tmp.Sub("nowhere")});
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(Contains(r.Err, "nowhere: no such folder")) << r.Err;
}

}  // namespace
