// Windows: the reader's extraction folder is `temp` as it is (per-user already), its free space,
// and a named mutex of the session that makes runs into one folder take turns.
//
// This file must contain only Win32 code.
#include "platform/ReaderFolder.h"

#include <cstdio>

#include "platform/Error.h"
#include "platform/Process.h"
#include "platform/win32/Win32.h"

namespace platform {

std::string TempVariableName() {
    return "temp";
}

ReaderFolder ChooseReaderFolder(const std::string& Named) {
    return ReaderFolder{Named, ""};
}

int64_t FreeSpace(const std::string& Folder) {
    std::wstring w;
    if (!win32::TryWide(Folder, w)) return -1;
    ULARGE_INTEGER avail{};
    if (!GetDiskFreeSpaceExW(w.c_str(), &avail, nullptr, nullptr)) return -1;
    return static_cast<int64_t>(avail.QuadPart);
}

FolderTurn FolderTurn::Wait(const std::string& Folder, const std::function<void()>& Waiting) {
    // One name per folder whatever its spelling's case or trailing separators: a hash of the
    // upper-cased path (a mutex name may not hold "\").
    std::wstring w = win32::Wide(Folder);
    const DWORD attributes = GetFileAttributesW(w.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        win32::RaiseLastError(GetLastError(), err::kPathNotFound, "turn for", Folder);
    while (w.size() > 3 && (w.back() == L'\\' || w.back() == L'/')) w.pop_back();
    if (!w.empty()) CharUpperBuffW(&w[0], static_cast<DWORD>(w.size()));
    uint64_t hash = 1469598103934665603ULL;
    for (const wchar_t c : w) {
        hash ^= static_cast<uint16_t>(c == L'/' ? L'\\' : c);
        hash *= 1099511628211ULL;
    }
    wchar_t name[64];
    std::swprintf(name, 64, L"Local\\quorvelin-turn-%016llx",
                  static_cast<unsigned long long>(hash));
    HANDLE h = CreateMutexW(nullptr, FALSE, name);
    if (!h) win32::RaiseLastError(GetLastError(), err::kPermissionDenied, "turn for", Folder);
    // Waits in steps, so that the windows stay drawn and the reader is told after a moment.
    DWORD got = WaitForSingleObject(h, 0);
    for (int waitedMs = 0; got == WAIT_TIMEOUT;) {
        constexpr int kStepMs = 50;
        constexpr int kMomentMs = 300;
        if (waitedMs == kMomentMs && Waiting) Waiting();
        DoEvents();
        got = WaitForSingleObject(h, kStepMs);
        waitedMs += kStepMs;
    }
    // WAIT_ABANDONED: the run that held it ended without letting go; the turn is ours.
    if (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED) {
        const DWORD e = GetLastError();
        CloseHandle(h);
        win32::RaiseLastError(e, err::kPermissionDenied, "turn for", Folder);
    }
    FolderTurn turn;
    turn.handle_ = reinterpret_cast<intptr_t>(h);
    return turn;
}

void FolderTurn::Release() noexcept {
    if (handle_ == kNone) return;
    HANDLE h = reinterpret_cast<HANDLE>(handle_);
    ReleaseMutex(h);
    CloseHandle(h);
    handle_ = kNone;
}

}  // namespace platform
