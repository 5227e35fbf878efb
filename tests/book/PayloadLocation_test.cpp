// Payload location on synthetic packaged books: image, stored password, 0 byte, archive, trailer.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "support/BookFixture.h"
#include "support/PeFixture.h"
#include "support/TempDir.h"
#include "book/PayloadLocation.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Folder.h"

namespace {

std::string Trailer(int32_t p) {
    const uint32_t v = static_cast<uint32_t>(p);
    std::string t(4, '\0');
    for (int i = 0; i < 4; ++i) t[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return t;
}

// A launcher image of 300 bytes without zero bytes, except a "xyz" 0 at positions 101..104.
std::string Image() {
    std::string image(300, 'M');
    image.replace(100, 4, std::string("xyz\0", 4));
    return image;
}

// The bytes of an archive header as far as the payload location cares: anything after the 0.
const std::string kArchive = std::string("ARCHIVE\0\x01\x02", 10) + std::string(64, 'A');

class PayloadLocationTest : public ::testing::Test {
  protected:
    void SetUp() override { root_ = tmp_.Path() + platform::kSep; }
    std::string Book(const std::string& name, const std::string& bytes) {
        const std::string path = root_ + name;
        std::ofstream out(path, std::ios::binary);
        out << bytes;
        return path;
    }
    // Runs the location and checks that it left no file open.
    book::PayloadInfo Locate(const std::string& path, const platform::FileIdentity& program = {}) {
        const int16_t freeBefore = platform::FreeFile();
        const book::PayloadInfo info = book::LocatePayload(path, program);
        EXPECT_EQ(platform::FreeFile(), freeBefore) << "a file number was left open";
        EXPECT_FALSE(platform::IsOpen(freeBefore));
        return info;
    }
    qvtest::TempDir tmp_;
    std::string root_;
};

TEST_F(PayloadLocationTest, StoredPasswordAndArchivePosition) {
    const std::string image = Image();
    const int32_t p = static_cast<int32_t>(image.size()) + 1;  // 301
    const struct {
        std::string password;
    } cases[] = {
        {""},
        {"secret"},
        {"caf\xE9 \xFF!"},
        {std::string(200, 'k')},
    };
    for (const auto& c : cases) {
        const std::string path =
            Book("book.exe", image + c.password + '\0' + kArchive + Trailer(p));
        const auto info = Locate(path);
        EXPECT_TRUE(info.Opened);
        EXPECT_EQ(info.StoredPassword, c.password);
        EXPECT_EQ(info.Offset, p + static_cast<int32_t>(c.password.size()) + 1);
    }
}

// The book read must be the running program's own file: another file at its name (a book
// copied beside it, a file put in its place) is not read at all; when the system cannot say
// which file runs, the book is read.
TEST_F(PayloadLocationTest, OnlyTheProgramsOwnFileIsRead) {
    const std::string path = Book("Book.com", booktest::MakeBook("pw", {{"a", "b"}}));
    const std::string other = Book("Book.exe", booktest::MakeBook("xx", {{"a", "b"}}));
    const struct {
        const char* name;
        platform::FileIdentity program;
        book::PayloadProblem problem;
        std::string password;
    } cases[] = {
        {"its own file", platform::IdentityOfPath(path), book::PayloadProblem::None, "pw"},
        {"not known", platform::FileIdentity{}, book::PayloadProblem::None, "pw"},
        {"the file beside it", platform::IdentityOfPath(other), book::PayloadProblem::NotTheProgram,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto info = Locate(path, c.program);
        EXPECT_TRUE(info.Opened);
        EXPECT_EQ(info.Problem, c.problem);
        EXPECT_EQ(info.StoredPassword, c.password);
        EXPECT_EQ(info.OpenError.empty(), c.problem == book::PayloadProblem::None);
    }
}

TEST_F(PayloadLocationTest, TrailerWithoutAPayload) {
    const std::string image = Image();
    const std::string body = image + "pw" + '\0' + kArchive;
    const int32_t length = static_cast<int32_t>(body.size()) + 4;
    const struct {
        int32_t trailer;
        std::string password;
        int32_t offset;
    } cases[] = {
        {0, "", 0},
        {-5, "", -5},
        {INT32_MIN, "", INT32_MIN},
        {length + 1, "", length + 1},  // just past the end
        {length + 1000, "", length + 1000},
        {length - 3, "", length - 3},  // the trailer itself: its own bytes are no password
        {101, "xyz", 105},             // into the image: the bytes up to the next 0 count
    };
    for (const auto& c : cases) {
        const auto info = Locate(Book("odd.exe", body + Trailer(c.trailer)));
        EXPECT_TRUE(info.Opened);
        EXPECT_EQ(info.StoredPassword, c.password) << c.trailer;
        EXPECT_EQ(info.Offset, c.offset) << c.trailer;
    }
}

TEST_F(PayloadLocationTest, ShortEmptyAndMissingFiles) {
    for (const std::string& bytes : {std::string(), std::string("\x01\x02\x03", 3)}) {
        const auto info = Locate(Book("short.exe", bytes));
        EXPECT_TRUE(info.Opened);
        EXPECT_EQ(info.Offset, 0) << bytes.size() << " bytes";
        EXPECT_EQ(info.StoredPassword, "");
    }
    const auto missing = Locate(root_ + "absent.exe");
    EXPECT_FALSE(missing.Opened);
    EXPECT_EQ(missing.Offset, 0);
    EXPECT_EQ(missing.StoredPassword, "");
}

// A book whose launcher image is a PE image, signed after packing: the signer pads the file with
// zeros to a multiple of 8 and appends its certificate table. The payload is found as in the
// unsigned book, whatever the padding and whatever zero bytes the trailer itself holds.
TEST_F(PayloadLocationTest, SignedBookFindsTheTrailerBeforeTheTable) {
    const std::vector<booktest::Entry> entries = {{"reader\\Folivue.exe", std::string(300, 'v')},
                                                  {"a.txt", "text"}};
    // Image sizes give every padding from 0 to 7 and trailers 00 02 00 00 and 00 00 01 00.
    const size_t sizes[] = {0x400, 0x401, 0x402, 0x403, 0x404, 0x405, 0x406, 0x407, 0x1FF, 0xFFFF};
    for (const bool plus : {true, false}) {
        for (const size_t size : sizes) {
            for (const std::string password : {"", "pw"}) {
                std::string book = booktest::MakeBook(password, entries, size);
                book.replace(0, size, petest::MakeImage(size, plus));
                const size_t unsignedSize = book.size();
                const size_t table = petest::Sign(book, plus);
                const std::string path = Book("signed.exe", book);
                const auto info = Locate(path);
                const std::string what = std::to_string(size) + " " + password + " padding " +
                                         std::to_string(table - unsignedSize);
                EXPECT_EQ(info.StoredPassword, password) << what;
                EXPECT_EQ(info.Offset, static_cast<int32_t>(size + password.size() + 2)) << what;

                const int16_t num = platform::FreeFile();
                platform::OpenFile(num, path, platform::OpenMode::Binary, platform::Access::Read);
                const book::PayloadTrailer t = book::FindPayloadTrailer(num);
                platform::Close(num);
                EXPECT_TRUE(t.Signed) << what;
                EXPECT_EQ(t.Pos, static_cast<int64_t>(unsignedSize) - 3) << what;
                EXPECT_EQ(t.Value, static_cast<int32_t>(size) + 1) << what;
            }
        }
    }
}

TEST_F(PayloadLocationTest, SignedBooksThatCannotUseTheTable) {
    // An empty archive: its header ends at the trailer.
    std::string empty = booktest::MakeBook("", {}, 0x402);
    empty.replace(0, 0x402, petest::MakeImage(0x402));
    ASSERT_NE(empty.size() % 8, 0u);
    petest::Sign(empty);
    const auto e = Locate(Book("empty.exe", empty));
    EXPECT_EQ(e.Offset, 0x402 + 2);

    // The security entry points elsewhere: the last 4 bytes are the trailer, as in any file.
    std::string elsewhere = booktest::MakeBook("pw", {{"a.txt", "text"}}, 0x400);
    elsewhere.replace(0, 0x400, petest::MakeImage(0x400));
    petest::Sign(elsewhere);
    petest::PutLE(elsewhere, petest::SecurityEntryAt(true), 0x300, 4);
    const auto d = Locate(Book("damaged.exe", elsewhere));
    EXPECT_EQ(d.Offset, 0x5A5A5A5A);  // the table's filler, past the end
    EXPECT_EQ(d.StoredPassword, "");

    // A signed executable with no payload, ending in zeros: no candidate is a payload, so the
    // trailer is the 4 bytes right before the table.
    std::string bare = petest::MakeImage(0x400);
    bare += std::string("\x01\x02\x03\x04", 4) + std::string(3, '\0');
    petest::Sign(bare);  // one zero of padding
    const auto b = Locate(Book("bare.exe", bare));
    EXPECT_EQ(b.Offset, 0);
    EXPECT_EQ(b.StoredPassword, "");
}

}  // namespace

// A stored password counts only with an archive after it that ends at the trailer: the last four
// bytes of a cut book may point at its password, at its first byte or anywhere inside, and what
// they point at is then no book's password.
TEST_F(PayloadLocationTest, PasswordWithoutAnArchiveEndingAtTheTrailerIsNoPayload) {
    const std::string whole =
        booktest::MakeBook("pw", {{"reader\\Folivue.exe", std::string(3000, 'v')}, {"a", "b"}});
    const int32_t p = 513;  // after the 512 bytes of image; "pw", its 0 at 515, the header at 516
    EXPECT_EQ(Locate(Book("whole.exe", whole)).Problem, book::PayloadProblem::None);
    const struct {
        size_t keep;
        int32_t trailer;
    } cases[] = {
        {520, p}, {600, p},  {2000, p},   {whole.size() - 10, p},
        {600, 1}, {2000, 1}, {2000, 520}, {whole.size() - 4, 600},
    };
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.keep) + " " + std::to_string(c.trailer);
        const auto info = Locate(Book("cut.exe", whole.substr(0, c.keep) + Trailer(c.trailer)));
        EXPECT_EQ(info.Problem, book::PayloadProblem::NoArchive) << what;
    }
    // The archive right, one byte more before the trailer: not as the packer writes a book.
    std::string longer = whole;
    longer.insert(longer.size() - 4, "x");
    EXPECT_EQ(Locate(Book("longer.exe", longer)).Problem, book::PayloadProblem::NoArchive);
}
