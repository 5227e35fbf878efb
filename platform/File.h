// The process-wide file table: files are named by small numbers and read and written by
// 1-based position (positional I/O, no shared file pointer).
//
// Open modes:
//   Binary/Random, Access::Read        the file must exist
//   Binary/Random, Access::Write/ReadWrite  a missing file is created; an existing one is NOT
//   shortened Input                              text input, the file must exist Output text
//   output, created or emptied Append                             text output at the end, created
//   when missing
// Paths are UTF-8, whatever characters they hold (POSIX passes them to the OS unchanged).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

enum class OpenMode { Input, Output, Append, Binary, Random };
enum class Access { Read, Write, ReadWrite };

constexpr int16_t kMaxFileNumber = 511;

// The lowest file number not in use (1..511); error 67 when every number is taken.
int16_t FreeFile();

// Opens path under num. Errors: 55 when num is in use, 52 for a bad number,
// 53 / 76 / 70 / 75 translated from the OS, with the OS reason in the text.
void OpenFile(int16_t num, const std::string& path, OpenMode mode, Access access,
              int32_t recordLength = 128);
// As OpenFile, but the last component of path is never followed when it is a symbolic link
// (POSIX O_NOFOLLOW, Windows reparse point): error 70 then. Used by safe extraction.
void OpenFileNoFollow(int16_t num, const std::string& path, OpenMode mode, Access access);
// Creates path as a new file and opens it for reading and writing under num. Fails (58) when
// anything already has that name, a link or a dangling link included: nothing is ever opened or
// created through a link (POSIX O_CREAT|O_EXCL|O_NOFOLLOW, Windows CREATE_NEW).
void OpenFileNew(int16_t num, const std::string& path);
// As OpenFileNew for the path start + 12 unpredictable letters and digits + end (the system's
// random source, so another user cannot guess it in advance); another name is tried when one is
// taken. Returns the path created.
std::string OpenUniqueFile(int16_t num, const std::string& start, const std::string& end);
bool IsOpen(int16_t num);
void Close(int16_t num);  // closing a number not in use does nothing
void CloseAll();

// Reads up to n bytes at 1-based position pos. A read past the end never returns garbage:
// the bytes not available are set to zero and the return value says how many were read.
// Errors: 52 for a number not open, 54 for a file not open for reading, 63-style bad
// position (pos < 1) as 52 "Bad record number", OS failures as 57.
size_t GetBytes(int16_t num, int64_t pos, void* buffer, size_t n);

// Writes n bytes at 1-based position pos; a short write is an error (61 disk full, or 57).
void PutBytes(int16_t num, int64_t pos, const void* buffer, size_t n);

int64_t LengthOf(int16_t num);
// The length the file had when it was opened under num, as the open itself found it: no further
// system call (a handle adopted from elsewhere is asked now). What a reader that opens, checks
// the length and reads once wants; LengthOf for the length now.
int64_t LengthAtOpen(int16_t num);
// Cuts (or extends with zeros) the open file to length bytes.
void SetLength(int16_t num, int64_t length);

// Text files: one line without its line end (CR LF or LF); error 62 at the end of the file.
std::string LineInput(int16_t num);
void PrintLine(int16_t num, const std::string& text);  // writes text and CR LF
void PrintText(int16_t num, const std::string& text);  // writes text only
bool EndOfFile(int16_t num);

// Copies n bytes between two open files by position, in the fastest way the platform has
// (copy_file_range where available); returns the bytes copied, less than n only at the source's
// end.
size_t CopyBytes(int16_t dst, int64_t dstPos, int16_t src, int64_t srcPos, size_t n);

// The bytes at the start of path up to and including its first LF, read in order rather than by
// position, so a pipe, a FIFO (waited on until a writer opens it), /dev/stdin or a terminal is
// read as a regular file is; at most most + 1 bytes (more than most says the line is longer).
// Not through the file table. Errors as opening and reading (53, 75, 70, 57).
std::string ReadLeadingLine(const std::string& path, size_t most);

// POSIX permission bits of an open file (07777 of st_mode), and setting them through the open
// file rather than by path. Windows has no such bits: 0, and setting does nothing.
uint32_t FileMode(int16_t num);
void SetFileMode(int16_t num, uint32_t mode);

// Files and folders the process creates from now on are private to the user when set
// (POSIX: files 0600, folders 0700); otherwise the usual umask-based modes. No effect on Windows.
void SetPrivateCreation(bool on);
bool PrivateCreation();

}  // namespace platform
