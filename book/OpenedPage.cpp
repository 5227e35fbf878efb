/*
 * Answers which page of a book an opener viewer entry opens, and what the reader is told when it
 * does not open it. OpenedPage finds the named viewer among the located entries and reads at most
 * kLongestMark bytes from the end of its data. PageOpenedBy then asks opener::PageNameStart where
 * the page name lies in those bytes, and the name counts only when it matches a file entry of the
 * book. PageOpenedByViewerOf locates the book first. AwaitPageVerdict waits on a started opener
 * and turns its exit status into text through PageNotOpenedReason and PageNotOpenedDetail.
 */
#include "book/OpenedPage.h"

#include <algorithm>
#include <cstdint>
#include <exception>

#include "archive/BookText.h"
#include "archive/SafeNames.h"
#include "opener/PageMark.h"
#include "opener/Verdict.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/Owned.h"
#include "platform/Process.h"
#include "platform/FileSystem.h"

namespace book {

std::string OpenedPage(const std::string& file, const Located& located, const std::string& viewer) {
    const auto it = std::find_if(located.Entries.begin(), located.Entries.end(),
                                 [&](const ListedEntry& e) { return e.Name == viewer; });
    if (viewer.empty() || it == located.Entries.end()) return "";
    // Only the tail of the entry is read. For an entry shorter than kLongestMark, take is the
    // whole entry, so the read starts at DataAt.
    const int64_t take = std::min<int64_t>(it->Size, opener::kLongestMark);
    std::string end(static_cast<size_t>(take), '\0');
    try {
        const platform::OwnedFile in =
            platform::OwnedFile::Open(file, platform::OpenMode::Binary, platform::Access::Read);
        // DataAt + Size - take is where the last take bytes begin: DataAt 100, Size 50, take 20
        // reads positions 130 to 149. A short read counts as unreadable.
        if (platform::GetBytes(in.Num(), it->DataAt + it->Size - take, end.data(), end.size()) !=
            end.size()) {
            return "";
        }
    } catch (const platform::RuntimeError&) {
        return "";
    }
    const std::string page = PageOpenedBy(end);
    if (page.empty()) return "";
    // The name must match one of the book's own file entries, so a mark naming a folder or an
    // absent file gives "".
    for (const ListedEntry& entry : located.Entries) {
        if (!entry.Folder && entry.Name == page) return page;
    }
    return "";
}

std::string PageOpenedBy(const std::string& viewerEnd) {
    unsigned long length = 0;
    const long start =
        opener::PageNameStart(reinterpret_cast<const unsigned char*>(viewerEnd.data()),
                              static_cast<unsigned long>(viewerEnd.size()), length);
    // A negative start means no page mark; otherwise the length bytes from start are the stored
    // name.
    return start < 0 ? std::string() : viewerEnd.substr(static_cast<size_t>(start), length);
}

std::string PagePathBelow(const std::string& folder, const std::string& stored, std::string& why) {
    std::string path = folder;
    // Each part goes through the same conversion extraction uses. The first part with no path form
    // stops the walk, with why as PathComponentFromStored set it.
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

std::string PageNotOpenedReason(int status) {
    if (status == opener::kNoDesktopOpener) return opener::kNoDesktopOpenerText;
    // A status of kDesktopOpenerFailed + 3 gives desktop 3. When 3 is within
    // kLastDesktopOpenerStatus, that yields kProgramFailedText followed by "3.".
    const int desktop = status - opener::kDesktopOpenerFailed;
    if (desktop == opener::kNoProgramStatus) return opener::kNoProgramText;
    if (desktop >= 1 && desktop <= opener::kLastDesktopOpenerStatus) {
        return opener::kProgramFailedText + std::to_string(desktop) + ".";
    }
    // Any other status, kOpened among them, gives "".
    return "";
}

std::string PageNotOpenedDetail(const std::string& reason, const std::string& pagePath) {
    return reason + "\n" + opener::kWhatToDoText + "\n" + pagePath;
}

std::string PageOpenedByViewerOf(const std::string& book, const std::string& viewer) {
    try {
        // Any std::exception from locating the book, a Refusal included, is reported as no page.
        return OpenedPage(book, Locate(book), viewer);
    } catch (const std::exception&) {
        return "";
    }
}

PageVerdict AwaitPageVerdict(int processId, const std::string& pagePath) {
    constexpr int kMarginMs = 5000;
    int status = opener::kOpened;
    bool ended = false;
    // The wait runs under ResumeNext, so a failing wait leaves ended false and the verdict at
    // Opened.
    platform::ResumeNext(
        [&] { ended = platform::WaitForExit(processId, opener::kVerdictMs + kMarginMs, status); });
    PageVerdict verdict;
    // An opener still running after kVerdictMs plus the 5-second margin counts as opened.
    if (!ended || status == opener::kOpened) return verdict;
    verdict.Opened = false;
    const std::string reason = PageNotOpenedReason(status);
    // An empty reason means the opener told the reader itself, so Detail stays empty.
    if (!reason.empty()) verdict.Detail = PageNotOpenedDetail(reason, pagePath);
    return verdict;
}

}  // namespace book
