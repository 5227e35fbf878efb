// Win32: the real find functions, attributes, folders and file operations.
//
// This file must contain only Win32 code.
#include "platform/win32/Win32.h"

#include <vector>

#include "platform/Error.h"
#include "platform/Faults.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

namespace platform {

const char kSep = '\\';
const char* const kSepStr = "\\";

namespace {

using win32::RaiseLastError;
using win32::RaiseLastErrorAs;

static_assert(attr::kReadOnly == FILE_ATTRIBUTE_READONLY &&
                  attr::kHidden == FILE_ATTRIBUTE_HIDDEN &&
                  attr::kSystem == FILE_ATTRIBUTE_SYSTEM &&
                  attr::kDirectory == FILE_ATTRIBUTE_DIRECTORY &&
                  attr::kArchive == FILE_ATTRIBUTE_ARCHIVE &&
                  attr::kNormal == FILE_ATTRIBUTE_NORMAL &&
                  attr::kReparsePoint == FILE_ATTRIBUTE_REPARSE_POINT,
              "attribute bits are the Windows ones");
static_assert(sizeof(FindHandle) == sizeof(HANDLE), "a find HANDLE must fit a FindHandle");

// Joins the two 32-bit halves into one 64-bit count. For example, high 1 and low 5 give
// 4294967301.
uint64_t Time(const FILETIME& t) {
    return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

void Convert(const WIN32_FIND_DATAW& w, FindData& data) {
    data.FileAttributes = w.dwFileAttributes;
    data.CreationTime = Time(w.ftCreationTime);
    data.LastAccessTime = Time(w.ftLastAccessTime);
    data.LastWriteTime = Time(w.ftLastWriteTime);
    data.FileSizeHigh = w.nFileSizeHigh;
    data.FileSizeLow = w.nFileSizeLow;
    data.FileName = win32::Utf8(w.cFileName);
}

}  // namespace

// An injected fault and a pattern that is not UTF-8 both return kInvalidFindHandle rather than
// throwing. Any other handle is open and must be passed to FindClose.
FindHandle FindFirstFile(const std::string& pattern, FindData& data) {
    if (faults::ShouldFail(faults::Op::List)) return kInvalidFindHandle;
    WIN32_FIND_DATAW w{};
    std::wstring wide;
    try {
        wide = win32::Wide(pattern);
    } catch (const RuntimeError&) {
        return kInvalidFindHandle;  // not UTF-8: it matches no name
    }
    HANDLE h = FindFirstFileW(wide.c_str(), &w);
    if (h == INVALID_HANDLE_VALUE) return kInvalidFindHandle;
    Convert(w, data);
    return reinterpret_cast<FindHandle>(h);
}

// Returns false both at the end of the listing and on any error. On false, data is left as it was.
bool FindNextFile(FindHandle handle, FindData& data) {
    if (handle == kInvalidFindHandle) return false;
    WIN32_FIND_DATAW w{};
    if (!FindNextFileW(reinterpret_cast<HANDLE>(handle), &w)) return false;
    Convert(w, data);
    return true;
}

void FindClose(FindHandle handle) {
    if (handle != kInvalidFindHandle) ::FindClose(reinterpret_cast<HANDLE>(handle));
}

// Every failure, an injected one included, is raised as kFileNotFound. The raw Windows bits come
// back unchanged, which the static_asserts above allow.
uint32_t GetAttributes(const std::string& path) {
    if (faults::ShouldFail(faults::Op::Look))
        RaiseLastError(ERROR_ACCESS_DENIED, err::kFileNotFound, "attributes of", path);
    const DWORD a = GetFileAttributesW(win32::Wide(path).c_str());
    if (a == INVALID_FILE_ATTRIBUTES)
        RaiseLastError(GetLastError(), err::kFileNotFound, "attributes of", path);
    return a;
}

// Unlike GetAttributes, a missing file or path is not an error here: it gives an empty Looked.
// Only other failures raise kPathFileAccessError.
Looked Look(const std::string& path) {
    if (faults::ShouldFail(faults::Op::Look))
        RaiseLastError(ERROR_ACCESS_DENIED, err::kPathFileAccessError, "attributes of", path);
    const std::wstring wide = win32::Wide(path);
    const DWORD a = GetFileAttributesW(wide.c_str());
    if (a != INVALID_FILE_ATTRIBUTES) return Looked{true, a};
    const DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return Looked{};
    RaiseLastError(e, err::kPathFileAccessError, "attributes of", path);
}

void SetAttributes(const std::string& path, uint32_t attributes) {
    // Only these five bits can be set. Directory and reparse bits are dropped, so
    // kDirectory|kHidden sets HIDDEN alone, and kDirectory by itself leaves 0, which becomes
    // NORMAL.
    DWORD a = attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                            FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL);
    if (a == 0) a = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileAttributesW(win32::Wide(path).c_str(), a))
        RaiseLastError(GetLastError(), err::kFileNotFound, "set attributes of", path);
}

// Any reparse point counts as a link, junctions included.
bool IsLink(const std::string& path) {
    std::wstring wide;
    try {
        wide = win32::Wide(path);
    } catch (const RuntimeError&) {
        return false;  // not UTF-8: no such file, so no link
    }
    const DWORD a = GetFileAttributesW(wide.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Opening and closing a free file number is the whole check. Whatever OpenFile does on failure is
// what the caller sees.
void CheckReadable(const std::string& path) {
    // Windows has no cheaper question than opening it.
    const int16_t num = FreeFile();
    OpenFile(num, path, OpenMode::Binary, Access::Read);
    Close(num);
}

// Always empty here, whatever the handle.
std::vector<std::string> DanglingLinksPassed(FindHandle /*handle*/) {
    return {};
}

// A missing parent maps to kPathNotFound. Every other failure, an existing name included, maps to
// kPathFileAccessError.
void MakeDir(const std::string& path) {
    if (faults::ShouldFail(faults::Op::MakeFolder))
        RaiseLastError(ERROR_WRITE_FAULT, err::kDeviceIOError, "make folder", path);
    if (!CreateDirectoryW(win32::Wide(path).c_str(), nullptr)) {
        const DWORD e = GetLastError();
        RaiseLastErrorAs(e,
                         e == ERROR_PATH_NOT_FOUND ? err::kPathNotFound : err::kPathFileAccessError,
                         "make folder", path);
    }
}

// Both not-found codes map to kPathNotFound. A folder that is not empty fails with
// kPathFileAccessError.
void RemoveDir(const std::string& path) {
    if (faults::ShouldFail(faults::Op::Remove))
        RaiseLastError(ERROR_WRITE_FAULT, err::kDeviceIOError, "remove folder", path);
    // A junction or folder link is removed itself, never what it points to.
    if (!RemoveDirectoryW(win32::Wide(path).c_str())) {
        const DWORD e = GetLastError();
        RaiseLastErrorAs(e,
                         e == ERROR_PATH_NOT_FOUND || e == ERROR_FILE_NOT_FOUND
                             ? err::kPathNotFound
                             : err::kPathFileAccessError,
                         "remove folder", path);
    }
}

// FALSE lets the copy overwrite an existing destination.
void CopyFile(const std::string& from, const std::string& to) {
    if (!CopyFileW(win32::Wide(from).c_str(), win32::Wide(to).c_str(), FALSE))
        RaiseLastError(GetLastError(), err::kPathFileAccessError, "copy " + from + " to", to);
}

// Without flags, MoveFileW fails when the destination already exists. MoveIntoPlace is the one
// that replaces.
void RenamePath(const std::string& from, const std::string& to) {
    if (faults::ShouldFail(faults::Op::Rename))
        RaiseLastError(ERROR_WRITE_FAULT, err::kDeviceIOError, "rename " + from + " to", to);
    if (!MoveFileW(win32::Wide(from).c_str(), win32::Wide(to).c_str()))
        RaiseLastError(GetLastError(), err::kPathFileAccessError, "rename " + from + " to", to);
}

// Replaces an existing target, and write-through makes the call return only once the move is
// flushed to disk.
void MoveIntoPlace(const std::string& from, const std::string& to) {
    if (faults::ShouldFail(faults::Op::Rename))
        RaiseLastError(ERROR_WRITE_FAULT, err::kDeviceIOError, "replace " + to + " with", from);
    if (!MoveFileExW(win32::Wide(from).c_str(), win32::Wide(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        RaiseLastError(GetLastError(), err::kPathFileAccessError, "replace " + to + " with", from);
}

// Access 0 with BACKUP_SEMANTICS lets folders open as well as files. Full sharing keeps the open
// from blocking others. The handle is closed both on success and when resolving throws.
std::string FinalPath(const std::string& path) {
    const HANDLE h = CreateFileW(win32::Wide(path).c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        RaiseLastError(GetLastError(), err::kFileNotFound, "resolve", path);
    try {
        const std::string final = win32::FinalPathOfHandle(h, "resolve " + path);
        CloseHandle(h);
        return final;
    } catch (...) {
        CloseHandle(h);
        throw;
    }
}

namespace win32 {

// When the buffer is too small, GetFinalPathNameByHandleW returns the size needed including the
// terminator. Otherwise it returns the length without it, so n < size means done. For example, a
// 300-character path into 261 slots returns 301, and the buffer grows to 302.
std::string FinalPathOfHandle(HANDLE h, const std::string& what) {
    std::vector<wchar_t> buf(MAX_PATH + 1);
    DWORD n = 0;
    for (;;) {
        n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()),
                                      FILE_NAME_NORMALIZED);
        if (n == 0) RaiseLastError(GetLastError(), err::kFileNotFound, what);
        if (n < buf.size()) break;
        buf.resize(n + 1);
    }
    const std::string final = Utf8(buf.data(), n);
    // The answer comes in the long form: \\?\C:\... or \\?\UNC\server\share\...
    if (final.compare(0, 8, "\\\\?\\UNC\\") == 0) return "\\" + final.substr(7);
    // "\\?\C:\x" becomes "C:\x".
    if (final.compare(0, 4, "\\\\?\\") == 0) return final.substr(4);
    return final;
}

}  // namespace win32

// A folder reports length 0. Files use the full 64-bit size from both halves.
int64_t FileLen(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA d{};
    if (!GetFileAttributesExW(win32::Wide(path).c_str(), GetFileExInfoStandard, &d))
        RaiseLastError(GetLastError(), err::kFileNotFound, "length of", path);
    if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
    return static_cast<int64_t>((static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow);
}

// Same growth rule as FinalPathOfHandle: a return below the buffer size is the path's length, and
// a larger one is the size needed with the terminator.
std::string CurDir() {
    std::vector<wchar_t> buf(MAX_PATH + 1);
    for (;;) {
        const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data());
        if (n == 0) RaiseLastError(GetLastError(), err::kPathNotFound, "current folder");
        if (n < buf.size()) return win32::Utf8(buf.data(), n);
        buf.resize(n + 1);
    }
}

}  // namespace platform
