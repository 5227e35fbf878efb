// Win32: the private folder, held open without delete sharing while claimed (so it cannot be
// renamed or removed under us); reparse points are never followed.
//
// This file must contain only Win32 code.
#include "platform/win32/Win32.h"

#include "platform/Error.h"
#include "platform/PrivateFolder.h"
#include "platform/detail/Os.h"

namespace platform {

namespace {

// Combines the volume serial number with the 64-bit file index, so two handles with equal
// identities name the same file on the same volume; for example, high 1 and low 5 give index
// 0x100000005.
FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
    FileIdentity id;
    id.Device = info.dwVolumeSerialNumber;
    id.Index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id.Known = true;
    return id;
}

// Raises kPermissionDenied with "Permission denied: <path> <why>; it is not used" and never
// returns, so each caller closes its handle before calling it.
[[noreturn]] void NotOurs(const std::string& path, const std::string& why) {
    Raise(err::kPermissionDenied, "Permission denied: " + path + " " + why + "; it is not used");
}

// Keeps at least three characters so a drive root survives: "C:\work\\" becomes "C:\work", while
// "C:\" stays as it is.
std::string Trimmed(std::string path) {
    while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    return path;
}

// Opens path itself (a reparse point is not followed; folders too) with the given access.
HANDLE OpenItself(const std::string& path, DWORD access, DWORD share) {
    return CreateFileW(win32::Wide(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace

// Makes the folder or accepts an existing one, then opens the folder itself and checks that it is
// a real folder. The open handle and the folder's identity are kept until Release. SharedByRuns is
// ignored, and path_ keeps the caller's untrimmed spelling.
PrivateFolder PrivateFolder::Claim(const std::string& FolderPath, bool /*SharedByRuns*/) {
    const std::string path = Trimmed(FolderPath);
    PrivateFolder f;
    f.path_ = FolderPath;
    // made_ is set only when this call created the folder; Release reads it to decide whether to
    // remove the folder.
    if (CreateDirectoryW(win32::Wide(path).c_str(), nullptr)) {
        f.made_ = true;
    } else {
        const DWORD e = GetLastError();
        if (e != ERROR_ALREADY_EXISTS)
            win32::RaiseLastError(e, err::kPathFileAccessError, "make folder", FolderPath);
    }
    // No FILE_SHARE_DELETE: while we hold it, nobody renames or removes the folder.
    HANDLE h = OpenItself(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (h == INVALID_HANDLE_VALUE)
        win32::RaiseLastError(GetLastError(), err::kPathFileAccessError, "open folder", FolderPath);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) {
        const DWORD e = GetLastError();
        CloseHandle(h);
        win32::RaiseLastError(e, err::kPathFileAccessError, "open folder", FolderPath);
    }
    // The attributes come from the opened handle, not from the path, so the object checked is the
    // one that stays held.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        CloseHandle(h);
        NotOurs(FolderPath, "is a reparse point");
    }
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(h);
        NotOurs(FolderPath, "is not a folder");
    }
    // This handle lacks FILE_SHARE_DELETE, which is what holds the folder in place until Release.
    f.handle_ = reinterpret_cast<intptr_t>(h);
    f.folder_ = IdentityOf(info);
    return f;
}

// Clears any non-folder entry at Name, creates a fresh file, records its identity in file_ for
// ReopenFile and RemoveFile, and hands the handle to slot Num.
void PrivateFolder::CreateNewFile(int16_t Num, const std::string& Name) {
    const std::string full = Trimmed(path_) + "\\" + Name;
    if (!Claimed()) Raise(err::kPathNotFound, "Path not found: " + full + " (no private folder)");

    const std::wstring wide = win32::Wide(full);
    // A folder found at Name is left in place, so the CREATE_NEW below fails and raises.
    const DWORD old = GetFileAttributesW(wide.c_str());
    if (old != INVALID_FILE_ATTRIBUTES) {
        // A link goes itself (never what it points to); a plain file goes; a folder stays.
        if (old & FILE_ATTRIBUTE_REPARSE_POINT) {
            if (old & FILE_ATTRIBUTE_DIRECTORY)
                RemoveDirectoryW(wide.c_str());
            else
                DeleteFileW(wide.c_str());
        } else if (!(old & FILE_ATTRIBUTE_DIRECTORY)) {
            // Setting adopted_ lets Release remove the folder even though this run did not create
            // it.
            adopted_ = true;  // another run's working file: the folder is ours
            DeleteFileW(wide.c_str());
        }
    }
    // CREATE_NEW fails if anything is still at the name, such as a deletion that was refused, so
    // an existing file is never opened in place.
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        win32::RaiseLastError(GetLastError(), err::kPathFileAccessError, "create", full);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) {
        const DWORD e = GetLastError();
        CloseHandle(h);
        win32::RaiseLastError(e, err::kPathFileAccessError, "create", full);
    }
    // file_ is overwritten on each call; only the most recently created file is remembered.
    file_ = IdentityOf(info);
    detail::AdoptHandle(Num, reinterpret_cast<detail::OsHandle>(h), true, true);
}

// Accepts the file only if it is a plain file whose identity equals file_; otherwise the handle is
// closed and the call raises.
void PrivateFolder::ReopenFile(int16_t Num, const std::string& Name) {
    const std::string full = Trimmed(path_) + "\\" + Name;
    if (!Claimed()) Raise(err::kPathNotFound, "Path not found: " + full + " (no private folder)");
    HANDLE h = CreateFileW(win32::Wide(full).c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        win32::RaiseLastError(GetLastError(), err::kPathFileAccessError, "open", full);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || IdentityOf(info) != file_) {
        CloseHandle(h);
        NotOurs(full, "is not the file made there");
    }
    detail::AdoptHandle(Num, reinterpret_cast<detail::OsHandle>(h), true, true);
}

// Reports failure as false instead of raising. It deletes only when the entry at Name is the
// recorded file, then forgets file_. The catch absorbs exceptions such as those from path
// conversion, because the method is noexcept.
bool PrivateFolder::RemoveFile(const std::string& Name) noexcept {
    if (!Claimed() || !file_.Known) return false;
    try {
        const std::string full = Trimmed(path_) + "\\" + Name;
        HANDLE h = OpenItself(full, FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        if (h == INVALID_HANDLE_VALUE) return false;
        BY_HANDLE_FILE_INFORMATION info{};
        const bool same = GetFileInformationByHandle(h, &info) && IdentityOf(info) == file_;
        CloseHandle(h);
        if (!same || !DeleteFileW(win32::Wide(full).c_str())) return false;
        file_ = FileIdentity{};
        return true;
    } catch (...) {
        return false;
    }
}

void PrivateFolder::Release() noexcept {
    if (!Claimed()) return;
    // This must be closed first: the claim handle denies delete sharing, so RemoveDirectoryW would
    // fail while it is open.
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = kNoHandle;
    if (made_ || adopted_) {
        try {
            const std::string path = Trimmed(path_);
            // Only the folder claimed, and only when empty: RemoveDirectory refuses anything else.
            HANDLE h = OpenItself(path, FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
            if (h != INVALID_HANDLE_VALUE) {
                BY_HANDLE_FILE_INFORMATION info{};
                const bool same = GetFileInformationByHandle(h, &info) &&
                                  !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                                  IdentityOf(info) == folder_;
                CloseHandle(h);
                if (same) RemoveDirectoryW(win32::Wide(path).c_str());
            }
        } catch (...) {
        }
    }
    // Resets all state, so a second Release returns at once and a later CreateNewFile raises until
    // the folder is claimed again.
    made_ = false;
    adopted_ = false;
    folder_ = FileIdentity{};
    file_ = FileIdentity{};
}

}  // namespace platform
