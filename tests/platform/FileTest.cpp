/*
 * Exercises the process-wide file-number table. A file is opened under a number with a mode and an
 * access, then read and written by one-based byte position or by text line, measured, cut, copied
 * and closed. Failures come back as RuntimeError numbers, which ErrorOf returns for a call made
 * inside a lambda. The table and the injected faults outlive a test, so the fixture clears both
 * after each one. Without that, the tests' reuse of fixed numbers such as 1 and 2 would meet
 * kFileAlreadyOpen. Contents are checked with ReadFileText after Close.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "platform/Error.h"
#include "platform/Faults.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace platform;
using qvtest::ErrorOf;
using qvtest::ReadFileText;
using qvtest::TempDir;
using qvtest::WriteFileText;

namespace {

class FileTable : public ::testing::Test {
  protected:
    // Faults are reset before CloseAll so that a fault a test left armed cannot fall on the
    // closing work, and every number is free again for the next test.
    void TearDown() override {
        faults::Reset();
        CloseAll();
    }
    // Each test gets its own folder, and Sub joins a name onto it.
    TempDir tmp;
};

}  // namespace

// Positions start at 1, so position p is the p-th byte. A read returns how many bytes lay inside
// the file and fills the rest of the buffer with zeros. For this 8-byte file, position 7 with 4
// bytes yields "GH", two zeros and a count of 2. Position 9, just past the end, yields 0 and all
// zeros.
TEST_F(FileTable, PositionalIoIsOneBasedAndReadsPastTheEndAreZeroFilled) {
    const std::string path = tmp.Sub("data.bin");
    WriteFileText(path, "ABCDEFGH");
    const int16_t f = FreeFile();
    OpenFile(f, path, OpenMode::Binary, Access::ReadWrite);

    struct Case {
        int64_t pos;
        size_t n;
        size_t got;
        std::string bytes;
    } cases[] = {
        {1, 3, 3, "ABC"},
        {6, 3, 3, "FGH"},
        {7, 4, 2, std::string("GH\0\0", 4)},
        {9, 3, 0, std::string(3, '\0')},
        {1000, 2, 0, std::string(2, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos);
        // The buffer starts as 'x' so that bytes a read left untouched would show, instead of
        // passing by chance as zeros.
        std::string buf(c.n, 'x');
        EXPECT_EQ(GetBytes(f, c.pos, &buf[0], c.n), c.got);
        EXPECT_EQ(buf, c.bytes);
    }

    // Overwrites positions 3 and 4, the "CD".
    PutBytes(f, 3, "xy", 2);
    PutBytes(f, 11, "Z", 1);  // beyond the end: the gap reads as zeros
    // One byte at position 11 makes the 8-byte file 11 long, with positions 9 and 10 left as
    // zeros.
    EXPECT_EQ(LengthOf(f), 11);
    char zero = 'x';
    EXPECT_EQ(GetBytes(f, 0 + 1, &zero, 1), 1u);
    // Position 0 is rejected with the same number as a bad file number.
    EXPECT_EQ(ErrorOf([&] { GetBytes(f, 0, &zero, 1); }), err::kBadFileNameOrNumber);
    Close(f);
    // Reads as "AB", then the "xy" overwrite, then "EFGH", the two gap zeros, and "Z".
    EXPECT_EQ(ReadFileText(path), std::string("ABxyEFGH\0\0Z", 11));
}

// Only Output empties an existing file when it opens. Every other mode and access pair here,
// Append and Write-only Binary or Random among them, leaves the ten bytes as they were.
TEST_F(FileTable, OpenModesCreateKeepOrEmpty) {
    const std::string path = tmp.Sub("m.txt");
    WriteFileText(path, "0123456789");
    struct Case {
        OpenMode mode;
        Access access;
        std::string after;  // file content after open + close
    } cases[] = {
        {OpenMode::Binary, Access::Write, "0123456789"},
        {OpenMode::Binary, Access::ReadWrite, "0123456789"},
        {OpenMode::Random, Access::Write, "0123456789"},
        {OpenMode::Binary, Access::Read, "0123456789"},
        {OpenMode::Input, Access::Read, "0123456789"},
        {OpenMode::Append, Access::Write, "0123456789"},
        {OpenMode::Output, Access::Write, ""},
    };
    for (const Case& c : cases) {
        // mode*10+access gives each row its own number, so a failure names its row.
        SCOPED_TRACE(static_cast<int>(c.mode) * 10 + static_cast<int>(c.access));
        // Rewritten each round so that every row starts from the same ten bytes.
        WriteFileText(path, "0123456789");
        OpenFile(1, path, c.mode, c.access);
        Close(1);
        EXPECT_EQ(ReadFileText(path), c.after);
    }
    // Write access creates a missing file; read access and Input do not.
    const std::string fresh = tmp.Sub("fresh.bin");
    EXPECT_EQ(ErrorOf([&] { OpenFile(1, fresh, OpenMode::Binary, Access::Read); }),
              err::kFileNotFound);
    EXPECT_EQ(ErrorOf([&] { OpenFile(1, fresh, OpenMode::Input, Access::Read); }),
              err::kFileNotFound);
    // The failed opens leave number 1 free.
    EXPECT_FALSE(IsOpen(1));
    OpenFile(1, fresh, OpenMode::Binary, Access::Write);
    Close(1);
    // Write access created the missing file, with length 0.
    EXPECT_EQ(FileLen(fresh), 0);
    // A missing folder is "path not found".
    EXPECT_EQ(ErrorOf([&] {
                  // The folder "no" does not exist, and this is reported apart from a missing
                  // file.
                  OpenFile(1, tmp.Sub("no") + kSepStr + "x.bin", OpenMode::Binary, Access::Write);
              }),
              err::kPathNotFound);
}

// LengthAtOpen keeps the length found when the number was opened, while LengthOf gives the length
// now. The Output row shows 0 because its own open emptied the file.
TEST_F(FileTable, LengthAtOpenIsWhatTheOpenFoundLengthOfIsNow) {
    const std::string path = tmp.Sub("grows.bin");
    struct Case {
        OpenMode mode;
        Access access;
        int64_t atOpen;
    } cases[] = {
        {OpenMode::Binary, Access::Read, 10},
        {OpenMode::Binary, Access::ReadWrite, 10},
        {OpenMode::Append, Access::Write, 10},
        {OpenMode::Output, Access::Write, 0},  // emptied by the open
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode) * 10 + static_cast<int>(c.access));
        WriteFileText(path, "0123456789");
        OpenFile(1, path, c.mode, c.access);
        EXPECT_EQ(LengthAtOpen(1), c.atOpen);
        // Grown through another number after the open: only LengthOf sees it.
        OpenFile(2, path, OpenMode::Binary, Access::Write);
        // Three bytes at position 12 end at 14, so LengthOf is 14 in every row. After a ten-byte
        // row, position 11 is a zero gap; after the emptied Output row, positions 1 to 11 are.
        PutBytes(2, 12, "ABC", 3);
        Close(2);
        EXPECT_EQ(LengthAtOpen(1), c.atOpen);
        EXPECT_EQ(LengthOf(1), 14);
        Close(1);
    }
    // Once closed, a number has no recorded length.
    EXPECT_EQ(ErrorOf([] { LengthAtOpen(1); }), err::kBadFileNameOrNumber);
}

// FreeFile gives the lowest number not open. With 1 and 3 open it gives 2. After 3 is closed, with
// 1, 2 and 4 open, it gives 3. After CloseAll it gives 1. A closed number is kBadFileNameOrNumber,
// and so are 0 and 512. An open number used against its access (writing a Read file, reading a
// Write or Output file) is kBadFileMode.
TEST_F(FileTable, NumbersAndModesAreChecked) {
    const std::string path = tmp.Sub("n.bin");
    WriteFileText(path, "abc");
    EXPECT_EQ(FreeFile(), 1);
    OpenFile(1, path, OpenMode::Binary, Access::Read);
    OpenFile(3, path, OpenMode::Binary, Access::Read);
    EXPECT_EQ(FreeFile(), 2);
    EXPECT_EQ(ErrorOf([&] { OpenFile(1, path, OpenMode::Binary, Access::Read); }),
              err::kFileAlreadyOpen);
    EXPECT_EQ(ErrorOf([&] { OpenFile(0, path, OpenMode::Binary, Access::Read); }),
              err::kBadFileNameOrNumber);
    EXPECT_EQ(ErrorOf([&] { OpenFile(512, path, OpenMode::Binary, Access::Read); }),
              err::kBadFileNameOrNumber);
    char b[4];
    EXPECT_EQ(ErrorOf([&] { GetBytes(2, 1, b, 1); }), err::kBadFileNameOrNumber);
    EXPECT_EQ(ErrorOf([&] { PutBytes(1, 1, "x", 1); }), err::kBadFileMode);

    OpenFile(2, tmp.Sub("w.bin"), OpenMode::Binary, Access::Write);
    EXPECT_EQ(ErrorOf([&] { GetBytes(2, 1, b, 1); }), err::kBadFileMode);
    OpenFile(4, tmp.Sub("o.txt"), OpenMode::Output, Access::Write);
    EXPECT_EQ(ErrorOf([&] { GetBytes(4, 1, b, 1); }), err::kBadFileMode);
    Close(3);
    Close(3);  // closing a closed number does nothing
    EXPECT_EQ(FreeFile(), 3);
    CloseAll();
    EXPECT_FALSE(IsOpen(1));
    EXPECT_FALSE(IsOpen(2));
    EXPECT_FALSE(IsOpen(4));
    EXPECT_EQ(FreeFile(), 1);
}

// Every number from 1 to kMaxFileNumber except 200 is opened on one path, so FreeFile must find
// the single gap. Once 200 is taken too, FreeFile itself raises kTooManyFiles instead of returning
// a number.
TEST_F(FileTable, EveryNumberInUseIsTooManyFiles) {
    const std::string path = tmp.Sub("many.bin");
    WriteFileText(path, "x");
    for (int16_t n = 1; n <= kMaxFileNumber; ++n) {
        if (n == 200) continue;
        OpenFile(n, path, OpenMode::Binary, Access::Read);
    }
    EXPECT_EQ(FreeFile(), 200);
    OpenFile(200, path, OpenMode::Binary, Access::Read);
    EXPECT_EQ(ErrorOf([] { FreeFile(); }), err::kTooManyFiles);
}

// PrintLine ends its text with CR LF, PrintText adds nothing, and Append writes after the existing
// content. LineInput splits on CR LF and on a bare LF, and it returns a last line that has no line
// end. After that line EndOfFile is true, and a further LineInput raises kInputPastEnd.
TEST_F(FileTable, TextLinesOutputAppendAndInput) {
    const std::string path = tmp.Sub("t.txt");
    OpenFile(1, path, OpenMode::Output, Access::Write);
    PrintLine(1, "first");
    PrintText(1, "sec");
    PrintLine(1, "ond");
    Close(1);
    OpenFile(1, path, OpenMode::Append, Access::Write);
    PrintText(1, "unix\nlast");
    Close(1);
    EXPECT_EQ(ReadFileText(path), "first\r\nsecond\r\nunix\nlast");

    OpenFile(1, path, OpenMode::Input, Access::Read);
    std::vector<std::string> lines;
    while (!EndOfFile(1)) lines.push_back(LineInput(1));
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "unix", "last"}));
    EXPECT_EQ(ErrorOf([] { LineInput(1); }), err::kInputPastEnd);

    // A line longer than any internal buffer comes back whole.
    const std::string longLine(10000, 'q');
    OpenFile(2, tmp.Sub("long.txt"), OpenMode::Output, Access::Write);
    PrintLine(2, longLine);
    Close(2);
    OpenFile(2, tmp.Sub("long.txt"), OpenMode::Input, Access::Read);
    // The 10000-character line comes back from one call without its CR LF, and nothing is left
    // after it.
    EXPECT_EQ(LineInput(2), longLine);
    EXPECT_TRUE(EndOfFile(2));
}

// farPos is 5 × 2^30 + 3 = 5368709123, past the 32-bit range. "END" written there puts its last
// byte at farPos + 2, which becomes the length.
TEST_F(FileTable, PositionsBeyondFourGibibytes) {
    // 64-bit offsets all the way down (OVERLAPPED Offset + OffsetHigh on 32-bit Windows).
    const int64_t farPos = (int64_t{5} << 30) + 3;  // 5 GiB + 3, a sparse file on most file systems
    OpenFile(1, tmp.Sub("sparse.bin"), OpenMode::Binary, Access::ReadWrite);
    PutBytes(1, farPos, "END", 3);
    EXPECT_EQ(LengthOf(1), farPos + 2);
    char b[5] = {'x', 'x', 'x', 'x', 'x'};
    // Five bytes from farPos - 1 cover the zero gap byte, "END" and one byte past the end. The
    // first four lie inside the file, so the count is 4 and the fifth is zero-filled.
    EXPECT_EQ(GetBytes(1, farPos - 1, b, 5), 4u);
    EXPECT_EQ(std::string(b, 5), std::string("\0END\0", 5));
    PutBytes(1, 1, "S", 1);
    // Position 2^32 + 1 is byte offset 2^32, whose low 32 bits match position 1, where "S" was
    // just written. The read must find the gap's zero instead.
    EXPECT_EQ(GetBytes(1, (int64_t{1} << 32) + 1, b, 1),
              1u);  // the low 32 bits alone would read "S"
    EXPECT_EQ(b[0], '\0');
    SetLength(1, 0);
}

// SetLength both shortens and lengthens: 4 keeps "0123", and 6 then adds two zero bytes.
TEST_F(FileTable, SetLengthCutsAndExtends) {
    const std::string path = tmp.Sub("len.bin");
    WriteFileText(path, "0123456789");
    OpenFile(1, path, OpenMode::Binary, Access::ReadWrite);
    SetLength(1, 4);
    EXPECT_EQ(LengthOf(1), 4);
    SetLength(1, 6);
    Close(1);
    EXPECT_EQ(ReadFileText(path), std::string("0123\0\0", 6));
}

// CopyBytes takes the destination number and position, then the source number and position, then a
// count. It returns how many bytes it copied, which is fewer when the source ends first.
TEST_F(FileTable, CopyBytesCopiesByPositionAndStopsAtTheSourceEnd) {
    std::string data(200000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131) >> 3);
    WriteFileText(tmp.Sub("src.bin"), data);
    OpenFile(1, tmp.Sub("src.bin"), OpenMode::Binary, Access::Read);
    OpenFile(2, tmp.Sub("dst.bin"), OpenMode::Binary, Access::Write);
    PutBytes(2, 1, "HEAD", 4);
    // Source position 101 is offset 100, so this copies data.substr(100, 150000) to destination
    // positions 5 through 150004, right after "HEAD".
    EXPECT_EQ(CopyBytes(2, 5, 1, 101, 150000), 150000u);
    // From 199901 to the source end at 200000 is 100 bytes, placed right after the first copy at
    // 150005.
    EXPECT_EQ(CopyBytes(2, 150005, 1, 199901, 500), 100u);  // only 100 left in the source
    Close(2);
    EXPECT_EQ(ReadFileText(tmp.Sub("dst.bin")),
              "HEAD" + data.substr(100, 150000) + data.substr(199900));
    // Number 1 was opened for Read, so it cannot be a destination.
    EXPECT_EQ(ErrorOf([] { CopyBytes(1, 1, 1, 1, 1); }), err::kBadFileMode);
}

// faults::FailNth(op, n) makes the n-th following call of that operation fail. With a third
// argument of true, that call and every later one fail until Reset. A failed write changes
// nothing: position 3 stays a zero gap, while the write at 4 still makes the length 4.
TEST_F(FileTable, InjectedFaultsFailTheNthCall) {
    const std::string path = tmp.Sub("f.bin");
    OpenFile(1, path, OpenMode::Binary, Access::ReadWrite);

    faults::FailNth(faults::Op::Write, 3);
    PutBytes(1, 1, "a", 1);
    PutBytes(1, 2, "b", 1);
    EXPECT_EQ(ErrorOf([] { PutBytes(1, 3, "c", 1); }), err::kDiskFull);
    PutBytes(1, 4, "d", 1);  // once only
    EXPECT_EQ(LengthOf(1), 4);
    char got[4];
    GetBytes(1, 1, got, 4);
    EXPECT_EQ(std::string(got, 4), std::string("ab\0d", 4));  // the failed write wrote nothing

    faults::FailNth(faults::Op::Write, 2, true);
    // Armed to last from the second write: this one succeeds, then every PutBytes fails with
    // kDiskFull, and PrintText, which also counts as a Write, fails the same way.
    PutBytes(1, 1, "x", 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ErrorOf([] { PutBytes(1, 1, "y", 1); }), err::kDiskFull);
    EXPECT_EQ(ErrorOf([] { PrintText(1, "z"); }), err::kDiskFull);
    faults::Reset();
    PutBytes(1, 1, "y", 1);

    faults::FailNth(faults::Op::Read, 1);
    // An injected read failure is kDeviceIOError. The next read works and finds the 'y' written
    // after Reset.
    EXPECT_EQ(ErrorOf([&] { GetBytes(1, 1, got, 1); }), err::kDeviceIOError);
    EXPECT_EQ(GetBytes(1, 1, got, 1), 1u);
    EXPECT_EQ(got[0], 'y');

    faults::FailNth(faults::Op::Open, 1);
    // An injected open failure is kPathFileAccessError and leaves number 2 free, so the same open
    // then succeeds.
    EXPECT_EQ(ErrorOf([&] { OpenFile(2, path, OpenMode::Binary, Access::Read); }),
              err::kPathFileAccessError);
    EXPECT_FALSE(IsOpen(2));
    OpenFile(2, path, OpenMode::Binary, Access::Read);
}

#ifdef _WIN32
TEST_F(FileTable, NoFollowRefusesAReparsePoint) {
    WriteFileText(tmp.Sub("target.txt"), "keep");
    // Some systems (Wine among them) answer success without making a link: check the result.
    if (!CreateSymbolicLinkA((tmp.Sub("link.txt")).c_str(), (tmp.Sub("target.txt")).c_str(), 0) ||
        !IsLink(tmp.Sub("link.txt")))
        GTEST_SKIP() << "symbolic links cannot be made here";
    // Through OpenFileNoFollow a symbolic link is refused with kPermissionDenied even for Output,
    // and the target is not emptied. A plain file still opens.
    EXPECT_EQ(
        ErrorOf([&] { OpenFileNoFollow(1, tmp.Sub("link.txt"), OpenMode::Output, Access::Write); }),
        err::kPermissionDenied);
    EXPECT_EQ(ReadFileText(tmp.Sub("target.txt")), "keep");
    OpenFileNoFollow(1, tmp.Sub("target.txt"), OpenMode::Binary, Access::Read);
}
#else
TEST_F(FileTable, NoFollowRefusesALinkAsLastComponent) {
    WriteFileText(tmp.Sub("target.txt"), "keep");
    ASSERT_EQ(::symlink((tmp.Sub("target.txt")).c_str(), (tmp.Sub("link.txt")).c_str()), 0);
    // Every access is refused when the last path component is a link.
    for (Access a : {Access::Read, Access::Write, Access::ReadWrite})
        EXPECT_EQ(ErrorOf([&] { OpenFileNoFollow(1, tmp.Sub("link.txt"), OpenMode::Binary, a); }),
                  err::kPermissionDenied);
    EXPECT_EQ(
        ErrorOf([&] { OpenFileNoFollow(1, tmp.Sub("link.txt"), OpenMode::Output, Access::Write); }),
        err::kPermissionDenied);
    EXPECT_EQ(ReadFileText(tmp.Sub("target.txt")), "keep");  // not emptied through the link
    OpenFileNoFollow(1, tmp.Sub("target.txt"), OpenMode::Binary,
                     Access::Read);                                    // a plain file opens
    // The ordinary OpenFile follows the link, so the four bytes of "keep" can be read.
    OpenFile(2, tmp.Sub("link.txt"), OpenMode::Binary, Access::Read);  // the ordinary open follows
    char b[4];
    EXPECT_EQ(GetBytes(2, 1, b, 4), 4u);
}

// SetPrivateCreation(true) gives new files 0600 and new folders 0700. With it off and the umask at
// 022, they get 0644 and 0755, which is 0666 and 0777 with the 022 bits removed. The switch is
// global and TearDown does not reset it, so it is turned off before any check can stop the test.
TEST_F(FileTable, PrivateCreationMakesOwnerOnlyFilesAndFolders) {
    struct stat st;
    SetPrivateCreation(true);
    OpenFile(1, tmp.Sub("p.bin"), OpenMode::Binary, Access::Write);
    Close(1);
    MakeDir(tmp.Sub("pd"));
    SetPrivateCreation(false);
    ASSERT_EQ(::stat((tmp.Sub("p.bin")).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((tmp.Sub("pd")).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // umask returns the previous mask, which is put back once the files are made.
    const mode_t old = ::umask(022);
    OpenFile(1, tmp.Sub("q.bin"), OpenMode::Binary, Access::Write);
    Close(1);
    MakeDir(tmp.Sub("qd"));
    ::umask(old);
    ASSERT_EQ(::stat((tmp.Sub("q.bin")).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(::stat((tmp.Sub("qd")).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST_F(FileTable, OpeningAFolderIsAnAccessError) {
    // A folder cannot be opened as a file, and the attempt leaves number 1 free.
    EXPECT_EQ(ErrorOf([&] { OpenFile(1, tmp.Path(), OpenMode::Binary, Access::Read); }),
              err::kPathFileAccessError);
    EXPECT_FALSE(IsOpen(1));
}
#endif

// The error carries the err number plus a text naming the file and the OS code. Code 2 means not
// found both as a Windows error and as ENOENT.
TEST_F(FileTable, OsErrorsCarryTheReason) {
    try {
        OpenFile(1, tmp.Sub("missing.bin"), OpenMode::Binary, Access::Read);
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), err::kFileNotFound);
        const std::string text = e.what();
        EXPECT_NE(text.find("missing.bin"), std::string::npos) << text;
#ifdef _WIN32
        EXPECT_NE(text.find("(error 2)"), std::string::npos) << text;
#else
        EXPECT_NE(text.find("(errno 2)"), std::string::npos) << text;
#endif
    }
}
