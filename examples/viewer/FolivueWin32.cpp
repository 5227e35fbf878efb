// Sample viewer for the demo book on Windows: opens the book's first page with the program the
// system associates with HTML pages.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "FirstPage.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const std::string folder = folivue::OwnFolder();
    const std::string page = folivue::FindFirstPage(folder);
    if (page.empty()) {
        MessageBoxA(nullptr, ("No book found beside " + folder).c_str(), "Folivue",
                    MB_OK | MB_ICONSTOP);
        return 1;
    }
    HINSTANCE r =
        ShellExecuteA(nullptr, "open", page.c_str(), nullptr, folder.c_str(), SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(r) > 32 ? 0 : 1;
}
