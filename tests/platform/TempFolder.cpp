/*
 * Test helpers: reports the error number a call raises as platform::RuntimeError, and writes or
 * reads whole files with the standard library.
 */
#include "TempFolder.h"

#include <fstream>
#include <iterator>

namespace qvtest {

int ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const platform::RuntimeError& e) {
        // Other exception types propagate to the test.
        return e.Number();
    }
    return 0;
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed assertion returns only from this helper, not from the calling test.
    ASSERT_TRUE(f.good()) << path;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // An unopenable file reads as empty.
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace qvtest
