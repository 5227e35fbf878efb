// The opener stored as a book's viewer, and the page it opens.
#include "packing/Opener.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/ArchiveFormat.h"
#include "archive/BookText.h"
#include "archive/SafeNames.h"
#include "opener/PageMark.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/Owned.h"
#include "platform/Text.h"

namespace packing {

// The opener keeps the page name in a buffer of kLongestPage bytes, so this pins it to the
// archive's name field width and any entry name fits.
static_assert(opener::kLongestPage == archive::kFileNameWidth,
              "an opener takes the name of any entry a book holds");

namespace {

// A stored name as people read it on this system.
std::string Shown(const std::string& name) {
    // A folder's stored name ends in kNameSep; dropping it makes "mybook\pics\" show as the plain
    // path of the folder.
    std::string shown = archive::ShownStoredText(name);
    if (!shown.empty() && shown.back() == archive::kNameSep) shown.pop_back();
    return archive::ToPlatformPath(shown);
}

// The name below the top folder ("mybook\pics\a.png" -> "pics\a.png"); "" for a top entry.
std::string BelowTop(const std::string& name) {
    // A top entry has no separator ("a.png"), or only a trailing one ("mybook\"); both give "".
    const size_t cut = name.find(archive::kNameSep);
    return cut == std::string::npos || cut + 1 == name.size() ? std::string()
                                                              : name.substr(cut + 1);
}

// The file entry nearest to want (a key), by the whole name or the name below its top folder.
const Entry* Nearest(const Plan& plan, const std::string& want) {
    // Folders and in-memory entries are skipped, so this is nullptr when the book has no file on
    // disk. Each distance is the smaller of the whole key's and the below-top key's, and the
    // strict < keeps the earliest entry on ties.
    const Entry* best = nullptr;
    size_t bestDistance = 0;
    for (const Entry& entry : plan.Entries) {
        if (entry.Folder || entry.InMemory) continue;
        const std::string key = CollisionKey(entry.Name);
        size_t d = platform::EditDistance(key, want);
        const std::string below = BelowTop(key);
        if (!below.empty()) d = std::min(d, platform::EditDistance(below, want));
        if (!best || d < bestDistance) {
            best = &entry;
            bestDistance = d;
        }
    }
    return best;
}

// Only the last component counts, upper-cased: "Docs\Index.Html" and "x.pdf" are pages,
// "about.html" is not.
bool IsPageName(const std::string& name) {
    std::string last = archive::LastNameComponent(name);
    last = platform::UpperAnsi(last);
    auto endsWith = [&](const std::string& end) {
        return last.size() >= end.size() &&
               last.compare(last.size() - end.size(), end.size(), end) == 0;
    };
    return last == "INDEX.HTML" || last == "INDEX.HTM" || endsWith(".PDF") || endsWith(".EPUB");
}

}  // namespace

// The typed name is put in the book's code page with every "/" and platform separator turned into
// kNameSep and trailing ones cut, so "mybook/index.html/" becomes "mybook\index.html". A name that
// empties (such as "/") gives a problem. found is set only when the Problem returned is empty.
Problem FindPage(const Plan& plan, const std::string& page, size_t& found) {
    std::string name;
    if (!archive::BookFormOfTyped(page, name)) {
        return Problem{page, "has characters outside the code page a book stores names in"};
    }
    std::replace(name.begin(), name.end(), '/', archive::kNameSep);
    std::replace(name.begin(), name.end(), platform::kSep, archive::kNameSep);
    while (!name.empty() && name.back() == archive::kNameSep) name.pop_back();
    const std::string key = CollisionKey(name);
    if (key.empty()) return Problem{page, "names no page; name a file of the book"};

    // The name as stored: exactly, else without regard to case (names are unique that way).
    std::vector<size_t> matches;
    // An exact match, file or folder form, ends the search and replaces any case-only matches
    // found before it. Otherwise every entry with the same CollisionKey is kept.
    for (size_t i = 0; i < plan.Entries.size(); ++i) {
        if (plan.Entries[i].Name == name || plan.Entries[i].Name == name + archive::kNameSep) {
            matches = {i};
            break;
        }
        if (CollisionKey(plan.Entries[i].Name) == key) matches.push_back(i);
    }
    // Else below a top folder of the book.
    if (matches.empty()) {
        // Only when nothing matched: "pics/a.png" finds "mybook\pics\a.png", and may find one
        // under each of several top folders.
        for (size_t i = 0; i < plan.Entries.size(); ++i) {
            if (CollisionKey(BelowTop(plan.Entries[i].Name)) == key) matches.push_back(i);
        }
    }
    // The names are joined as "a", "a and b" or "a, b and c", and the reader is asked to name the
    // folder.
    if (matches.size() > 1) {
        std::string names;
        for (size_t k = 0; k < matches.size(); ++k) {
            names += (k == 0                    ? ""
                      : k + 1 == matches.size() ? " and "
                                                : ", ") +
                     Shown(plan.Entries[matches[k]].Name);
        }
        return Problem{page, "is in more than one folder of the book (" + names +
                                 "); name the one to open with its folder"};
    }
    if (matches.empty()) {
        const Entry* nearest = Nearest(plan, key);
        return Problem{page, std::string("is not an entry of the book") +
                                 (nearest ? "; the nearest is " + Shown(nearest->Name) : "")};
    }
    const Entry& entry = plan.Entries[matches.front()];
    // The suggestion is the first file whose name starts with the folder's; a later page-like file
    // replaces it once, so an index.html inside wins over an earlier plain file.
    if (entry.Folder) {
        const Entry* inside = nullptr;
        for (const Entry& e : plan.Entries) {
            if (!e.Folder && e.Name.compare(0, entry.Name.size(), entry.Name) == 0 &&
                (!inside || (IsPageName(e.Name) && !IsPageName(inside->Name)))) {
                inside = &e;
            }
        }
        return Problem{page, std::string("is a folder; name a file in it") +
                                 (inside ? ", such as " + Shown(inside->Name) : "")};
    }
    found = matches.front();
    return Problem{};
}

// The whole image is read, then the trailer PageNameStart expects is appended: name, its length as
// 4 bytes low first (a 10-byte name gives 0A 00 00 00), then kMarker. A short read or an open
// failure becomes a WriteError on the opener's path.
std::string OpenerBytes(const std::string& opener, const std::string& pageName) {
    std::string bytes;
    try {
        const platform::OwnedFile image =
            platform::OwnedFile::Open(opener, platform::OpenMode::Binary, platform::Access::Read);
        const int64_t length = platform::LengthOf(image.Num());
        bytes.resize(static_cast<size_t>(length));
        if (platform::GetBytes(image.Num(), 1, bytes.data(), bytes.size()) != bytes.size()) {
            throw WriteError(opener, "changed while it was being read");
        }
    } catch (const platform::RuntimeError& e) {
        throw WriteError(opener, std::string("the opener cannot be read: ") + e.what());
    }
    const uint32_t size = static_cast<uint32_t>(pageName.size());
    bytes += pageName;
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((size >> shift) & 0xFF);
    bytes.append(reinterpret_cast<const char*>(opener::kMarker), opener::kMarkerSize);
    return bytes;
}

// Every refusal, whether an own viewer, an unfound page or a clash with kOpenerEntryName, returns
// before the plan is touched. On success the viewer goes first in Entries, and StoredBytes grows
// by one table entry plus the opener's bytes.
Problem AddOpener(Plan& plan, const std::string& opener, const std::string& page) {
    if (const Entry* own = ViewerEntry(plan)) {
        return Problem{own->Source,
                       "is a viewer of the book's own; a book that opens a page with the "
                       "reader's default program carries ours instead: leave one of the two out"};
    }
    size_t index = 0;
    const Problem problem = FindPage(plan, page, index);
    if (!problem.Reason.empty()) return problem;
    const std::string key = CollisionKey(kOpenerEntryName);
    for (const Entry& entry : plan.Entries) {
        if (CollisionKey(entry.Name) == key) {
            return Problem{entry.Source, std::string("has the name the viewer that opens the page "
                                                     "is stored under (") +
                                             kOpenerEntryName + ")"};
        }
    }
    Entry viewer;
    viewer.Name = kOpenerEntryName;
    viewer.Source = opener;
    try {
        viewer.Data = OpenerBytes(opener, plan.Entries[index].Name);
    } catch (const WriteError& e) {
        return Problem{e.Path, e.what()};
    }
    viewer.InMemory = true;
    viewer.Size = static_cast<int64_t>(viewer.Data.size());
    plan.StoredBytes += static_cast<int64_t>(archive::kEntrySize) + viewer.Size;
    plan.Entries.push_front(std::move(viewer));
    return Problem{};
}

// Pages at most three name components deep are offered, so "book\docs\index.html" is and
// "book\a\b\c.pdf" is not, kept in the plan's order.
std::vector<std::string> PageCandidates(const Plan& plan) {
    std::vector<std::string> pages;
    for (const Entry& entry : plan.Entries) {
        if (!entry.Folder && archive::NameComponents(entry.Name).size() <= 3 &&
            IsPageName(entry.Name)) {
            pages.push_back(entry.Name);
        }
    }
    return pages;
}

// An index.html anywhere in the list is preferred to any index.htm, then the first candidate; -1
// for an empty list.
int FirstPageChoice(const std::vector<std::string>& candidates) {
    for (const char* want : {"INDEX.HTML", "INDEX.HTM"}) {
        for (size_t i = 0; i < candidates.size(); ++i) {
            if (platform::UpperAnsi(archive::LastNameComponent(candidates[i])) == want) {
                return static_cast<int>(i);
            }
        }
    }
    return candidates.empty() ? -1 : 0;
}

}  // namespace packing
