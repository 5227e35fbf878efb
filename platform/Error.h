// Run-time errors with numbers, and the helpers that give procedures their failure policy.
//
// Every platform call that fails becomes a RuntimeError carrying one of the numbers below and the
// operating system's failure as parts (its code, what was being done, on which path, its reason);
// its text joins them, the code included, so a report alone can be diagnosed. Messages for people
// are built from the parts (ReasonOf, ShownFailure), never parsed back out of the text.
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

// What the operating system said about one failed call.
struct SystemFailure {
    int Code = 0;         // errno, or the Windows error code; 0 when there is no failure
    std::string Action;   // what was being done ("open", "rename"), without the path
    std::string Subject;  // the path or name acted on; "" when none
    std::string Reason;   // the system's own words ("No such file or directory")
    // "action subject: reason" for people: no code number.
    std::string Shown() const;
};

class RuntimeError : public std::runtime_error {
  public:
    RuntimeError(int number, const std::string& text) : std::runtime_error(text), number_(number) {}
    RuntimeError(int number, const std::string& text, SystemFailure system)
        : std::runtime_error(text), number_(number), system_(std::move(system)) {}
    int Number() const { return number_; }
    // The operating system's failure; Code 0 when the error is the program's own.
    const SystemFailure& System() const { return system_; }

  private:
    int number_;
    SystemFailure system_;
};

// Throws RuntimeError(number, text).
[[noreturn]] void Raise(int number, const std::string& text);
// Throws the RuntimeError of a failed system call: number, and the text "<description of
// number>: <action> <subject>: <reason> (<codeName> <code>)".
[[noreturn]] void RaiseSystem(int number, SystemFailure system, const char* codeName);

// The system's own words for e when it is a system call's failure, else e's text.
std::string ReasonOf(const std::exception& e);
// "action subject: reason" when e is a system call's failure, else e's text.
std::string ShownFailure(const std::exception& e);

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
