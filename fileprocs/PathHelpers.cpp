// modFileSystem: existence tests, folder creation, opening files by number, zero-terminated
// strings in files, and taking path texts apart.
#include "fileprocs/modFileSystem.h"

#include <cstdint>
#include <string>

#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Numeric.h"

namespace modFileSystem {

namespace {

// Position (0-based index) of the last separator in Text[0 .. end), or npos.
std::string::size_type LastSepBefore(const std::string& Text, std::string::size_type end) {
    for (std::string::size_type i = end; i > 0; --i) {
        if (Text[i - 1] == platform::kSep) return i - 1;
    }
    return std::string::npos;
}

// The backward search "last separator before the final character" cannot start on a text of one
// character: the search would begin at position 0.
[[noreturn]] void RaiseInvalidSearchStart() {
    platform::Raise(platform::err::kInvalidProcedureCall, "Invalid procedure call or argument");
}

}  // namespace

bool EndsWithBackslash(const std::string& Text) {
    return !Text.empty() && Text.back() == platform::kSep;
}

bool DirExists(const std::string& Path) {
    try {
        return !platform::Dir(Path, true).empty();
    } catch (const std::exception&) {
        return false;
    }
}

bool FileExists(const std::string& Path) {
    try {
        return !platform::Dir(Path, false).empty();
    } catch (const std::exception&) {
        return false;
    }
}

bool FileThere(const std::string& Path) {
    const platform::Looked there = platform::Look(Path);
    return there.Found && (there.Attributes & platform::attr::kDirectory) == 0;
}

bool FolderExists(std::string& Path) {
    try {
        if (!EndsWithBackslash(Path)) Path += platform::kSep;
        return !platform::Dir(Path, true).empty();
    } catch (const std::exception&) {
        return false;
    }
}

bool MakeFolderTree(const std::string& Path) {
    const std::string target = EndsWithBackslash(Path) ? Path.substr(0, Path.size() - 1) : Path;
    while (!DirExists(Path)) {
        const bool made = platform::ResumeNext([&] { platform::MakeDir(target); });
        // A failed creation that left the folder missing will fail again: stop here. A creation
        // that succeeded but is still not seen (a hidden name) ends at the next, failing, try.
        if (!made && !DirExists(Path)) return false;
    }
    return true;
}

int16_t OpenBinary(const std::string& Path, bool ForWrite) {
    const int16_t num = platform::FreeFile();
    platform::OpenFile(num, Path, platform::OpenMode::Binary,
                       ForWrite ? platform::Access::Write : platform::Access::Read);
    return num;
}

int16_t OpenRandom(const std::string& Path, bool ForWrite) {
    const int16_t num = platform::FreeFile();
    platform::OpenFile(num, Path, platform::OpenMode::Random,
                       ForWrite ? platform::Access::Write : platform::Access::Read);
    return num;
}

int16_t OpenText(const std::string& Path, bool ForWrite) {
    const int16_t num = platform::FreeFile();
    if (ForWrite) {
        platform::OpenFile(num, Path, platform::OpenMode::Output, platform::Access::Write);
    } else {
        platform::OpenFile(num, Path, platform::OpenMode::Input, platform::Access::Read);
    }
    return num;
}

void CloseFileNumber(int16_t FileNum) {
    platform::Close(FileNum);
}

std::string ReadZString(int16_t FileNum, int32_t& Pos) {
    // Read in small blocks by explicit position; the result is the same as reading byte by byte,
    // but a long run without a zero byte costs far fewer reads.
    constexpr size_t kBlock = 64;
    std::string text;
    int64_t at = Pos;
    for (;;) {
        char block[kBlock];
        const size_t got = platform::GetBytes(FileNum, at, block, kBlock);
        for (size_t i = 0; i < got; ++i) {
            if (block[i] == '\0') {
                Pos = platform::ToInt32(at + static_cast<int64_t>(i) + 1);
                return text;
            }
            text += block[i];
        }
        at += static_cast<int64_t>(got);
        if (got < kBlock) break;  // end of the file without a zero byte
    }
    Pos = platform::ToInt32(at);
    return text;
}

std::string GetFileName(const std::string& FileName) {
    if (FileName.empty()) RaiseInvalidSearchStart();
    std::string::size_type p;
    if (EndsWithBackslash(FileName)) {
        if (FileName.size() == 1) RaiseInvalidSearchStart();
        p = LastSepBefore(FileName, FileName.size() - 1);
    } else {
        p = LastSepBefore(FileName, FileName.size());
    }
    return p == std::string::npos ? FileName : FileName.substr(p + 1);
}

std::string ParentFolder(const std::string& Text) {
    if (Text.size() == 1 && Text[0] == platform::kSep) RaiseInvalidSearchStart();
    if (Text.empty()) return Text;
    const std::string::size_type p = LastSepBefore(Text, Text.size() - 1);
    return p == std::string::npos ? Text : Text.substr(0, p + 1);
}

std::string FolderOfPath(const std::string& Text) {
    return EndsWithBackslash(Text) ? Text : ParentFolder(Text);
}

std::string GetExtension(const std::string& Path) {
    if (EndsWithBackslash(Path)) return std::string(1, platform::kSep);
    const std::string::size_type dot = Path.rfind('.');
    return dot == std::string::npos ? Path : Path.substr(dot + 1);
}

std::string TrimAtNul(const std::string& Text) {
    const std::string::size_type nul = Text.find('\0');
    return nul == std::string::npos ? Text : Text.substr(0, nul);
}

}  // namespace modFileSystem
