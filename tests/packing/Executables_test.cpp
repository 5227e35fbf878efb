// Which platform an executable image is for, and whether a viewer fits a launcher.
#include <gtest/gtest.h>

#include <string>

#include "packing/Packing.h"

namespace {

std::string Elf(uint16_t machine, bool bigEndian = false) {
    std::string b(64, '\0');
    b.replace(0, 4,
              "\x7f"
              "ELF");
    b[4] = 2;  // 64-bit
    b[5] = bigEndian ? 2 : 1;
    b[16] = 2;  // executable
    b[18] = static_cast<char>(bigEndian ? machine >> 8 : machine & 0xFF);
    b[19] = static_cast<char>(bigEndian ? machine & 0xFF : machine >> 8);
    return b;
}

std::string Pe(uint16_t machine) {
    std::string b(0x200, 'x');
    b.replace(0, 2, "MZ");
    b[0x3C] = static_cast<char>(0x80);
    b[0x3D] = b[0x3E] = b[0x3F] = 0;
    b.replace(0x80, 4, std::string("PE\0\0", 4));
    b[0x84] = static_cast<char>(machine & 0xFF);
    b[0x85] = static_cast<char>(machine >> 8);
    return b;
}

TEST(Executables, KindFromTheHeaders) {
    struct Case {
        std::string Bytes;
        std::string Platform, Architecture;
    };
    const Case cases[] = {
        {Elf(62), "linux", "x86_64"},
        {Elf(3), "linux", "x86"},
        {Elf(183), "linux", "arm64"},
        {Elf(20, true), "linux", "machine 0x0014"},
        {Pe(0x14c), "windows", "x86"},
        {Pe(0x8664), "windows", "x86_64"},
        {Pe(0xaa64), "windows", "arm64"},
        {"MZ" + std::string(100, 'x'), "", ""},  // a DOS header pointing at no PE header
        {"#!/bin/sh\necho hi\n", "", ""},
        {"", "", ""},
        {"\x7f"
         "EL",
         "", ""},
    };
    for (const Case& c : cases) {
        const packing::ExecutableKind kind = packing::ExecutableKindOf(c.Bytes);
        EXPECT_EQ(kind.Platform(), c.Platform) << c.Architecture;
        EXPECT_EQ(kind.Architecture, c.Architecture);
    }
}

TEST(Executables, ViewerFitsTheLauncher) {
    struct Case {
        std::string Viewer, Launcher;
        bool Fits;
    };
    const Case cases[] = {
        {Elf(62), Elf(62), true},
        {Elf(3), Elf(62), true},
        {Elf(183), Elf(62), false},
        {Elf(62), Elf(183), false},
        {Pe(0x14c), Pe(0x14c), true},
        {Pe(0x8664), Pe(0x14c), true},
        {Elf(62), Pe(0x14c), false},
        {Pe(0x14c), Elf(62), false},
        {"#!/bin/sh\n", Elf(62), true},  // started through its interpreter
        {"#!/bin/sh\n", Pe(0x14c), false},
        {"#!", Pe(0x8664), false},
        {"plain text", Pe(0x14c), true},  // unknown kinds are not judged
        {Pe(0x14c), "stub", true},
        // A launcher that is no Linux or Windows program (a script, a test harness's image)
        // may carry any viewer: only a Windows launcher refuses a script.
        {"#!/bin/sh\n", "stub", true},
        {"#!/bin/sh\n", "#!/bin/sh\n", true},
        {Elf(62), "#!/bin/sh\n", true},
        {Pe(0x14c), "#!/bin/sh\n", true},
    };
    for (const Case& c : cases) {
        const packing::ExecutableKind launcher = packing::ExecutableKindOf(c.Launcher);
        const std::string problem =
            packing::ViewerFitProblem(packing::ExecutableKindOf(c.Viewer), launcher);
        EXPECT_EQ(problem.empty(), c.Fits) << problem;
        // Every refusal names the platform the book is for.
        if (!problem.empty()) {
            EXPECT_NE(problem.find("the book is for " + launcher.Platform()), std::string::npos)
                << problem;
            EXPECT_EQ(problem.find("for ,"), std::string::npos) << problem;
        }
    }
}

}  // namespace
