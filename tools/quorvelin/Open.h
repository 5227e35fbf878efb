// pack --open: the book carries our opener as its viewer, which opens a page of the book with
// the reader's default program (packing/Opener.h); info and list say which page.
#pragma once

#include <string>

#include "packing/Packing.h"
#include "tools/quorvelin/Commands.h"
#include "tools/quorvelin/Internal.h"

namespace qvcli {

// With --open, adds the opener for the book's platform (--opener, or the one installed with
// this program for --target or the launcher's platform) to plan; returns its path, "" without
// --open. A Failure when the page or the opener is refused (packing::AddOpener).
std::string AddOpenerOrFail(packing::Plan& plan, const PackOptions& options,
                            const std::string& launcher);

}  // namespace qvcli
