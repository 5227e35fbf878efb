// Internal to the runtime layer: the few operating-system primitives the portable parts of
// platform/ (file table, directory search, Kill) are built on. One implementation per platform,
// in posix/ or win32/. Not for use outside platform/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::detail {

// The usual text of a run-time error number, the start of every OS error's message.
const char* ErrorDescription(int number);

// An open OS file: a file descriptor on POSIX, a HANDLE on Windows.
using OsHandle = intptr_t;

enum class Disposition {
    MustExist,       // fail when missing
    CreateKeep,      // create when missing, never shorten
    CreateTruncate,  // create when missing, empty when present
    CreateNew,       // create; fail (58) when anything has the name, a link included
};

// Opens path (UTF-8). Raises RuntimeError (53, 76, 70, 75, ...) with the OS reason.
// noFollow: the last component is never followed when it is a link (error 70).
// length (may be null) receives the file's length as the open's own look at it found it (after
// any emptying), so a caller needs no second call for it.
OsHandle OsOpen(const std::string& path, bool read, bool write, Disposition disposition,
                bool noFollow, int64_t* length = nullptr);
void OsClose(OsHandle h);

// Owns an OsHandle inside platform/: closes it on every way out.
class OsHandleOwner {
  public:
    explicit OsHandleOwner(OsHandle h) : h_(h) {}
    ~OsHandleOwner() { OsClose(h_); }
    OsHandleOwner(const OsHandleOwner&) = delete;
    OsHandleOwner& operator=(const OsHandleOwner&) = delete;
    OsHandle Get() const { return h_; }

  private:
    OsHandle h_;
};
// Reads up to n bytes at 0-based offset; fewer only at the end of the file. Raises 57.
size_t OsRead(OsHandle h, int64_t offset, void* buffer, size_t n);
// Writes all n bytes at 0-based offset. Raises 61 (disk full) or 57.
void OsWrite(OsHandle h, int64_t offset, const void* buffer, size_t n);
int64_t OsSize(OsHandle h);
void OsTruncate(OsHandle h, int64_t length);
// Copies up to n bytes with the platform's fast path; returns the bytes copied (less than n
// only at the source's end). Raises as OsRead / OsWrite.
size_t OsCopy(OsHandle dst, int64_t dstOffset, OsHandle src, int64_t srcOffset, size_t n);
// The portable copy behind OsCopy: OsRead / OsWrite through one 64 KiB buffer.
size_t CopyByReadWrite(OsHandle dst, int64_t dstOffset, OsHandle src, int64_t srcOffset, size_t n);

// The file table's side of handles opened elsewhere in platform/ (platform/Folder.h): AdoptHandle
// files h under the lowest free number (opened Binary with the given access) and returns it; when
// no number is free h is closed and error 67 raised. HandleOf: the handle open under num (error
// 52 when num is not open). The form with num files h under that number instead: error 55 when
// num is in use, 52 when it is bad; h is closed then.
int16_t AdoptHandle(OsHandle h, bool read, bool write);
void AdoptHandle(int16_t num, OsHandle h, bool read, bool write);
OsHandle HandleOf(int16_t num);

// POSIX permission bits of an open file (st_mode & 07777), and setting them through the handle
// (fchmod, never a path that could have become a link). Windows: 0, and nothing to set.
uint32_t OsMode(OsHandle h);
void OsSetMode(OsHandle h, uint32_t mode);

// Fills buffer with bytes from the system's unpredictable random source. Raises 5 when it fails.
void OsRandomBytes(void* buffer, size_t n);
// length letters and digits from OsRandomBytes: the unguessable part of a temporary name.
std::string RandomName(size_t length);

// The first line of path with its LF, read in order from its start: see ReadLeadingLine.
std::string OsReadLeadingLine(const std::string& path, size_t most);

// Deletes one file (or link) by exact path. Raises 53 / 75 / 70 with the OS reason.
void OsDeleteFile(const std::string& path);

// Wildcard match of one UTF-8 name against a UTF-8 pattern with * and ? (one character each),
// case-insensitive by the Windows-1252 folding of UpperUtf8; characters outside Windows-1252
// match only themselves. A pattern ending in ".*" also matches a name without a dot ("a.*"
// matches "a"), as on Windows.
bool WildcardMatch(const std::string& pattern, const std::string& name);
bool HasWildcards(const std::string& s);

// Windows-1252 upper / lower case of one byte.
// Appends the UTF-8 form of one code point (up to U+10FFFF; a surrogate gets its own 3-byte form).
void AppendUtf8(std::string& out, uint32_t cp);

unsigned char UpperAnsiByte(unsigned char c);
unsigned char LowerAnsiByte(unsigned char c);

}  // namespace platform::detail
