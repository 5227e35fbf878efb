// The viewer of a book whose author has pages, not a program (Linux): stored in the book as its
// viewer, it opens the page named at the end of its own file (opener/PageMark.h), which lies
// beside it, with the desktop's opener (the reader's default program for that kind of file),
// and ends. Where there is no desktop, or no program opens that kind of file, it says on the
// terminal which file to open.
#include <cstdio>
#include <string>
#include <vector>

#include "archive/BookText.h"
#include "archive/SafeNames.h"
#include "opener/PageMark.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Owned.h"
#include "platform/Process.h"

namespace {

// An opener that could not open the page ends within this (the desktop's generic opener asks
// several tools first, which takes seconds); one that did ends with status 0 or keeps running
// with the program it started (the generic opener waits for it).
constexpr int kWatchMs = 30000;
// xdg-open's status when it found no way to open the file.
constexpr int kNoMethod = 3;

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

// The page's path beside this program: its stored name turned into a path as extraction turns
// entry names into paths. "" with why when a part of the name has no path form.
std::string PagePath(const std::string& folder, const std::string& stored, std::string& why) {
    std::string path = folder;
    for (const std::string& part : archive::NameComponents(stored)) {
        std::string component;
        if (archive::PathComponentFromStored(part, component, why) !=
            archive::ComponentProblem::None) {
            return "";
        }
        path += platform::kSepStr + component;
    }
    return path;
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
    std::fprintf(stderr, "The book's page could not be opened: %s: %s\n", what.c_str(),
                 why.c_str());
    return 1;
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
    const std::string page = PagePath(platform::ExecutableFolder(), stored, why);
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
    int status = 0;
    bool failed = answer <= 32;
    platform::ResumeNext([&] {
        failed = failed ||
                 (started != 0 && platform::WaitForExit(started, kWatchMs, status) && status != 0);
    });
    if (failed) {
        std::fprintf(stderr,
                     "No program opened the book's page (%s). To read this book, open this file "
                     "with a program of your choice:\n%s\n",
                     answer <= 32          ? "xdg-open, the desktop's opener, was not found"
                     : status == kNoMethod ? "no program opens this kind of file here"
                                           : ("the program for it failed; it ended with status " +
                                              std::to_string(status))
                                                 .c_str(),
                     page.c_str());
        return 1;
    }
    return 0;
}
