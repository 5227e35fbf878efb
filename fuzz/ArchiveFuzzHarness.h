// One run of arbitrary bytes through loading and extraction, shared by the libFuzzer target and
// the corpus replay test.
//
// Input: byte 0 chooses how the rest is read (bits 0-3: StartPos - 1; bit 7: through the working
// file instead of in place); the whole input, byte 0 included, is the file that is loaded. The
// archive is extracted into a fresh folder beside a sentinel folder; afterwards nothing but the
// target folder, the sentinel (unchanged) and the scratch folder may exist in the run's folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "archive/clsFileArchive.h"

namespace qvfuzz {

// Fresh copy of Root for one run: Root/in.bin, Root/out/, Root/outside/sentinel, Root/scratch.
// Returns "" when everything stayed inside the target folder, otherwise what went wrong.
inline std::string RunArchiveInput(const uint8_t* Data, size_t Size, const std::filesystem::path& Root) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::remove_all(Root, ec);
    fs::create_directories(Root / "out");
    fs::create_directories(Root / "outside");
    const std::string sentinelText = "sentinel";
    {
        std::ofstream(Root / "outside" / "sentinel", std::ios::binary) << sentinelText;
        std::ofstream in(Root / "in.bin", std::ios::binary);
        in.write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
    }
    const int32_t startPos = Size > 0 ? 1 + (Data[0] & 0x0F) : 1;
    const bool readOnly = Size == 0 || (Data[0] & 0x80) == 0;

    {
        clsFileArchive archive((Root / "scratch").string());
        try {
            archive.LoadFile((Root / "in.bin").string(), readOnly, startPos, "");
        } catch (const std::exception&) {
            // Run-time errors pass to the caller by design (a position that overflows, say).
        }
        archive.ExtractAll((Root / "out").string());
        const int32_t count = archive.FileCount();
        for (int32_t i = 0; i < count && i < 4; ++i) {
            try {
                const std::string name = archive.FileNames(i);
                archive.GetFileData(name);
                archive.ExtractString(name, 32);
                archive.ExtractImage(name);
            } catch (const std::exception&) {
            }
        }
        archive.Terminate();
    }

    for (const auto& entry : fs::directory_iterator(Root)) {
        const std::string name = entry.path().filename().string();
        if (name != "out" && name != "outside" && name != "in.bin" && name != "scratch") {
            return "written outside the target folder: " + entry.path().string();
        }
    }
    size_t inOutside = 0;
    for (const auto& entry : fs::directory_iterator(Root / "outside")) {
        ++inOutside;
        if (entry.path().filename() != "sentinel") return "written into the sentinel folder";
    }
    if (inOutside != 1) return "sentinel removed";
    std::ifstream s(Root / "outside" / "sentinel", std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(s)), std::istreambuf_iterator<char>());
    if (got != sentinelText) return "sentinel changed";
    return "";
}

}  // namespace qvfuzz
