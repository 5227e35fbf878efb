// Makes a hostile test book with the format's own encoders: the launcher stub, no password, and
// an archive whose entries try to leave the extraction folder.
//   qv_e2e_hostile STUB VIEWER OUT
// Entries, in order: "inside.txt" (harmless), "..\escaped.txt", "..\Folivue.exe" (the viewer's
// bytes), "Folivue.exe" (the viewer's bytes, never reached once extraction stops).
#include <cstdio>
#include <string>
#include <vector>

#include "archive/ArchiveFormat.h"
#include "platform/Numeric.h"

namespace {

bool ReadAll(const char* path, std::string& out) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s STUB VIEWER OUT\n", argv[0]);
        return 2;
    }
    std::string book, viewer;
    if (!ReadAll(argv[1], book) || !ReadAll(argv[2], viewer)) {
        std::fprintf(stderr, "cannot read the stub or the viewer\n");
        return 1;
    }
    const int32_t P = static_cast<int32_t>(book.size()) + 1;
    book += '\0';  // no password
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"inside.txt", "harmless\n"},
        {"..\\escaped.txt", "this must never be written\n"},
        {"..\\Folivue.exe", viewer},
        {"Folivue.exe", viewer},
    };
    archive::ArchiveHeader h;
    h.Signature = archive::FixedText(archive::kSignature, archive::kSignatureWidth);
    h.FileCount = static_cast<int32_t>(entries.size());
    const auto hb = archive::EncodeHeader(h);
    int32_t pos = static_cast<int32_t>(book.size()) + 1;
    book.append(reinterpret_cast<const char*>(hb.data()), hb.size());
    pos += static_cast<int32_t>(hb.size());
    for (const auto& [name, data] : entries) {
        archive::ArchiveEntry e;
        e.FileName = archive::FixedText(name, archive::kFileNameWidth);
        e.Active = true;
        e.Kind = archive::KindFromName(name);
        e.Length = platform::Currency::FromInt(static_cast<int64_t>(data.size()));
        e.DataPos = pos + static_cast<int32_t>(archive::kEntrySize);
        const auto eb = archive::EncodeEntry(e);
        book.append(reinterpret_cast<const char*>(eb.data()), eb.size());
        book += data;
        pos += static_cast<int32_t>(archive::kEntrySize + data.size());
    }
    for (int i = 0; i < 4; ++i)
        book += static_cast<char>((static_cast<uint32_t>(P) >> (8 * i)) & 0xFF);
    FILE* f = std::fopen(argv[3], "wb");
    if (!f || std::fwrite(book.data(), 1, book.size(), f) != book.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
