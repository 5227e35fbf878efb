// modFileSystem: byte transforms (Base64, the keyed scrambler, the checksum stamp) and file tools
// (whole-file reading and writing, chunked copying, comparing, wiping, and operations that report
// success as a flag).
//
// Unless a comment says otherwise, errors are run-time errors (platform::RuntimeError) that go to
// the caller; files a procedure opened are closed before any error leaves it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Numeric.h"

namespace modFileSystem {

using ByteArray = std::vector<uint8_t>;

// Standard Base64 (RFC 4648) of the text's bytes, padded with "=", without line breaks.
std::string EncodeBase64(const std::string& Text);

// XORs Data with a key stream drawn from the shared pseudo-random generator, reseeded with the
// sum of the key bytes modulo 2^24. Scrambling twice with the same key restores the data; the key
// stream does not depend on Data. Error 9 when Key is empty and Data is not.
void ScrambleBytes(ByteArray& Data, const ByteArray& Key);
void ScrambleData(ByteArray& Data, const ByteArray& Key);    // ScrambleBytes
void UnscrambleData(ByteArray& Data, const ByteArray& Key);  // ScrambleBytes

// Rotates a 32-bit value left by one bit, in place; returns the new value.
int32_t rotateleft1(int32_t& Value);

// Reads Source, zeroes bytes 12..15, computes sum = rotateleft1(sum) + byte over every byte
// (signed 32-bit, overflow is error 6), stores the sum low byte first at 12..15 and writes the
// bytes to Dest, which must already exist as a file (error 53 otherwise) and is left holding
// exactly them. Source and Dest may be the same. Error 9 for a file shorter than 16 bytes.
// On any error Dest is not touched.
void StampChecksum(const std::string& Source, const std::string& Dest);

// The whole file as bytes (empty for an empty file). Error 6 for a file of 2 GiB or more.
void ReadFileBytes(const std::string& Path, ByteArray& Bytes);
// Replaces the file's contents with exactly Bytes (created when missing).
void WriteFileBytes(const std::string& Path, const ByteArray& Bytes);
// Creates the file or cuts it to zero length: true, or no value after any error.
std::optional<bool> TruncateFile(const std::string& Path);
// The file's bytes as text with every byte 0 replaced by a space; "" for an empty file.
std::string ReadTextFile(const std::string& Path);
// Replaces the file's contents with exactly Text (no line break is added).
void WriteTextFile(const std::string& Text, const std::string& Path);
// Writes Text's bytes and a 0 byte at 1-based Pos of an open file; Pos ends just after the zero.
void PutZString(int16_t FileNum, int32_t& Pos, const std::string& Text);

// Copies the file Source over Dest (created when missing, cut to Source's length) with one
// 1 MiB buffer. True; errors go to the caller (a missing Source leaves no Dest behind).
bool CopyFileChunked(const std::string& Source, const std::string& Dest);
// Copies ByteCount bytes (a byte count times 10,000, rounded to whole bytes) from SrcFileNum at
// SrcPos to DestFileNum at DestPos in 32 KiB chunks. False after any error (what was written
// stays), also when the source ends before ByteCount bytes or ByteCount is negative.
bool CopyFileRange(int16_t DestFileNum, int32_t DestPos, int16_t SrcFileNum, int32_t SrcPos,
                   platform::Currency ByteCount);
// Empty when the lengths differ; otherwise N + 1 elements where element i is 1 when the bytes
// at position i + 1 differ and 0 when equal, and element N is 0.
ByteArray CompareFiles(const std::string& Path1, const std::string& Path2);
// Overwrites the file six times with bytes drawn from the shared generator (not reseeded),
// keeping its length, then deletes it. A missing file is created empty and deleted.
void WipeFile(const std::string& Path);
// Whether Path can be opened for writing; a missing file is created empty and stays.
bool CanWriteFile(const std::string& Path);

// One platform operation each; true when it succeeded, false after any error.
bool TryCopyFile(const std::string& Source, const std::string& Dest);
bool TryRenameFile(const std::string& OldPath, const std::string& NewPath);
// Deletes the plain files Path names (wildcards allowed); matching nothing is a failure.
bool TryDeleteFile(const std::string& Path);
// Starts the program of CommandLine (split into arguments, never run through a shell) without
// waiting. WindowStyle is a show-state code: 0-4 or 6; any other is a failure.
bool TryRunProgram(const std::string& CommandLine, int32_t WindowStyle);

// Lets the shell open Path with its associated program, in a normal window. Returns the shell's
// answer: above 32 on success, an error code (2: file not found, 31: no application) otherwise.
int32_t ShellOpen(const std::string& Path);
// The same with the show state the system's shell takes as its default.
int32_t ShellOpenDefault(const std::string& Path);

// Deletes every plain file directly inside the folder Path (with or without the trailing
// separator), then removes the folder; true. A folder without files is not an error. Other
// errors go to the caller, a failed deletion before the folder is removed.
bool DeleteFolderFiles(const std::string& Path);

}  // namespace modFileSystem
