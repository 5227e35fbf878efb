// The folder picker of modFileSystem, over the UI layer's shell picker.
#pragma once

#include <string>

#include "ui/Ui.h"

namespace modFileSystem {

// Asks the user for a folder. Returns its path with one trailing separator (a root, which
// already ends in one, comes back unchanged), or "" when cancelled.
std::string BrowseForFolder(const std::string& Title, ui::Window* Owner);

}  // namespace modFileSystem
