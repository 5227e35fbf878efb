// Entry-name rules: pure logic on archive names ("\" separated), the Windows rules on every
// platform.
#include "archive/SafeNames.h"

#include <algorithm>

#include "archive/ArchiveFormat.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

namespace archive {

namespace {

std::vector<std::string> SplitAll(const std::string& Name) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t sep = Name.find(kNameSep, start);
        if (sep == std::string::npos) {
            parts.push_back(Name.substr(start));
            return parts;
        }
        parts.push_back(Name.substr(start, sep - start));
        start = sep + 1;
    }
}

bool OnlyDotsAndSpaces(const std::string& Component) {
    return Component.find_first_not_of(". ") == std::string::npos;
}

}  // namespace

bool IsReservedDeviceName(const std::string& Component) {
    // Windows ignores what follows the first dot and trailing spaces when it matches devices.
    size_t end = std::min(Component.find('.'), Component.size());
    while (end > 0 && Component[end - 1] == ' ') --end;
    // Every device name has three or four characters: nothing else needs upper-casing.
    if (end != 3 && end != 4) return false;
    const std::string base = platform::UpperAnsi(Component.substr(0, end));
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
    if (base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0)) {
        const unsigned char d = static_cast<unsigned char>(base[3]);
        // 0-9 (Windows documents COM0 and LPT0 as reserved too), and the superscript digits
        // 1, 2, 3 of Windows-1252, which Windows also maps to devices.
        return (d >= '0' && d <= '9') || d == 0xB9 || d == 0xB2 || d == 0xB3;
    }
    return false;
}

std::string UnsafeNameReason(const std::string& Name) {
    if (Name.empty()) return "name is empty";
    if (Name[0] == kNameSep) return "name starts with \"\\\" (an absolute path)";
    for (unsigned char c : Name) {
        if (c < 0x20) return "name has a control character";
        if (c == ':' || c == '/') return "name has a character that Windows file names cannot hold";
    }
    // Part by part, without splitting the name into copies first (this runs for every entry of
    // a book, when it is packed and when it is opened).
    std::string part;
    for (size_t start = 0;;) {
        const size_t sep = Name.find(kNameSep, start);
        const bool last = sep == std::string::npos;
        part.assign(Name, start, last ? std::string::npos : sep - start);
        if (part.empty()) {
            if (last && start > 0) break;  // "book\" : a folder entry
            return "name has an empty part";
        }
        if (OnlyDotsAndSpaces(part)) {
            return "name has a part made only of dots and spaces (\".\", \"..\")";
        }
        if (IsReservedDeviceName(part)) return "name is a Windows device name";
        if (last) break;
        start = sep + 1;
    }
    return "";
}

bool IsSafeEntryName(const std::string& Name) {
    return UnsafeNameReason(Name).empty();
}

std::string StoredNameProblem(const std::string& Name) {
    if (Name.size() > kFileNameWidth) {
        return "name is " + std::to_string(Name.size()) +
               " characters long; an archive keeps at most " + std::to_string(kFileNameWidth);
    }
    if (!Name.empty() && Name.back() == ' ') {
        return "name ends in a space, which an archive does not keep";
    }
    return UnsafeNameReason(Name);
}

bool IsViewerEntryName(const std::string& Name) {
    const std::string suffix = kViewerSuffix;
    return Name.size() >= suffix.size() &&
           Name.compare(Name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string LastNameComponent(const std::string& Name) {
    if (Name.empty()) return Name;
    const bool folder = Name.back() == kNameSep;
    const std::string body = folder ? Name.substr(0, Name.size() - 1) : Name;
    const size_t sep = body.rfind(kNameSep);
    const std::string last = sep == std::string::npos ? body : body.substr(sep + 1);
    return folder ? last + kNameSep : last;
}

std::vector<std::string> NameComponents(const std::string& Name) {
    std::vector<std::string> parts;
    for (std::string& part : SplitAll(Name)) {
        if (!part.empty()) parts.push_back(std::move(part));
    }
    return parts;
}

std::string ToPlatformPath(const std::string& Name) {
    std::string path = Name;
    for (char& c : path) {
        if (c == kNameSep) c = platform::kSep;
    }
    return path;
}

}  // namespace archive
