// The input file of one fuzz run: every target reads its input from a file, as the program does,
// so the bytes are written to a fresh scratch folder first. Shared by the libFuzzer targets and
// the corpus replay tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace qvfuzz {

// Empties Root (made again if missing) and writes the input into Root/in.bin; returns that path.
inline std::filesystem::path WriteInputFile(const uint8_t* Data, size_t Size,
                                            const std::filesystem::path& Root) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::remove_all(Root, ec);
    fs::create_directories(Root);
    const fs::path in = Root / "in.bin";
    std::ofstream out(in, std::ios::binary);
    out.write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
    return in;
}

}  // namespace qvfuzz
