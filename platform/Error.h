// Run-time errors with numbers, and the helpers that give procedures their failure policy.
//
// Every platform call that fails becomes a RuntimeError carrying one of the numbers below and,
// in its text, the operating system's own reason (errno / GetLastError value included).
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace platform {

// The usual run-time error numbers.
namespace err {
constexpr int kInvalidProcedureCall = 5;
constexpr int kOverflow = 6;
constexpr int kOutOfMemory = 7;
constexpr int kSubscriptOutOfRange = 9;
constexpr int kDivisionByZero = 11;
constexpr int kBadFileNameOrNumber = 52;
constexpr int kFileNotFound = 53;
constexpr int kBadFileMode = 54;
constexpr int kFileAlreadyOpen = 55;
constexpr int kDeviceIOError = 57;
constexpr int kFileAlreadyExists = 58;
constexpr int kDiskFull = 61;
constexpr int kInputPastEnd = 62;
constexpr int kTooManyFiles = 67;
constexpr int kPermissionDenied = 70;
constexpr int kPathFileAccessError = 75;
constexpr int kPathNotFound = 76;
}  // namespace err

class RuntimeError : public std::runtime_error {
  public:
    RuntimeError(int number, const std::string& text) : std::runtime_error(text), number_(number) {}
    int Number() const { return number_; }

  private:
    int number_;
};

// Throws RuntimeError(number, text).
[[noreturn]] void Raise(int number, const std::string& text);

// "Skip the failing statement and go on": runs f, swallowing any std::exception.
// Returns true when f completed.
template <class F>
bool ResumeNext(F&& f) noexcept {
    try {
        f();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace platform
