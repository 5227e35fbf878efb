// Preloaded into a launcher to stand for a machine without the X libraries: nothing loads.
#include <cstddef>

extern "C" {
void* dlopen(const char*, int) {
    return nullptr;
}
char* dlerror() {
    static char text[] = "stand-in: no X libraries on this machine";
    return text;
}
}
