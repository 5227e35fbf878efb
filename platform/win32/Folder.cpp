// Win32: open folders as handles that do not share deletion, so a folder held cannot be renamed
// or removed (nor one of its parents replaced) while it is held; each child is opened with
// FILE_FLAG_OPEN_REPARSE_POINT and refused when it is a reparse point.
//
// This file must contain only Win32 code.
#define _CRT_RAND_S
#include "platform/Folder.h"

#include <stdlib.h>

#include <utility>
#include <vector>

#include "platform/Error.h"
#include "platform/Faults.h"
#include "platform/detail/Os.h"
#include "platform/win32/Win32.h"

namespace platform {

FileIdentity win32::IdentityOfHandle(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    FileIdentity id;
    if (!GetFileInformationByHandle(h, &info)) return id;
    id.Device = info.dwVolumeSerialNumber;
    id.Index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id.Known = true;
    return id;
}

namespace {

using win32::IdentityOfHandle;

HANDLE H(intptr_t h) {
    return reinterpret_cast<HANDLE>(h);
}

// A failure with the system's reason for error e and what it means to a person.
FolderOutcome Failure(FolderStatus status, DWORD e, const std::string& what) {
    FailureKind kind = FailureKind::Other;
    if (e == ERROR_DISK_FULL || e == ERROR_HANDLE_DISK_FULL) kind = FailureKind::NoSpace;
    if (e == ERROR_ACCESS_DENIED || e == ERROR_WRITE_PROTECT) kind = FailureKind::NotAllowed;
    SystemFailure system{static_cast<int>(e), what, "", win32::SystemMessage(e)};
    return FolderOutcome{status, system.Shown(), kind, std::move(system)};
}

// A text that is not UTF-8 names no file: the answer for it, never an altered name.
FolderOutcome NotUtf8(const std::string& path) {
    return FolderOutcome{FolderStatus::Failed, win32::Printable(path) + ": not a UTF-8 name"};
}

bool IsMissing(DWORD e) {
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
}

std::string Join(const std::string& folder, const std::string& name) {
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) return folder + name;
    return folder + "\\" + name;
}

// Opens a folder by path; followLinks false refuses a reparse point (Link).
FolderOutcome OpenFolderHandle(const std::string& path, bool followLinks, HANDLE& out) {
    out = INVALID_HANDLE_VALUE;
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
    if (!followLinks) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    std::wstring w;
    if (!win32::TryWide(path, w)) return NotUtf8(path);
    // Not sharing deletion: the folder stays where it is while it is held.
    HANDLE h =
        CreateFileW(w.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_TRAVERSE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        return Failure(IsMissing(e) ? FolderStatus::Missing : FolderStatus::Failed, e, path);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) {
        const DWORD e = GetLastError();
        CloseHandle(h);
        return Failure(FolderStatus::Failed, e, path);
    }
    if (!followLinks && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        CloseHandle(h);
        return FolderOutcome{FolderStatus::Link, path + ": a reparse point is not followed"};
    }
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(h);
        return FolderOutcome{FolderStatus::WrongKind, path + ": not a folder"};
    }
    out = h;
    return FolderOutcome{};
}

FolderOutcome Adopt(HANDLE h, bool read, bool write, const std::string& what, int16_t& num) {
    try {
        num = detail::AdoptHandle(reinterpret_cast<detail::OsHandle>(h), read, write);
    } catch (const std::exception& ex) {
        return FolderOutcome{FolderStatus::Failed, what + ": " + ex.what()};
    }
    return FolderOutcome{};
}

// Makes the folder path: Exists when the name is taken.
FolderOutcome MakeFolderAt(const std::string& path) {
    std::wstring w;
    if (!win32::TryWide(path, w)) return NotUtf8(path);
    if (faults::ShouldFail(faults::Op::MakeFolder))
        return Failure(FolderStatus::Failed, ERROR_WRITE_FAULT, "make folder " + path);
    if (CreateDirectoryW(w.c_str(), nullptr)) return FolderOutcome{};
    const DWORD e = GetLastError();
    return Failure(e == ERROR_ALREADY_EXISTS ? FolderStatus::Exists : FolderStatus::Failed, e,
                   "make folder " + path);
}

// Opens what is at path for its removal, never following a reparse point; not sharing deletion,
// so what is open stays at path until it is closed.
HANDLE OpenForRemoval(const std::wstring& path, DWORD& error) {
    HANDLE h = CreateFileW(
        path.c_str(),
        DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | FILE_TRAVERSE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    error = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    return h;
}

// Marks the open h for deletion when it is closed (a read-only file made writable first).
DWORD DeleteOnClose(HANDLE h, DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = attributes & ~FILE_ATTRIBUTE_READONLY;
        if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic);
    }
    FILE_DISPOSITION_INFO gone{};
    gone.DeleteFile = TRUE;
    return SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone) ? 0
                                                                                  : GetLastError();
}

// Removes what is at path: a folder with everything below it, each one held open while it is
// emptied and deleted through its handle; anything else (a reparse point included) as it is.
// With expected, only that very folder. 0 when done (or nothing was there), else the first
// error met.
DWORD RemoveTreeAt(const std::wstring& path, const FileIdentity* expected) {
    if (faults::ShouldFail(faults::Op::Remove)) return ERROR_WRITE_FAULT;
    DWORD e = 0;
    HANDLE h = OpenForRemoval(path, e);
    if (h == INVALID_HANDLE_VALUE) return IsMissing(e) ? 0 : e;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) {
        e = GetLastError();
        CloseHandle(h);
        return e;
    }
    const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                        !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (expected != nullptr && (!folder || IdentityOfHandle(h) != *expected)) {
        CloseHandle(h);
        return ERROR_INVALID_HANDLE;
    }
    DWORD first = 0;
    if (folder) {
        // Listed through the handle held: the folder checked is the folder listed.
        std::vector<std::wstring> names;
        std::vector<LONGLONG> buffer(8 * 1024);  // 64 KiB, aligned as the records need
        FILE_INFO_BY_HANDLE_CLASS ask = FileIdBothDirectoryRestartInfo;
        while (GetFileInformationByHandleEx(h, ask, buffer.data(),
                                            static_cast<DWORD>(buffer.size() * sizeof(LONGLONG)))) {
            ask = FileIdBothDirectoryInfo;
            size_t at = 0;
            for (;;) {
                const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(
                    reinterpret_cast<const unsigned char*>(buffer.data()) + at);
                const std::wstring n(entry->FileName, entry->FileNameLength / sizeof(WCHAR));
                if (n != L"." && n != L"..") names.push_back(n);
                if (entry->NextEntryOffset == 0) break;
                at += entry->NextEntryOffset;
            }
        }
        faults::Reached(faults::Moment::TreeListed);
        for (const std::wstring& n : names) {
            const DWORD got = RemoveTreeAt(path + L"\\" + n, nullptr);
            if (first == 0) first = got;
        }
    }
    if (first == 0) first = DeleteOnClose(h, info.dwFileAttributes);
    CloseHandle(h);
    return first;
}

}  // namespace

Folder::~Folder() {
    if (handle_ != -1) CloseHandle(H(handle_));
}

Folder::Folder(Folder&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (handle_ != -1) CloseHandle(H(handle_));
        handle_ = std::exchange(other.handle_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

bool Folder::IsOpen() const {
    return handle_ != -1;
}

FolderOutcome Folder::Open(const std::string& path, Folder& out) {
    if (path.empty()) return FolderOutcome{FolderStatus::Failed, "an empty folder name"};
    std::string p = path;
    while (p.size() > 3 && (p.back() == '\\' || p.back() == '/')) p.pop_back();
    HANDLE h = INVALID_HANDLE_VALUE;
    const FolderOutcome got = OpenFolderHandle(p, true, h);
    if (!got) return got;
    out = Folder(reinterpret_cast<intptr_t>(h), p);
    return FolderOutcome{};
}

FileIdentity Folder::Identity() const {
    return handle_ == -1 ? FileIdentity{} : IdentityOfHandle(H(handle_));
}

FolderOutcome Folder::OpenChild(const std::string& name, Folder& out) const {
    const std::string path = Join(path_, name);
    HANDLE h = INVALID_HANDLE_VALUE;
    const FolderOutcome got = OpenFolderHandle(path, false, h);
    if (!got) return got;
    out = Folder(reinterpret_cast<intptr_t>(h), path);
    return FolderOutcome{};
}

FolderOutcome Folder::MakeChild(const std::string& name, Folder& out) const {
    const FolderOutcome made = MakeFolderAt(Join(path_, name));
    if (!made && made.Status != FolderStatus::Exists) return made;
    return OpenChild(name, out);
}

FolderOutcome Folder::StatChild(const std::string& name, ChildInfo& info) const {
    info = ChildInfo{};
    const std::string path = Join(path_, name);
    std::wstring w;
    if (!win32::TryWide(path, w)) return NotUtf8(path);
    HANDLE h = CreateFileW(
        w.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        if (IsMissing(e)) return FolderOutcome{};
        return Failure(FolderStatus::Failed, e, path);
    }
    BY_HANDLE_FILE_INFORMATION data{};
    const bool ok = GetFileInformationByHandle(h, &data) != 0;
    const DWORD e = GetLastError();
    CloseHandle(h);
    if (!ok) return Failure(FolderStatus::Failed, e, path);
    info.Kind = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? ChildKind::Link
                : (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)   ? ChildKind::Folder
                                                                       : ChildKind::File;
    info.Size =
        static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    info.Id.Device = data.dwVolumeSerialNumber;
    info.Id.Index = (static_cast<uint64_t>(data.nFileIndexHigh) << 32) | data.nFileIndexLow;
    info.Id.Known = true;
    return FolderOutcome{};
}

FolderOutcome Folder::CreateNewFile(const std::string& name, int16_t& num) const {
    num = 0;
    const std::string path = Join(path_, name);
    if (faults::ShouldFail(faults::Op::Open))
        return FolderOutcome{FolderStatus::Failed, path + ": injected fault"};
    std::wstring w;
    if (!win32::TryWide(path, w)) return NotUtf8(path);
    // CREATE_NEW never opens what is there, a reparse point included.
    HANDLE h =
        CreateFileW(w.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS) {
            return Failure(FolderStatus::Exists, e, path);
        }
        ChildInfo there;
        if (StatChild(name, there) && there.Kind != ChildKind::Missing) {
            return Failure(
                there.Kind == ChildKind::Link ? FolderStatus::Link : FolderStatus::Exists, e, path);
        }
        return Failure(IsMissing(e) ? FolderStatus::Missing : FolderStatus::Failed, e, path);
    }
    return Adopt(h, false, true, path, num);
}

FolderOutcome Folder::OpenFileForReading(const std::string& name, int16_t& num,
                                         bool followLink) const {
    num = 0;
    const std::string path = Join(path_, name);
    std::wstring w;
    if (!win32::TryWide(path, w)) return NotUtf8(path);
    // Shared for reading only: the file cannot be replaced or changed while it is held.
    HANDLE h = CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        return Failure(IsMissing(e) ? FolderStatus::Missing : FolderStatus::Failed, e, path);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
        const bool link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        CloseHandle(h);
        return FolderOutcome{link ? FolderStatus::Link : FolderStatus::WrongKind,
                             path + ": not a plain file"};
    }
    return Adopt(h, true, false, path, num);
}

FolderOutcome Folder::ReadFile(const std::string& name, void* buffer, size_t capacity, size_t& got,
                               FileIdentity* id) const {
    got = 0;
    const std::string path = Join(path_, name);
    std::wstring w;
    if (!win32::TryWide(path, w)) return NotUtf8(path);
    if (faults::ShouldFail(faults::Op::Open))
        return FolderOutcome{FolderStatus::Failed, path + ": injected fault"};
    // A reparse point at name is followed, as a link is elsewhere; a folder does not open
    // without FILE_FLAG_BACKUP_SEMANTICS. Shared as the file table shares: a file another
    // program holds open for writing can still be read (a change shows in what is read).
    HANDLE h =
        CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        return Failure(IsMissing(e) ? FolderStatus::Missing : FolderStatus::Failed, e, path);
    }
    DWORD e = 0;
    if (faults::ShouldFail(faults::Op::Read)) e = ERROR_READ_FAULT;
    char* p = static_cast<char*>(buffer);
    while (e == 0 && got < capacity) {
        const size_t left = capacity - got;
        const DWORD want = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD n = 0;
        if (!::ReadFile(h, p + got, want, &n, nullptr)) {
            e = GetLastError();
        } else {
            got += n;
            // A short read of a disk file is its end; another call would only say so.
            if (n < want) break;
        }
    }
    if (id != nullptr) *id = IdentityOfHandle(h);
    CloseHandle(h);
    if (e != 0) return Failure(FolderStatus::Failed, e, path);
    return FolderOutcome{};
}

FolderOutcome Folder::Rename(const std::string& from, const std::string& to) const {
    const std::string a = Join(path_, from);
    const std::string b = Join(path_, to);
    std::wstring wa, wb;
    if (!win32::TryWide(a, wa)) return NotUtf8(a);
    if (!win32::TryWide(b, wb)) return NotUtf8(b);
    if (faults::ShouldFail(faults::Op::Rename))
        return Failure(FolderStatus::Failed, ERROR_WRITE_FAULT, "rename to " + b);
    if (!MoveFileExW(wa.c_str(), wb.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        return Failure(FolderStatus::Failed, GetLastError(), "rename to " + b);
    }
    return FolderOutcome{};
}

FolderOutcome Folder::RemoveFile(const std::string& name) const {
    const std::string path = Join(path_, name);
    std::wstring w;
    if (!win32::TryWide(path, w)) return NotUtf8(path);
    if (faults::ShouldFail(faults::Op::Remove))
        return Failure(FolderStatus::Failed, ERROR_WRITE_FAULT, "remove " + path);
    if (!DeleteFileW(w.c_str()))
        return Failure(FolderStatus::Failed, GetLastError(), "remove " + path);
    return FolderOutcome{};
}

FolderOutcome Folder::MakeNewChild(const std::string& name, Folder& out) const {
    const FolderOutcome made = MakeFolderAt(Join(path_, name));
    if (!made) return made;
    return OpenChild(name, out);
}

FolderOutcome Folder::RemoveTree(const std::string& name, const FileIdentity* expected) const {
    const std::string path = Join(path_, name);
    std::wstring w;
    if (!win32::TryWide(path, w)) return NotUtf8(path);
    if (name.empty() || name == "." || name == "..")
        return FolderOutcome{FolderStatus::Failed, name + ": not a usable name"};
    if (GetFileAttributesW(w.c_str()) == INVALID_FILE_ATTRIBUTES && IsMissing(GetLastError()))
        return Failure(FolderStatus::Missing, ERROR_FILE_NOT_FOUND, path);
    const DWORD e = RemoveTreeAt(w, expected);
    if (e == ERROR_INVALID_HANDLE && expected != nullptr)
        return FolderOutcome{FolderStatus::Failed,
                             path + ": no longer the folder made; left as it is"};
    if (e != 0) return Failure(FolderStatus::Failed, e, "remove " + path);
    return FolderOutcome{};
}

std::string Folder::ChildPath(const std::string& name) const {
    return Join(path_, name);
}

std::string Folder::PathThrough(const std::string& name) const {
    return ChildPath(name);
}

FileIdentity IdentityOf(int16_t num) {
    FileIdentity id;
    ResumeNext([&] { id = IdentityOfHandle(reinterpret_cast<HANDLE>(detail::HandleOf(num))); });
    return id;
}

FileIdentity IdentityOfPath(const std::string& path) {
    std::wstring w;
    if (!win32::TryWide(path, w)) return FileIdentity{};
    // No access asked for: the attributes alone, whatever the file is.
    const HANDLE h =
        CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FileIdentity{};
    const FileIdentity id = IdentityOfHandle(h);
    CloseHandle(h);
    return id;
}

std::string FinalPathOf(int16_t num) {
    return win32::FinalPathOfHandle(reinterpret_cast<HANDLE>(detail::HandleOf(num)), "open file");
}

FileOwner OwnerOf(int16_t num) {
    (void)detail::HandleOf(num);
    return FileOwner{};
}

FolderOutcome GiveOwner(int16_t num, const FileOwner& owner) {
    (void)num;
    (void)owner;
    return FolderOutcome{};  // a new file is the user's, as Windows decides; nothing to carry
}

bool MakeOpenFileExecutable(int16_t num) {
    return ResumeNext([&] { (void)detail::HandleOf(num); });
}

bool MakeOpenFilePrivate(int16_t num) {
    return ResumeNext([&] { (void)detail::HandleOf(num); });
}

}  // namespace platform
