// One run of arbitrary bytes through loading and extraction, shared by the libFuzzer target and
// the corpus replay test.
//
// Input: byte 0 chooses how the rest is read (bits 0-3: StartPos - 1; bit 7: through the working
// file instead of in place; bit 5: a hostile neighbour swaps folders for links; bit 4: it also
// plants links at the entries' own names); the whole input, byte 0 included, is the file that is
// loaded. The archive is extracted into a fresh folder beside a sentinel folder. With bit 5,
// between entries (at each FileNameChange) the folder the entry goes into is moved aside and a
// link to the sentinel folder takes its name;
// afterwards nothing but the target folder, the sentinel (unchanged) and the scratch folder may
// exist in the run's folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "archive/clsFileArchive.h"
#include "fuzz/FuzzInput.h"

namespace qvfuzz {

// The neighbour: swaps folders (and, when asked, file names) below the target for links to the
// sentinel folder just before each entry is written. Failures (no links on this system, a folder
// held in use) are ignored: then there is nothing to follow.
class LinkSwapper : public ArchiveEvents {
  public:
    LinkSwapper(std::filesystem::path Target, std::filesystem::path Outside, bool SwapFolders,
                bool PlantFiles)
        : Target_(std::move(Target)),
          Outside_(std::move(Outside)),
          SwapFolders_(SwapFolders),
          PlantFiles_(PlantFiles) {}

    void FileNameChange(const std::string& TheName) override {
        namespace fs = std::filesystem;
        if (!SwapFolders_ || TheName.empty() || TheName.size() > 300) return;
        std::string rel = TheName;
        for (char& c : rel) {
            if (c == '\\') c = '/';
        }
        // Only names that stay below the target (the checks refuse the others before writing).
        if (rel.find("..") != std::string::npos || rel.front() == '/' ||
            rel.find(':') != std::string::npos)
            return;
        const fs::path entry = Target_ / fs::path(rel).relative_path();
        const fs::path folder =
            rel.back() == '/' ? entry.parent_path().parent_path() : entry.parent_path();
        // The neighbour acts only inside the target: never through a link it planted before.
        fs::path walk = Target_;
        std::error_code ec;
        for (const fs::path& part : folder.lexically_relative(Target_)) {
            if (part == ".") continue;
            walk /= part;
            if (!fs::is_directory(fs::symlink_status(walk, ec))) return;
        }
        if (PlantFiles_ && rel.back() != '/' && !fs::exists(fs::symlink_status(entry, ec))) {
            fs::create_symlink(Outside_ / "sentinel", entry, ec);
        }
        if (folder != Target_) {
            fs::rename(folder, folder.string() + ".moved" + std::to_string(++swaps_), ec);
            if (!ec) fs::create_directory_symlink(Outside_, folder, ec);
        }
    }

  private:
    std::filesystem::path Target_, Outside_;
    bool SwapFolders_, PlantFiles_;
    int swaps_ = 0;
};

// Fresh copy of Root for one run: Root/in.bin, Root/out/, Root/outside/sentinel, Root/scratch.
// Returns "" when everything stayed inside the target folder, otherwise what went wrong.
inline std::string RunArchiveInput(const uint8_t* Data, size_t Size,
                                   const std::filesystem::path& Root) {
    namespace fs = std::filesystem;
    const fs::path inFile = WriteInputFile(Data, Size, Root);
    fs::create_directories(Root / "out");
    fs::create_directories(Root / "outside");
    const std::string sentinelText = "sentinel";
    std::ofstream(Root / "outside" / "sentinel", std::ios::binary) << sentinelText;
    const int32_t startPos = Size > 0 ? 1 + (Data[0] & 0x0F) : 1;
    const bool readOnly = Size == 0 || (Data[0] & 0x80) == 0;
    const bool swapFolders = Size > 0 && (Data[0] & 0x20) != 0;
    const bool plantFiles = Size > 0 && (Data[0] & 0x10) != 0;

    {
        LinkSwapper neighbour(Root / "out", Root / "outside", swapFolders, plantFiles);
        clsFileArchive archive((Root / "scratch").string());
        archive.SetEvents(&neighbour);
        try {
            archive.LoadFile(inFile.string(), readOnly, startPos, "");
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
        if (entry.path().filename() != "sentinel")
            return "written into the sentinel folder: " + entry.path().string();
    }
    if (inOutside != 1) return "sentinel removed";
    std::ifstream s(Root / "outside" / "sentinel", std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(s)), std::istreambuf_iterator<char>());
    if (got != sentinelText) return "sentinel changed";
    return "";
}

}  // namespace qvfuzz
