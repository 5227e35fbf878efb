// quorvelin list, info and extract on a Windows book signed after packing: the signer pads the
// book with zeros to a multiple of 8 and appends a certificate table; the book reads as before
// and info says it is signed. A damaged security entry leaves the file as unreadable as any book
// with bytes after its trailer.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/ArchiveTestUtil.h"
#include "support/PeFixture.h"
#include "tools/RunCli.h"
#include "tools/quorvelin/Cli.h"

namespace {

namespace fs = std::filesystem;
using qvtest::Bytes;
using qvtest::Sep;

struct Result {
    int Code;
    std::string Out, Err;
};

Result Cli(const std::vector<std::string>& args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    qvcli::Io io{in, out, err};
    const int code = qvcli::Run(args, io);
    return {code, out.str(), err.str()};
}

// Copies the bytes one for one into a string, so a book's bytes can be changed and searched with
// string calls.
std::string Text(const Bytes& b) {
    return std::string(b.begin(), b.end());
}
Bytes Data(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Maps each path below root, with "/" between its parts, to its file's bytes, or to a lone '/' for
// a folder; two trees are then equal only when they have the same folders, empty ones included,
// and the same files with the same bytes.
std::map<std::string, Bytes> Tree(const std::string& root) {
    std::map<std::string, Bytes> tree;
    for (const auto& it : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(it.path(), root).generic_string();
        tree[rel] = it.is_directory() ? Bytes{'/'} : qvtest::ReadFileBytes(it.path().string());
    }
    return tree;
}

using qvtest::Contains;

struct SignedBook : ::testing::Test {
    qvtest::TempDir tmp;
    std::string book;

    // Each test starts from a book folder holding reader/Folivue.exe (40000 patterned bytes) and
    // notes.txt with a CRLF line end.
    void SetUp() override {
        book = tmp.Sub("book");
        fs::create_directories(book + Sep() + "reader");
        qvtest::WriteFileBytes(book + Sep() + "reader" + Sep() + "Folivue.exe",
                               qvtest::Pattern(40000, 3));
        qvtest::WriteFileBytes(book + Sep() + "notes.txt", qvtest::TextBytes("Notes.\r\n"));
    }
    // Packs the tree behind a PE image of stubSize bytes; returns the book's bytes.
    std::string Pack(size_t stubSize, const std::string& out, const std::string& password = "") {
        // The stub is rewritten on each call, so every Pack uses a fresh image of exactly stubSize
        // bytes.
        const std::string stub = tmp.Sub("stub.exe");
        qvtest::WriteFileBytes(stub, Data(petest::MakeImage(stubSize)));
        std::vector<std::string> args = {"pack", book, "-o", out, "--launcher", stub, "-q"};
        if (!password.empty()) args.push_back("--password-stdin");
        // With --password-stdin the CLI reads the password as a line from standard input, hence
        // the trailing newline.
        const Result r = Cli(args, password.empty() ? "" : password + "\n");
        EXPECT_EQ(r.Code, 0) << r.Err;
        return Text(qvtest::ReadFileBytes(out));
    }
};

TEST_F(SignedBook, ListInfoAndExtractReadItAsBefore) {
    // Stub sizes give books needing different zero padding before the table, one of them none.
    bool sawPadding = false, sawNone = false;
    // The sizes differ by a few bytes, so the books end at different offsets and need different
    // amounts of zero padding before the table.
    for (const size_t stubSize : {0x1000u, 0x1003u, 0x1005u, 0x1006u}) {
        const std::string plain = tmp.Sub("plain.exe"), signedBook = tmp.Sub("signed.exe");
        std::string bytes = Pack(stubSize, plain);
        const size_t unsignedSize = bytes.size();
        // Sign changes bytes in place and returns where the table starts; a start past the
        // unsigned length means zeros were put before it.
        const size_t table = petest::Sign(bytes);
        (table > unsignedSize ? sawPadding : sawNone) = true;
        qvtest::WriteFileBytes(signedBook, Data(bytes));
        const std::string what = "stub " + std::to_string(stubSize);

        const Result listPlain = Cli({"list", plain}), listSigned = Cli({"list", signedBook});
        ASSERT_EQ(listSigned.Code, 0) << what << ": " << listSigned.Err;
        EXPECT_EQ(listSigned.Out, listPlain.Out) << what;
        EXPECT_TRUE(Contains(listSigned.Out, "reader" + qvtest::Sep() + "Folivue.exe"))
            << listSigned.Out;

        const Result infoPlain = Cli({"info", plain}), infoSigned = Cli({"info", signedBook});
        ASSERT_EQ(infoSigned.Code, 0) << what << ": " << infoSigned.Err;
        // The payload starts one byte past the stub, so a 0x1000 stub is expected to give "Payload
        // position: 4097".
        EXPECT_TRUE(
            Contains(infoSigned.Out, "Payload position: " + std::to_string(stubSize + 1) + "\n"))
            << what << "\n"
            << infoSigned.Out;
        // The viewer is named with backslashes on every platform, as it is stored in the book.
        EXPECT_TRUE(Contains(infoSigned.Out, "Viewer: book\\reader\\Folivue.exe\n"))
            << infoSigned.Out;
        // Everything else info says is what it says of the unsigned book.
        std::string expected = infoPlain.Out;
        const std::string no = "Signed: no\n";
        ASSERT_TRUE(Contains(expected, no)) << infoPlain.Out;
        // The expected text is built from the unsigned book's info: only the signed line and the
        // file's path may differ.
        expected.replace(expected.find(no), no.size(), "Signed: yes\n");
        expected.replace(expected.find(plain), plain.size(), signedBook);
        EXPECT_EQ(infoSigned.Out, expected);

        const std::string target = tmp.Sub("out" + std::to_string(stubSize));
        // Extraction recreates the packed folder "book" below target, so that subfolder is what is
        // compared with the source tree.
        const Result x = Cli({"extract", signedBook, "-C", target, "-q"});
        ASSERT_EQ(x.Code, 0) << what << ": " << x.Err;
        EXPECT_EQ(Tree(target + Sep() + "book"), Tree(book)) << what;
    }
    EXPECT_TRUE(sawPadding);
    EXPECT_TRUE(sawNone);
}

TEST_F(SignedBook, StoredPasswordStillGuardsASignedBook) {
    const std::string signedBook = tmp.Sub("locked.exe");
    std::string bytes = Pack(0x1001, signedBook, "s3cret");
    petest::Sign(bytes);
    qvtest::WriteFileBytes(signedBook, Data(bytes));
    // The stored-password line comes straight before the signed line, so one substring checks
    // both.
    EXPECT_TRUE(Contains(Cli({"info", signedBook}).Out, "Stored password: yes\nSigned: yes\n"));
    const std::string target = tmp.Sub("x");
    // A wrong password must end the extraction with exit code 1 even though signing changed the
    // file's tail.
    EXPECT_EQ(Cli({"extract", signedBook, "-C", target, "--password-stdin", "-q"}, "wrong\n").Code,
              1);
    const Result ok =
        Cli({"extract", signedBook, "-C", target, "--password-stdin", "-q"}, "s3cret\n");
    ASSERT_EQ(ok.Code, 0) << ok.Err;
    EXPECT_EQ(Tree(target + Sep() + "book"), Tree(book));
}

TEST_F(SignedBook, DamagedSecurityEntryIsNotTrusted) {
    const std::string damaged = tmp.Sub("damaged.exe");
    std::string bytes = Pack(0x1003, damaged);
    petest::Sign(bytes);
    struct Case {
        const char* What;
        size_t At;
        uint32_t Value;
    };
    // Each case damages one field of the signed image: the security entry pointing at another
    // offset, its size one short, or a data directory count of 4, which leaves out the security
    // entry at index 4.
    const Case cases[] = {
        {"table elsewhere", petest::SecurityEntryAt(true), 0x800},
        {"size one short", petest::SecurityEntryAt(true) + 4, 1431},
        {"NumberOfRvaAndSizes 4", petest::RvaCountAt(true), 4},
    };
    for (const Case& c : cases) {
        // Each case starts again from the undamaged signed bytes, so only one fault is present at
        // a time.
        std::string copy = bytes;
        petest::PutLE(copy, c.At, c.Value, 4);
        qvtest::WriteFileBytes(damaged, Data(copy));
        // Both commands must then refuse the file as they refuse any book with bytes after its
        // trailer.
        for (const char* command : {"list", "info"}) {
            const Result r = Cli({command, damaged});
            EXPECT_EQ(r.Code, 1) << c.What << " " << command << "\n" << r.Out;
            EXPECT_TRUE(Contains(r.Err, "neither an archive nor a packaged e-book")) << r.Err;
        }
    }
}

}  // namespace
