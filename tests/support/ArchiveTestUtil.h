// Shared helpers of the archive tests (the temporary folder is support/TempDir.h): archives built
// with the format's own encoders, an event recorder, and access to the object's inner state.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/ArchiveFormat.h"
#include "archive/clsFileArchive.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "support/TempDir.h"

namespace qvtest {

using Bytes = std::vector<uint8_t>;

inline std::string Sep() {
    return std::string(1, platform::kSep);
}

// The whole-file pair of support/TempDir.h, for bytes.
inline void WriteFileBytes(const std::string& path, const Bytes& data) {
    WriteFileText(path, std::string(data.begin(), data.end()));
}

// Writes data to rel below tmp, making the folders on the way; the file's path.
inline std::string PutFile(const TempDir& tmp, const std::string& rel, const Bytes& data) {
    const std::string path = tmp.Sub(rel);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFileBytes(path, data);
    return path;
}

inline Bytes ReadFileBytes(const std::string& path) {
    const std::string text = ReadFileText(path);
    return Bytes(text.begin(), text.end());
}

inline Bytes TextBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Deterministic filler so that misplaced bytes show.
inline Bytes Pattern(size_t n, uint32_t seed = 1) {
    Bytes b(n);
    uint32_t x = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = static_cast<uint8_t>(x >> 16);
    }
    return b;
}

struct TestEntry {
    std::string Name;  // ends in "\" for a folder entry
    Bytes Data;
    uint8_t Kind = 2;
};

// The bytes of an archive whose header will lie at position S of its file: every DataPos is
// absolute within that file.
inline Bytes BuildArchive(const std::vector<TestEntry>& entries, int32_t S = 1,
                          bool passworded = false, int32_t hash = 0) {
    archive::ArchiveHeader h;
    h.Signature = archive::FixedText(archive::kSignature, archive::kSignatureWidth);
    h.Passworded = passworded;
    h.PasswordHash = hash;
    h.FileCount = static_cast<int32_t>(entries.size());
    const archive::HeaderBytes hb = archive::EncodeHeader(h);
    Bytes out(hb.begin(), hb.end());
    for (const TestEntry& te : entries) {
        const int32_t recordPos = S + static_cast<int32_t>(out.size());
        archive::ArchiveEntry e;
        e.FileName = te.Name;
        e.Active = true;
        e.Kind = te.Kind;
        e.Length = platform::Currency::FromInt(static_cast<int64_t>(te.Data.size()));
        e.DataPos = recordPos + static_cast<int32_t>(archive::kEntrySize);
        const archive::EntryBytes eb = archive::EncodeEntry(e);
        out.insert(out.end(), eb.begin(), eb.end());
        out.insert(out.end(), te.Data.begin(), te.Data.end());
    }
    return out;
}

// Little-endian field access in built archives.
inline void PutLE(Bytes& b, size_t off, uint64_t v, size_t width) {
    for (size_t i = 0; i < width; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint64_t GetLE(const Bytes& b, size_t off, size_t width) {
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) v |= static_cast<uint64_t>(b[off + i]) << (8 * i);
    return v;
}

// Records every event as one line: "E<n>:<text>", "P<value>", "N<name>".
class Recorder : public ArchiveEvents {
  public:
    struct Err {
        int32_t Number;
        std::string Description;
    };
    std::vector<Err> Errors;
    std::vector<float> Progress_;
    std::vector<std::string> Names;
    std::vector<std::string> Log;

    void Error(int32_t Number, const std::string& Description) override {
        Errors.push_back({Number, Description});
        Log.push_back("E" + std::to_string(Number));
    }
    void Progress(float Percent) override {
        Progress_.push_back(Percent);
        Log.push_back("P");
    }
    void FileNameChange(const std::string& TheName) override {
        Names.push_back(TheName);
        Log.push_back("N" + TheName);
    }
    void Clear() {
        Errors.clear();
        Progress_.clear();
        Names.clear();
        Log.clear();
    }
};

// The archive object with its inner state open to the tests.
class TestArchive : public clsFileArchive {
  public:
    using clsFileArchive::ArchivePath;
    using clsFileArchive::clsFileArchive;
    using clsFileArchive::CopyData;
    using clsFileArchive::Entries;
    using clsFileArchive::FindEntry;
    using clsFileArchive::Header;
    using clsFileArchive::NextPos;
    using clsFileArchive::OpenedReadOnly;
    using clsFileArchive::OwnsScratchFolder;
    using clsFileArchive::RaiseArchiveError;
    using clsFileArchive::ScratchFolder;
    using clsFileArchive::StartPos;
    using clsFileArchive::TempArchivePath;
};

}  // namespace qvtest
