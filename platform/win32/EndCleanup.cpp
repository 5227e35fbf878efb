// Windows: a console control handler (Ctrl+C, Ctrl+Break, the console window closed, logoff,
// shutdown) removes the armed working file and folder, then lets the default handler end the
// process. It runs on a thread of its own while the process still holds the working file open
// (opened without delete sharing), so the file table is closed first; the process ends right
// after, so nothing on the main thread uses a file again.
//
// This folder must contain only Win32 code.
#include "platform/EndCleanup.h"

#include "platform/Error.h"
#include "platform/File.h"
#include "platform/win32/Win32.h"

namespace platform {

namespace {

std::string g_file;
std::string g_folder;
std::string g_notice;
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
    g_file = WorkingFile;
    g_folder = Folder;
    if (!g_installed) g_installed = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != FALSE;
    InterlockedExchange(&g_armed, 1);
}

void SetEndCleanupNotice(const std::string& Line) {
    const LONG armed = InterlockedExchange(&g_armed, 0);
    g_notice = Line;
    InterlockedExchange(&g_armed, armed);
}

void DisarmEndCleanup() {
    InterlockedExchange(&g_armed, 0);
}

void RunEndCleanup() {
    if (InterlockedExchange(&g_armed, 0) == 0) return;
    ResumeNext([] { CloseAll(); });
    if (!g_file.empty()) DeleteFileA(g_file.c_str());
    if (!g_folder.empty()) RemoveDirectoryA(g_folder.c_str());  // only when empty
    if (!g_notice.empty()) {
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), g_notice.data(),
                  static_cast<DWORD>(g_notice.size()), &written, nullptr);
    }
}

}  // namespace platform
