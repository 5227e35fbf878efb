// Windows: a console control handler (Ctrl+C, Ctrl+Break, the console window closed, logoff,
// shutdown) removes the armed working file and folder, then lets the default handler end the
// process. It runs on a thread of its own while the process still holds the working file open
// (opened without delete sharing), so the file table is closed first; the process ends right
// after, so nothing on the main thread uses a file again.
//
// A file or folder given through an open folder is removed by the path through that folder: a
// folder held here does not share deletion, so neither it nor any folder above it can be renamed
// or replaced while it is held, and its path leads to it.
//
// This folder must contain only Win32 code.
#include "platform/EndCleanup.h"

#include "platform/Error.h"
#include "platform/File.h"
#include "platform/win32/Win32.h"

namespace platform {

namespace {

// In the wide form, made when armed: the handler converts nothing.
std::wstring g_file;
std::wstring g_folder;
std::wstring g_newFile;
std::wstring g_partFile;
std::string g_notice;  // written as it is: the line is ASCII
// The tree to remove: its folder's path, its name there and its identity.
std::string g_treeIn;
std::string g_treeName;
FileIdentity g_treeId;
volatile LONG g_treeSet = 0;
volatile LONG g_armed = 0;
bool g_installed = false;

BOOL WINAPI OnConsoleEvent(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            RunEndCleanup();
            break;
        default:
            break;
    }
    return FALSE;  // the next handler (in the end the default one) ends the process
}

}  // namespace

void ArmEndCleanup(const std::string& WorkingFile, const std::string& Folder) {
    InterlockedExchange(&g_armed, 0);
    std::wstring file, folder;
    // A text that is not UTF-8 names no file of ours: nothing to remove for it.
    if (!win32::TryWide(WorkingFile, file)) file.clear();
    if (!win32::TryWide(Folder, folder)) folder.clear();
    g_file.swap(file);
    g_folder.swap(folder);
    if (!g_installed) g_installed = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != FALSE;
    InterlockedExchange(&g_armed, 1);
}

void ArmEndCleanup(const Folder& In, const std::string& WorkingFile, const Folder& Above,
                   const std::string& FolderName) {
    ArmEndCleanup(WorkingFile.empty() ? std::string() : In.ChildPath(WorkingFile),
                  FolderName.empty() ? std::string() : Above.ChildPath(FolderName));
}

void SetEndCleanupNotice(const std::string& Line) {
    const LONG armed = InterlockedExchange(&g_armed, 0);
    g_notice = Line;
    InterlockedExchange(&g_armed, armed);
}

namespace {

// Sets one of the file slots; a path arms the handler, "" leaves the rest as it is armed.
void SetFileSlot(std::wstring& Slot, const std::string& Path) {
    const LONG armed = InterlockedExchange(&g_armed, 0);
    std::wstring file;
    if (!win32::TryWide(Path, file)) file.clear();
    Slot.swap(file);
    if (Path.empty()) {
        InterlockedExchange(&g_armed, armed);
        return;
    }
    if (!g_installed) g_installed = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != FALSE;
    InterlockedExchange(&g_armed, 1);
}

}  // namespace

void SetEndCleanupNewFile(const std::string& Path) {
    SetFileSlot(g_newFile, Path);
}

void SetEndCleanupNewFile(const Folder& In, const std::string& Name) {
    SetFileSlot(g_newFile, Name.empty() ? std::string() : In.ChildPath(Name));
}

void SetEndCleanupPartFile(const Folder& In, const std::string& Name) {
    SetFileSlot(g_partFile, Name.empty() ? std::string() : In.ChildPath(Name));
}

void SetEndCleanupTree(const Folder& In, const std::string& Name, const FileIdentity& Id) {
    InterlockedExchange(&g_treeSet, 0);
    g_treeIn = In.Path();
    g_treeName = Name;
    g_treeId = Id;
    if (Name.empty()) return;
    if (!g_installed) g_installed = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != FALSE;
    InterlockedExchange(&g_treeSet, 1);
}

void DisarmEndCleanup() {
    InterlockedExchange(&g_armed, 0);
    g_file.clear();
    g_newFile.clear();
    g_partFile.clear();
    g_folder.clear();
}

namespace {

// On the calling thread: the handler runs on a thread of its own here.
void RemoveTree() {
    if (InterlockedExchange(&g_treeSet, 0) == 0) return;
    Folder in;
    if (Folder::Open(g_treeIn, in)) in.RemoveTree(g_treeName, &g_treeId);
    g_treeName.clear();
}

}  // namespace

void RunEndCleanup() {
    RemoveTree();
    if (InterlockedExchange(&g_armed, 0) == 0) return;
    ResumeNext([] { CloseAll(); });
    if (!g_file.empty()) DeleteFileW(g_file.c_str());
    if (!g_newFile.empty()) DeleteFileW(g_newFile.c_str());
    if (!g_partFile.empty()) DeleteFileW(g_partFile.c_str());
    if (!g_folder.empty()) RemoveDirectoryW(g_folder.c_str());  // only when empty
    // Once only: a later arming names its own paths.
    g_file.clear();
    g_newFile.clear();
    g_partFile.clear();
    g_folder.clear();
    if (!g_notice.empty()) {
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), g_notice.data(),
                  static_cast<DWORD>(g_notice.size()), &written, nullptr);
    }
}

}  // namespace platform
