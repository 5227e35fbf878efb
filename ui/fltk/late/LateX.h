// The late-bound X functions of the launcher: the table generated at build time from FLTK's
// archive (cmake/LateXFunctions.cmake). Each function FLTK calls is a trampoline that jumps
// through its slot; LoadDisplayLibraries fills the slots.
#pragma once

namespace ui::detail::late {

// The libraries by soname, in the order they are loaded.
extern const int kLibraryCount;
extern const char* const kLibraries[];

// The functions' names, each ended by a NUL, in slot order, and the library each comes from
// (an index into kLibraries).
extern const int kFunctionCount;
extern const char kFunctionNames[];
extern const unsigned char kFunctionLibrary[];

}  // namespace ui::detail::late

// One address per function, in slot order; null until the libraries are loaded.
extern "C" __attribute__((visibility("hidden"))) void* qv_late_x_slots[];

// Where a trampoline whose slot is empty goes: says which function it was and ends the process.
extern "C" [[noreturn]] void qv_late_x_unfilled(int index);
