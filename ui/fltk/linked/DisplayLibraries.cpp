// The X libraries linked as usual: the dynamic loader maps them before main.
#include "ui/fltk/DisplayLibraries.h"

namespace ui::detail {

bool LoadDisplayLibraries() {
    return true;
}

}  // namespace ui::detail
