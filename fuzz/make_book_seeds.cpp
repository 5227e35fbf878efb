// Writes the starting inputs of the book fuzzers, made with the test fixtures
// (tests/support/BookFixture.h, PeFixture.h): <corpus>/payload/*.bin for payload_fuzz and
// <corpus>/pe/*.bin for pe_fuzz. Each input is a whole file. Built in the fuzz build:
//   build/fuzz/make_book_seeds fuzz/corpus
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/BookFixture.h"
#include "support/PeFixture.h"

namespace {

namespace fs = std::filesystem;

void PutTrailer(std::string& book, int32_t value) {
    petest::PutLE(book, book.size() - 4, static_cast<uint32_t>(value), 4);
}

// A book whose launcher image is a PE image of imageSize bytes (PE32+ when plus).
std::string PeBook(const std::string& password, const std::vector<booktest::Entry>& entries,
                   size_t imageSize, bool plus) {
    std::string book = booktest::MakeBook(password, entries, imageSize);
    book.replace(0, imageSize, petest::MakeImage(imageSize, plus));
    return book;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_book_seeds CORPUS_FOLDER\n");
        return 2;
    }
    const fs::path corpus = fs::u8path(argv[1]);
    fs::create_directories(corpus / "payload");
    fs::create_directories(corpus / "pe");
    auto seed = [&](const char* target, const std::string& name, const std::string& bytes) {
        booktest::WriteFile(corpus / target / (name + ".bin"), bytes);
    };
    const std::vector<booktest::Entry> entries = {{"book\\", ""},
                                                  {"book\\a.txt", "chapter one"},
                                                  {"book\\pics\\", ""},
                                                  {"notes.txt", "notes"}};

    // Payload location: unsigned books, damaged trailers, plain archives, signed books.
    const std::string plain = booktest::MakeBook("", entries);
    seed("payload", "book-no-password", plain);
    seed("payload", "book-password", booktest::MakeBook("secret", entries));
    seed("payload", "book-long-password", booktest::MakeBook(std::string(300, 'k'), entries));
    seed("payload", "book-empty-archive", booktest::MakeBook("pw", {}));
    std::string pastEnd = plain;
    PutTrailer(pastEnd, static_cast<int32_t>(pastEnd.size()) + 10);
    seed("payload", "trailer-past-end", pastEnd);
    std::string below = plain;
    PutTrailer(below, -1);
    seed("payload", "trailer-below-one", below);
    std::string self = plain;
    PutTrailer(self, static_cast<int32_t>(self.size()) - 3);
    seed("payload", "trailer-at-itself", self);
    seed("payload", "truncated", plain.substr(0, plain.size() / 2));
    seed("payload", "too-short", std::string("\x01\x02\x03", 3));
    // The archive alone: the book without its image, stored password's 0 and trailer.
    const std::string bare = booktest::MakeBook("", entries, 0);
    seed("payload", "plain-archive", bare.substr(1, bare.size() - 5));
    for (const bool plus : {true, false}) {
        const std::string kind = plus ? "pe32plus" : "pe32";
        // 0x403: the signer pads with zeros; 0x400: the trailer ends in zero bytes too.
        for (const size_t size : {size_t{0x403}, size_t{0x400}}) {
            std::string book = PeBook("pw", entries, size, plus);
            petest::Sign(book, plus, 64);
            seed("payload", "signed-" + kind + "-" + std::to_string(size), book);
        }
    }
    std::string unaligned = PeBook("", entries, 0x401, true);
    petest::Sign(unaligned, true, 64, false);
    seed("payload", "signed-unaligned", unaligned);

    // The PE reader: unsigned and signed images, padding, a table that does not end the file.
    for (const bool plus : {true, false}) {
        const std::string kind = plus ? "pe32plus" : "pe32";
        seed("pe", kind + "-unsigned", petest::MakeImage(0x200, plus));
        std::string image = petest::MakeImage(0x203, plus);
        petest::Sign(image, plus, 48);
        seed("pe", kind + "-signed-padded", image);
    }
    std::string zeros = petest::MakeImage(0x200);
    zeros += std::string("\x01\x02", 2) + std::string(5, '\0');
    petest::Sign(zeros, true, 48);
    seed("pe", "signed-ending-in-zeros", zeros);
    std::string noAlign = petest::MakeImage(0x205);
    petest::Sign(noAlign, true, 48, false);
    seed("pe", "signed-unaligned", noAlign);
    std::string elsewhere = petest::MakeImage(0x200);
    petest::Sign(elsewhere, true, 48);
    elsewhere += "trailing";
    seed("pe", "table-not-at-end", elsewhere);
    std::string peBook = PeBook("pw", {{"a.txt", "text"}}, 0x200, true);
    petest::Sign(peBook, true, 48);
    seed("pe", "signed-book", peBook);
    return 0;
}
