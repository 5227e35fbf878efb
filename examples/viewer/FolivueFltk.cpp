// Sample viewer for the demo book on Linux: shows the book's first page in an FLTK help view
// when a display is available, otherwise prints the page's text on the terminal.
#include <X11/Xlib.h>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Help_View.H>
#include <FL/Fl_Shared_Image.H>

#include <cstdio>
#include <string>

#include "FirstPage.h"

static bool DisplayAvailable() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    XCloseDisplay(d);
    return true;
}

int main() {
    const std::string page = folivue::FindFirstPage(folivue::OwnFolder());
    if (page.empty()) {
        std::fprintf(stderr, "Folivue: no book found beside %s\n", folivue::OwnFolder().c_str());
        return 1;
    }
    if (!DisplayAvailable()) {
        std::fputs(folivue::PageText(folivue::ReadFileText(page)).c_str(), stdout);
        return 0;
    }
    fl_register_images();
    Fl_Double_Window window(560, 480, "Folivue");
    Fl_Help_View view(0, 0, 560, 480);
    view.textsize(15);
    view.load(page.c_str());
    window.resizable(&view);
    window.end();
    if (view.title() && *view.title()) window.copy_label(view.title());
    window.show();
    return Fl::run();
}
