// Windows side of platform/Environment.h. Must contain only Win32 calls. The wide function, so
// a value outside any code page (a temp folder below C:\Users\Дмитрий) is set as it is.
#include "platform/Environment.h"

#include <windows.h>

#include <vector>

#include "platform/Error.h"

namespace platform {

namespace {
std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                      static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) Raise(err::kInvalidProcedureCall, "Not UTF-8 text: " + utf8);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &w[0], n);
    return w;
}
}  // namespace

void SetEnviron(const std::string& name, const std::string& value) {
    if (name.empty() || name.find('=') != std::string::npos)
        Raise(err::kInvalidProcedureCall, "Not a name for an environment variable: " + name);
    const std::wstring n = Wide(name), v = Wide(value);
    if (!SetEnvironmentVariableW(n.c_str(), value.empty() ? nullptr : v.c_str()))
        Raise(err::kInvalidProcedureCall, "The environment could not be changed: " + name);
}

}  // namespace platform
