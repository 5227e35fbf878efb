// Test books made byte by byte: a stand-in launcher image, the stored password and its 0 byte,
// an archive laid out for its position in the file, and the 4-byte trailer. Each test works in
// a fresh temporary folder of its own (qvtest::TempDir), removed afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/ArchiveFormat.h"
#include "platform/Numeric.h"
#include "support/TempDir.h"

namespace booktest {

struct Entry {
    std::string Name;  // "\" separates folders; a trailing "\" makes a folder entry
    std::string Data;
};

inline bool IsFolder(const Entry& e) {
    return !e.Name.empty() && e.Name.back() == '\\';
}

// The whole book image. The stand-in image is ImageSize bytes of 'M'.
inline std::string MakeBook(const std::string& Password, const std::vector<Entry>& Entries,
                            size_t ImageSize = 512) {
    std::string out(ImageSize, 'M');
    const int32_t P = static_cast<int32_t>(out.size()) + 1;
    out += Password;
    out += '\0';
    const int32_t A = static_cast<int32_t>(out.size()) + 1;
    archive::ArchiveHeader h;
    h.Signature = archive::FixedText(archive::kSignature, archive::kSignatureWidth);
    h.FileCount = static_cast<int32_t>(Entries.size());
    auto hb = archive::EncodeHeader(h);
    out.append(reinterpret_cast<const char*>(hb.data()), hb.size());
    int32_t pos = A + static_cast<int32_t>(archive::kHeaderSize);
    for (const Entry& e : Entries) {
        archive::ArchiveEntry r;
        r.FileName = archive::FixedText(e.Name, archive::kFileNameWidth);
        r.Active = true;
        const bool folder = IsFolder(e);
        r.Kind = folder ? 0 : archive::KindFromName(e.Name);
        r.Length = platform::Currency::FromInt(folder ? 0 : static_cast<int64_t>(e.Data.size()));
        r.DataPos = pos + static_cast<int32_t>(archive::kEntrySize);
        auto eb = archive::EncodeEntry(r);
        out.append(reinterpret_cast<const char*>(eb.data()), eb.size());
        pos += static_cast<int32_t>(archive::kEntrySize);
        if (!folder) {
            out += e.Data;
            pos += static_cast<int32_t>(e.Data.size());
        }
    }
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((static_cast<uint32_t>(P) >> (8 * i)) & 0xFF);
    return out;
}

inline void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace booktest
