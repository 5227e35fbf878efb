// The X libraries loaded when the launcher is about to show windows: dlopen by soname, every
// function's address into its trampoline's slot, all or nothing.
#include "ui/fltk/DisplayLibraries.h"

#include <dlfcn.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ui/fltk/late/LateX.h"

namespace ui::detail {
namespace {

const char* FunctionName(int index) {
    const char* name = late::kFunctionNames;
    for (int i = 0; i < index; ++i) name += std::strlen(name) + 1;
    return name;
}

bool Load() {
    std::vector<void*> handles(late::kLibraryCount);
    for (int i = 0; i < late::kLibraryCount; ++i) {
        // As if linked: bound lazily, and in the global scope for what FLTK loads later.
        handles[i] = dlopen(late::kLibraries[i], RTLD_LAZY | RTLD_GLOBAL);
        if (!handles[i]) {
            std::fprintf(stderr, "quorvelin: %s; going on without windows\n", dlerror());
            return false;
        }
    }
    // Every address first, then the slots: a library without one of its functions leaves all of
    // them empty.
    std::vector<void*> addresses(late::kFunctionCount);
    const char* name = late::kFunctionNames;
    for (int i = 0; i < late::kFunctionCount; ++i, name += std::strlen(name) + 1) {
        addresses[i] = dlsym(handles[late::kFunctionLibrary[i]], name);
        if (!addresses[i]) {
            std::fprintf(stderr, "quorvelin: %s has no function %s; going on without windows\n",
                         late::kLibraries[late::kFunctionLibrary[i]], name);
            return false;
        }
    }
    for (int i = 0; i < late::kFunctionCount; ++i) qv_late_x_slots[i] = addresses[i];
    return true;
}

}  // namespace

bool LoadDisplayLibraries() {
    // The libraries stay loaded for the rest of the process, as linked ones would.
    static const bool loaded = Load();
    return loaded;
}

}  // namespace ui::detail

extern "C" void qv_late_x_unfilled(int index) {
    std::fprintf(stderr,
                 "quorvelin: internal error: %s called before the X libraries were loaded\n",
                 ui::detail::FunctionName(index));
    std::_Exit(1);
}
