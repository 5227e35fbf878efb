// The page mark an opener carries: read back from the end of a viewer's bytes, refused when it is
// cut or lies about its length, and checked to stay below the opener's folder.
#include <gtest/gtest.h>

#include <string>

#include "opener/PageMark.h"
#include "book/OpenedPage.h"
#include "packing/Opener.h"
#include "support/TempDir.h"

namespace {

std::string Marked(const std::string& image, const std::string& page) {
    qvtest::TempDir tmp;
    const std::string path = tmp.Sub("opener");
    qvtest::WriteFileText(path, image);
    return packing::OpenerBytes(path, page);
}

TEST(PageMark, ThePageIsReadFromTheEndOrNotAtAll) {
    const std::string page = "mybook\\chapters\\one.html";
    const std::string viewer = Marked(std::string(500, 'x'), page);
    EXPECT_EQ(viewer.substr(0, 500), std::string(500, 'x'));
    EXPECT_EQ(book::PageOpenedBy(viewer), page);
    // Only the end is needed; a file that is not an opener's, or a mark that is cut or whose
    // length does not fit, names no page.
    EXPECT_EQ(book::PageOpenedBy(viewer.substr(viewer.size() - opener::kLongestMark)), page);
    std::string longer = viewer;
    longer[longer.size() - opener::kTrailerSize + 1] = 1;  // past the longest name
    std::string zero = viewer;
    zero[zero.size() - opener::kTrailerSize] = 0;
    for (const std::string& bytes :
         {std::string(600, 'x'), viewer.substr(0, viewer.size() - 1), longer, zero,
          viewer.substr(viewer.size() - opener::kTrailerSize - 3)}) {
        EXPECT_EQ(book::PageOpenedBy(bytes), "");
    }
}

TEST(PageMark, ANameStaysBelowTheOpenersFolder) {
    const struct {
        std::string name;
        bool below;
    } cases[] = {{"index.html", true},
                 {"book\\index.html", true},
                 {"a\\...\\b.html", true},
                 {"..\\x.html", false},
                 {"a\\.\\b.html", false},
                 {"\\x.html", false},
                 {"C:\\x.html", false},
                 {"a/b.html", false},
                 {"a\\\\b.html", false},
                 {"a\\", false},
                 {"", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(opener::StaysBelow(reinterpret_cast<const unsigned char*>(c.name.data()),
                                     static_cast<unsigned long>(c.name.size())),
                  c.below)
            << c.name;
    }
}

TEST(PageMark, PagesOfferedAreThoseNearTheTopFirstIndexHtmlChosen) {
    packing::Plan plan;
    for (const char* name : {"Book\\", "Book\\a.txt", "Book\\Index.HTM", "Book\\b.pdf",
                             "Book\\sub\\index.html", "Book\\sub\\deep\\c.epub", "Book\\d.EPUB"}) {
        packing::Entry entry;
        entry.Name = name;
        entry.Folder = entry.Name.back() == '\\';
        plan.Entries.push_back(entry);
    }
    const std::vector<std::string> pages = packing::PageCandidates(plan);
    EXPECT_EQ(pages, (std::vector<std::string>{"Book\\Index.HTM", "Book\\b.pdf",
                                               "Book\\sub\\index.html", "Book\\d.EPUB"}));
    EXPECT_EQ(packing::FirstPageChoice(pages), 2);
    EXPECT_EQ(packing::FirstPageChoice({"Book\\b.pdf", "Book\\index.htm"}), 1);
    EXPECT_EQ(packing::FirstPageChoice({"Book\\b.pdf"}), 0);
    EXPECT_EQ(packing::FirstPageChoice({}), -1);
}

}  // namespace
