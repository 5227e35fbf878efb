// The viewer of a book whose author has pages, not a program (Linux): stored in the book as its
// viewer, it opens the page named at the end of its own file (opener/PageMark.h), which lies
// beside it, with the desktop's opener (the reader's default program for that kind of file),
// and ends. Where there is no desktop, or no program opens that kind of file, it says on the
// terminal which file to open; its exit status is its verdict (opener/Verdict.h), which the
// launcher that started it shows in a window.
#include <cstdio>
#include <string>
#include <vector>

#include "archive/BookText.h"
#include "book/OpenedPage.h"
#include "opener/PageMark.h"
#include "opener/Verdict.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Owned.h"
#include "platform/Process.h"

namespace {

// The stored name of the page this program opens, from the end of its own file; "" when there
// is none.
std::string PageOfSelf(const std::string& self) {
    const platform::OwnedFile file =
        platform::OwnedFile::Open(self, platform::OpenMode::Binary, platform::Access::Read);
    const int64_t length = platform::LengthOf(file.Num());
    const unsigned long take = length < static_cast<int64_t>(opener::kLongestMark)
                                   ? static_cast<unsigned long>(length)
                                   : opener::kLongestMark;
    std::vector<unsigned char> tail(take);
    if (platform::GetBytes(file.Num(), length - static_cast<int64_t>(take) + 1, tail.data(),
                           take) != take) {
        return "";
    }
    unsigned long size = 0;
    const long start = opener::PageNameStart(tail.data(), take, size);
    if (start < 0) return "";
    return std::string(reinterpret_cast<const char*>(tail.data()) + start, size);
}

// A page named .html or .htm (any case) is an HTML page whatever its first line: an XHTML page
// that begins with "<?xml" would be taken for XML by the desktop's look at its content, and
// opened by the reader's XML program instead of the browser.
bool IsHtmlPage(const std::string& page) {
    const size_t dot = page.rfind('.');
    if (dot == std::string::npos || page.find('/', dot) != std::string::npos) return false;
    std::string ext = page.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == "html" || ext == "htm";
}

int Refuse(const std::string& what, const std::string& why) {
    std::fprintf(stderr, "%s %s: %s\n", opener::kNotOpenedText, what.c_str(), why.c_str());
    return opener::kToldReader;
}

}  // namespace

int main() {
    std::string self, stored;
    try {
        self = platform::ExecutablePath();
        stored = PageOfSelf(self);
    } catch (const platform::RuntimeError& e) {
        return Refuse(self.empty() ? "this program" : self, e.what());
    }
    if (stored.empty()) return Refuse(self, "no page to open is recorded in this program");
    std::string why;
    const std::string page = book::PagePathBelow(platform::ExecutableFolder(), stored, why);
    if (page.empty()) return Refuse(archive::ShownStoredText(stored), why);
    uint32_t attributes = 0;
    if (!platform::ResumeNext([&] { attributes = platform::GetAttributes(page); }) ||
        (attributes & platform::attr::kDirectory)) {
        return Refuse(page, "there is no such file beside the book's viewer");
    }

    if (platform::Environ("DISPLAY").empty() && platform::Environ("WAYLAND_DISPLAY").empty()) {
        std::printf(
            "To read this book, open this file with a program of your choice (there is "
            "no desktop here to open it with):\n%s\n",
            page.c_str());
        return 0;
    }
    int started = 0;
    const int answer = IsHtmlPage(page)
                           ? platform::ShellOpenAs(page, "text/html", &started)
                           : platform::ShellExecuteOpen(
                                 page, "", "", platform::WindowStyle::NormalFocus, &started);
    // The verdict, as the exit status: the launcher that started this program shows the reason
    // in a window; the terminal has it too.
    int verdict = opener::kOpened;
    if (answer <= 32) {
        verdict = opener::kNoDesktopOpener;
    } else {
        int status = 0;
        platform::ResumeNext([&] {
            if (started != 0 && platform::WaitForExit(started, opener::kVerdictMs, status) &&
                status != 0) {
                verdict = opener::kDesktopOpenerFailed +
                          (status > 0 && status <= opener::kLastDesktopOpenerStatus
                               ? status
                               : opener::kLastDesktopOpenerStatus);
            }
        });
    }
    if (verdict != opener::kOpened) {
        std::fprintf(stderr, "%s %s\n", opener::kNotOpenedText,
                     book::PageNotOpenedDetail(book::PageNotOpenedReason(verdict), page).c_str());
    }
    return verdict;
}
