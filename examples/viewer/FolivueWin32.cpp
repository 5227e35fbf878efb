// Sample viewer for the demo book on Windows: opens the book's first page with the program the
// system associates with HTML pages.
#include <string>

#include "FirstPage.h"
#include "platform/Process.h"
#include "platform/win32/Win32.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const std::string folder = folivue::OwnFolder();
    const std::string page = folivue::FindFirstPage(folder);
    if (page.empty()) {
        MessageBoxW(nullptr, platform::win32::DisplayWide("No book found beside " + folder).c_str(),
                    L"Folivue", MB_OK | MB_ICONSTOP);
        return 1;
    }
    return platform::ShellExecuteOpen(page, "", folder, platform::WindowStyle::NormalFocus) > 32
               ? 0
               : 1;
}
