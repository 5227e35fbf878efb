// The process-wide file table: numbers, open modes, positions and text lines. Portable; the
// OS calls are the primitives of platform/detail/Os.h.
#include "platform/File.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/Error.h"
#include "platform/Faults.h"
#include "platform/detail/Os.h"

namespace platform {

namespace detail {

// Copies through a buffer of at most 64 KiB, or smaller when n is smaller. With n 100000 it reads
// 65536 bytes, then asks for 34464. Each pass writes exactly what was read. A read of zero, or one
// shorter than asked, is taken as the source's end, so the result is less than n only there.
size_t CopyByReadWrite(OsHandle dst, int64_t dstOffset, OsHandle src, int64_t srcOffset, size_t n) {
    std::vector<char> buf(std::min<size_t>(n, 64 * 1024));
    size_t done = 0;
    while (done < n) {
        const size_t want = std::min(buf.size(), n - done);
        const size_t got = OsRead(src, srcOffset + static_cast<int64_t>(done), buf.data(), want);
        if (got == 0) break;
        OsWrite(dst, dstOffset + static_cast<int64_t>(done), buf.data(), got);
        done += got;
        if (got < want) break;
    }
    return done;
}

}  // namespace detail

namespace {

using detail::Disposition;
using detail::OsHandle;

// Holds one file number's state. gSlots is indexed by the number itself, so entry 0 is never used
// and 511 is the last. A closing or failed open resets the slot to Slot{}, so no field of an old
// file carries over.
struct Slot {
    bool open = false;
    OsHandle handle = -1;
    OpenMode mode = OpenMode::Binary;
    bool canRead = false;
    bool canWrite = false;
    // Kept 0-based, one less than the 1-based positions callers pass. Text and byte I/O share it,
    // so PrintText after GetBytes writes just past the bytes read.
    int64_t pos =
        0;  // 0-based: next line to read or write; after GetBytes/PutBytes, just past them
    int32_t recordLength = 128;
    int64_t openLength = -1;  // the length the open found; -1 for a handle adopted from elsewhere
};

// Guards every slot. Each call on a slot holds it across its system calls, so two threads never
// move one file's pos at once.
std::mutex gMutex;
Slot gSlots[kMaxFileNumber + 1];
std::atomic<bool> gPrivateCreation{false};

void CheckNumber(int16_t num) {
    if (num < 1 || num > kMaxFileNumber)
        Raise(err::kBadFileNameOrNumber, "Bad file name or number: " + std::to_string(num));
}

Slot& OpenSlot(int16_t num) {
    CheckNumber(num);
    Slot& s = gSlots[num];
    if (!s.open)
        Raise(err::kBadFileNameOrNumber,
              "Bad file name or number: file " + std::to_string(num) + " is not open");
    return s;
}

Slot& ReadableSlot(int16_t num) {
    Slot& s = OpenSlot(num);
    if (!s.canRead)
        Raise(err::kBadFileMode,
              "Bad file mode: file " + std::to_string(num) + " is not open for reading");
    return s;
}

Slot& WritableSlot(int16_t num) {
    Slot& s = OpenSlot(num);
    if (!s.canWrite)
        Raise(err::kBadFileMode,
              "Bad file mode: file " + std::to_string(num) + " is not open for writing");
    return s;
}

// Position 1 is byte offset 0; 0 and negatives are refused before any read or write.
void CheckPosition(int64_t pos) {
    if (pos < 1) Raise(err::kBadFileNameOrNumber, "Bad record number: " + std::to_string(pos));
}

void InjectedRead() {
    if (faults::ShouldFail(faults::Op::Read))
        Raise(err::kDeviceIOError, "Device I/O error (injected fault)");
}

void InjectedWrite() {
    if (faults::ShouldFail(faults::Op::Write)) Raise(err::kDiskFull, "Disk full (injected fault)");
}

// Checks run in this order: number range (52), number in use (55), empty path (52), then the
// injected fault (75), all before the OS is asked. The slot is written only after OsOpen returns,
// so a failing open leaves the number free.
void Open(int16_t num, const std::string& path, OpenMode mode, Access access, int32_t recordLength,
          bool noFollow, bool createNew = false) {
    std::lock_guard<std::mutex> lock(gMutex);
    CheckNumber(num);
    Slot& s = gSlots[num];
    if (s.open) Raise(err::kFileAlreadyOpen, "File already open: number " + std::to_string(num));
    if (path.empty()) Raise(err::kBadFileNameOrNumber, "Bad file name or number: empty path");

    bool read = false, write = false;
    Disposition disp = Disposition::MustExist;
    switch (mode) {
        case OpenMode::Input:
            read = true;
            break;
        case OpenMode::Output:
            write = true;
            disp = Disposition::CreateTruncate;
            break;
        case OpenMode::Append:
            write = true;
            disp = Disposition::CreateKeep;
            break;
        case OpenMode::Binary:
        case OpenMode::Random:
            // Access::Read opens read-only and needs the file to exist. Write or ReadWrite create
            // a missing file and keep an existing one's bytes.
            read = access != Access::Write;
            write = access != Access::Read;
            disp = write ? Disposition::CreateKeep : Disposition::MustExist;
            break;
    }
    // A new-file request overrides whatever disposition the mode chose.
    if (createNew) disp = Disposition::CreateNew;
    if (faults::ShouldFail(faults::Op::Open))
        Raise(err::kPathFileAccessError, "Path/File access error (injected fault): " + path);

    int64_t openLength = -1;
    const OsHandle h = detail::OsOpen(path, read, write, disp, noFollow, &openLength);
    s = Slot{};
    s.openLength = openLength;
    s.open = true;
    s.handle = h;
    s.mode = mode;
    s.canRead = read;
    s.canWrite = write;
    s.recordLength = recordLength;
    // Append starts pos at the current size. If the size cannot be read, the handle is closed and
    // the slot cleared, so the number is not left half open.
    if (mode == OpenMode::Append) {
        try {
            s.pos = detail::OsSize(h);
        } catch (...) {
            detail::OsClose(h);
            s = Slot{};
            throw;
        }
    }
}

// A slot taking over a handle opened elsewhere in platform/, as a Binary file.
void FillAdopted(Slot& s, OsHandle h, bool read, bool write) {
    s = Slot{};
    s.open = true;
    s.handle = h;
    s.mode = OpenMode::Binary;
    s.canRead = read;
    s.canWrite = write;
}

}  // namespace

namespace detail {

// The handle is closed before raising, so it is consumed whether or not a slot takes it.
// CheckNumber raises 52 for a number out of range, leaving 55 for one in use.
void AdoptHandle(int16_t num, OsHandle h, bool read, bool write) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (num < 1 || num > kMaxFileNumber || gSlots[num].open) {
        OsClose(h);
        CheckNumber(num);
        Raise(err::kFileAlreadyOpen, "File already open: number " + std::to_string(num));
    }
    FillAdopted(gSlots[num], h, read, write);
}

}  // namespace detail

int16_t FreeFile() {
    std::lock_guard<std::mutex> lock(gMutex);
    for (int16_t n = 1; n <= kMaxFileNumber; ++n)
        if (!gSlots[n].open) return n;
    Raise(err::kTooManyFiles, "Too many files: every file number is in use");
}

void OpenFile(int16_t num, const std::string& path, OpenMode mode, Access access,
              int32_t recordLength) {
    Open(num, path, mode, access, recordLength, false);
}

void OpenFileNoFollow(int16_t num, const std::string& path, OpenMode mode, Access access) {
    Open(num, path, mode, access, 128, true);
}

namespace detail {

// Takes the lowest free number, as FreeFile does; with none free it closes h before raising 67.
int16_t AdoptHandle(OsHandle h, bool read, bool write) {
    std::lock_guard<std::mutex> lock(gMutex);
    for (int16_t n = 1; n <= kMaxFileNumber; ++n) {
        if (gSlots[n].open) continue;
        FillAdopted(gSlots[n], h, read, write);
        return n;
    }
    OsClose(h);
    Raise(err::kTooManyFiles, "Too many files: every file number is in use");
}

OsHandle HandleOf(int16_t num) {
    std::lock_guard<std::mutex> lock(gMutex);
    return OpenSlot(num).handle;
}

}  // namespace detail

void OpenFileNew(int16_t num, const std::string& path) {
    Open(num, path, OpenMode::Binary, Access::ReadWrite, 128, true, true);
}

namespace detail {

// Each random byte is folded onto the 36 letters and digits by its value modulo 36: a byte of 200
// gives 200 % 36 = 20, the letter u.
std::string RandomName(size_t length) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string bytes(length, '\0');
    OsRandomBytes(&bytes[0], length);
    for (char& c : bytes) c = kLetters[static_cast<unsigned char>(c) % 36];
    return bytes;
}

}  // namespace detail

// Up to 100 names are tried; a clash with an existing name on the 100th try is rethrown as 58.
std::string OpenUniqueFile(int16_t num, const std::string& start, const std::string& end) {
    constexpr int kTries = 100;
    for (int attempt = 1;; ++attempt) {
        const std::string name = start + detail::RandomName(12) + end;
        try {
            OpenFileNew(num, name);
            return name;
        } catch (const RuntimeError& e) {
            // Only a name already taken is worth another try; any other failure is the answer.
            if (e.Number() != err::kFileAlreadyExists || attempt == kTries) throw;
        }
    }
}

uint32_t FileMode(int16_t num) {
    std::lock_guard<std::mutex> lock(gMutex);
    return detail::OsMode(OpenSlot(num).handle);
}

void SetFileMode(int16_t num, uint32_t mode) {
    std::lock_guard<std::mutex> lock(gMutex);
    detail::OsSetMode(OpenSlot(num).handle, mode);
}

// Counted and failed as one open and one read for fault injection, though no file number is used.
std::string ReadLeadingLine(const std::string& path, size_t most) {
    if (faults::ShouldFail(faults::Op::Open))
        Raise(err::kPathFileAccessError, "Path/File access error (injected fault): " + path);
    InjectedRead();
    return detail::OsReadLeadingLine(path, most);
}

bool IsOpen(int16_t num) {
    std::lock_guard<std::mutex> lock(gMutex);
    return num >= 1 && num <= kMaxFileNumber && gSlots[num].open;
}

void Close(int16_t num) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (num < 1 || num > kMaxFileNumber || !gSlots[num].open) return;
    detail::OsClose(gSlots[num].handle);
    gSlots[num] = Slot{};
}

void CloseAll() {
    std::lock_guard<std::mutex> lock(gMutex);
    for (int16_t n = 1; n <= kMaxFileNumber; ++n) {
        if (gSlots[n].open) {
            detail::OsClose(gSlots[n].handle);
            gSlots[n] = Slot{};
        }
    }
}

// Reads at offset pos - 1 and leaves pos just past what was read. With pos 1, n 10 and a 4-byte
// file, got is 4, bytes 4 to 9 of buffer are zeroed and s.pos becomes 4.
size_t GetBytes(int16_t num, int64_t pos, void* buffer, size_t n) {
    std::lock_guard<std::mutex> lock(gMutex);
    Slot& s = ReadableSlot(num);
    CheckPosition(pos);
    InjectedRead();
    const size_t got = detail::OsRead(s.handle, pos - 1, buffer, n);
    if (got < n) std::memset(static_cast<char*>(buffer) + got, 0, n - got);
    s.pos = pos - 1 + static_cast<int64_t>(got);
    return got;
}

// Unlike GetBytes, pos advances by the full n.
void PutBytes(int16_t num, int64_t pos, const void* buffer, size_t n) {
    std::lock_guard<std::mutex> lock(gMutex);
    Slot& s = WritableSlot(num);
    CheckPosition(pos);
    InjectedWrite();
    detail::OsWrite(s.handle, pos - 1, buffer, n);
    s.pos = pos - 1 + static_cast<int64_t>(n);
}

int64_t LengthOf(int16_t num) {
    std::lock_guard<std::mutex> lock(gMutex);
    return detail::OsSize(OpenSlot(num).handle);
}

// openLength is -1 only for adopted handles, which have no open-time length, so those ask the OS
// now.
int64_t LengthAtOpen(int16_t num) {
    std::lock_guard<std::mutex> lock(gMutex);
    const Slot& s = OpenSlot(num);
    return s.openLength >= 0 ? s.openLength : detail::OsSize(s.handle);
}

// A length below zero raises 5 before the fault check. pos is left where it was, even if that is
// past the new end.
void SetLength(int16_t num, int64_t length) {
    std::lock_guard<std::mutex> lock(gMutex);
    Slot& s = WritableSlot(num);
    if (length < 0) Raise(err::kInvalidProcedureCall, "Invalid procedure call: negative length");
    if (faults::ShouldFail(faults::Op::Truncate))
        Raise(err::kDeviceIOError, "Device I/O error: set length (injected fault)");
    detail::OsTruncate(s.handle, length);
}

// Reads from pos in 4096-byte chunks until an LF, then moves pos past the LF and drops one CR
// before it. For "ab\r\ncd", the first call returns "ab" with pos 4. The second finds no LF and
// returns "cd" with pos 6. A third reads nothing and raises 62. A CR that ends one chunk, with its
// LF starting the next, is still dropped, because it is already in line.
std::string LineInput(int16_t num) {
    std::lock_guard<std::mutex> lock(gMutex);
    Slot& s = ReadableSlot(num);
    InjectedRead();
    std::string line;
    char chunk[4096];
    bool any = false;
    for (;;) {
        const size_t got = detail::OsRead(s.handle, s.pos, chunk, sizeof chunk);
        if (got == 0) break;
        any = true;
        const char* lf = static_cast<const char*>(std::memchr(chunk, '\n', got));
        if (lf) {
            const size_t used = static_cast<size_t>(lf - chunk);
            line.append(chunk, used);
            s.pos += static_cast<int64_t>(used) + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        line.append(chunk, got);
        s.pos += static_cast<int64_t>(got);
    }
    if (!any) Raise(err::kInputPastEnd, "Input past end of file");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Writes at the shared pos, not at the file's end, and advances pos by the text's size.
void PrintText(int16_t num, const std::string& text) {
    std::lock_guard<std::mutex> lock(gMutex);
    Slot& s = WritableSlot(num);
    InjectedWrite();
    detail::OsWrite(s.handle, s.pos, text.data(), text.size());
    s.pos += static_cast<int64_t>(text.size());
}

// Always writes CR LF, whatever the platform; LineInput strips either ending when reading back.
void PrintLine(int16_t num, const std::string& text) {
    PrintText(num, text + "\r\n");
}

// Needs only an open number, not read access. It compares pos with the current size, so bytes
// added after the last read make it false again.
bool EndOfFile(int16_t num) {
    std::lock_guard<std::mutex> lock(gMutex);
    Slot& s = OpenSlot(num);
    return s.pos >= detail::OsSize(s.handle);
}

// Both files' pos end just past the bytes copied; when dst and src are the same number, the
// destination's value is the one kept.
size_t CopyBytes(int16_t dst, int64_t dstPos, int16_t src, int64_t srcPos, size_t n) {
    std::lock_guard<std::mutex> lock(gMutex);
    Slot& d = WritableSlot(dst);
    Slot& s = ReadableSlot(src);
    CheckPosition(dstPos);
    CheckPosition(srcPos);
    InjectedRead();
    InjectedWrite();
    const size_t done = detail::OsCopy(d.handle, dstPos - 1, s.handle, srcPos - 1, n);
    s.pos = srcPos - 1 + static_cast<int64_t>(done);
    d.pos = dstPos - 1 + static_cast<int64_t>(done);
    return done;
}

// An atomic flag, read and set without gMutex.
void SetPrivateCreation(bool on) {
    gPrivateCreation = on;
}
bool PrivateCreation() {
    return gPrivateCreation;
}

}  // namespace platform
