// The X libraries FLTK draws with, made callable before the first X call.
#pragma once

namespace ui::detail {

// True when the X libraries' functions can be called. Where the program links them (the maker,
// the tests) they always can. The launcher loads them here, once, only when it is about to show
// windows, so that a book run on the terminal never maps them; false (with the reason on
// standard error) when they cannot be loaded, and the launcher goes on without windows.
bool LoadDisplayLibraries();

}  // namespace ui::detail
