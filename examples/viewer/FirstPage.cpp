/*
 * Helpers for the example viewer: its own folder, reading a whole file, finding the first page
 * (book/index.html before index.html), and turning HTML into plain text. PageText walks the markup
 * once. It drops tags and title text, makes block tags line breaks and list items "  * " lines,
 * and decodes five entities. Through its put helper it collapses runs of white space.
 */
#include "FirstPage.h"

#include <cctype>

#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

namespace folivue {

std::string OwnFolder() {
    return platform::ExecutableFolder();
}

// Through the runtime layer, so a path with any characters opens on every platform.
std::string ReadFileText(const std::string& Path) {
    std::string data;
    int16_t n = 0;
    // A path that cannot be opened gives "".
    if (!platform::ResumeNext([&] {
            n = platform::FreeFile();
            platform::OpenFile(n, Path, platform::OpenMode::Binary, platform::Access::Read);
        }))
        return data;
    if (!platform::ResumeNext([&] {
            // The string is shrunk to the bytes actually read. Any failure clears it, and the file
            // is closed either way.
            data.resize(static_cast<size_t>(platform::LengthOf(n)));
            if (!data.empty()) data.resize(platform::GetBytes(n, 1, &data[0], data.size()));
        }))
        data.clear();
    platform::Close(n);
    return data;
}

static bool Exists(const std::string& Path) {
    bool file = false;
    platform::ResumeNext(
        [&] { file = (platform::GetAttributes(Path) & platform::attr::kDirectory) == 0; });
    return file;
}

std::string FindFirstPage(const std::string& Folder) {
    const std::string sep = platform::kSepStr;
    for (const std::string& candidate :
         {Folder + sep + "book" + sep + "index.html", Folder + sep + "index.html"}) {
        if (Exists(candidate)) return candidate;
    }
    return "";
}

std::string PageText(const std::string& Html) {
    std::string out;
    bool blank = true;  // the last character written was white space
    // Spaces collapse to one and never start the text. A newline first drops trailing spaces, and
    // at most one blank line is kept: "a \n\n\nb" comes out as "a\n\nb".
    auto put = [&](char c) {
        if (c == ' ' || c == '\n') {
            if (out.empty()) return;
            if (c == '\n') {
                while (!out.empty() && out.back() == ' ') out.pop_back();
                if (out.size() >= 2 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n')
                    return;
                out += '\n';
            } else if (!blank) {
                out += ' ';
            }
            blank = true;
            return;
        }
        out += c;
        blank = false;
    };
    bool inTitle = false;
    for (size_t i = 0; i < Html.size(); ++i) {
        char c = Html[i];
        if (c == '<') {
            size_t end = Html.find('>', i);
            // A '<' with no closing '>' ends the scan, and the rest of the text is dropped.
            if (end == std::string::npos) break;
            std::string tag;
            // The tag name is its letters, digits and '/' up to the first other character,
            // lowercased: "<P class=x>" gives "p".
            for (size_t k = i + 1;
                 k < end && (std::isalnum(static_cast<unsigned char>(Html[k])) || Html[k] == '/');
                 ++k)
                tag += static_cast<char>(std::tolower(static_cast<unsigned char>(Html[k])));
            if (tag == "title") inTitle = true;
            if (tag == "/title") inTitle = false;
            if (tag == "li") {
                put('\n');
                out += "  * ";
                // Set after the bullet, so a following space is not doubled.
                blank = true;
            }
            if (tag == "p" || tag == "/p" || tag == "br" || tag == "h1" || tag == "/h1" ||
                tag == "h2" || tag == "/h2" || tag == "ol" || tag == "/ol" || tag == "ul" ||
                tag == "/ul")
                put('\n');
            i = end;
            continue;
        }
        // Text inside the title is skipped; tags in it are still read so "/title" ends it.
        if (inTitle) continue;
        if (c == '&') {
            size_t end = Html.find(';', i);
            // The entity must be at most 6 characters from '&' to ';' ("&quot;" has end - i = 5).
            // An unknown name falls through, and the '&' is written as it stands.
            if (end != std::string::npos && end - i <= 6) {
                std::string name = Html.substr(i + 1, end - i - 1);
                char r = name == "amp"    ? '&'
                         : name == "lt"   ? '<'
                         : name == "gt"   ? '>'
                         : name == "quot" ? '"'
                         : name == "nbsp" ? ' '
                                          : '\0';
                if (r) {
                    put(r);
                    i = end;
                    continue;
                }
            }
        }
        // Carriage returns, tabs and newlines in the text count as spaces, so only tags make line
        // breaks.
        put(c == '\r' || c == '\t' || c == '\n' ? ' ' : c);
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\n')) out.pop_back();
    return out + "\n";
}

}  // namespace folivue
