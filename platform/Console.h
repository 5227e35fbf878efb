// The standard streams seen as a terminal: whether one is, and reading a typed line (such as a
// password) without showing it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace platform {

// The longest line ReadLine accepts, without its line end.
constexpr size_t kLongestInputLine = 64 * 1024;

// True when the standard stream fd (0 in, 1 out, 2 err) is a terminal / console.
bool IsTerminal(int fd);

// Writes UTF-8 text to the standard stream fd (1 or 2) when that stream is a console that takes
// text in a form of its own (Windows: the wide console output, whatever the console's code page)
// and returns true; otherwise writes nothing and returns false, and the caller writes the bytes
// as usual (a POSIX terminal, a file or a pipe take UTF-8 as it is).
bool WriteConsoleText(int fd, const std::string& utf8);

enum class LineResult { Line, End };

// Reads one line from standard input, without its line end (LF or CR LF), as UTF-8 (a Windows
// console is read in its wide form, so any character typed arrives). With noEcho and a
// terminal, what is typed is not shown (the terminal's mode is restored afterwards, also on an
// error); the caller writes the line end the user did not see echoed.
// Reads in blocks: bytes after the line are kept for the next call, and where the input can be
// set back (a file) it is set back to just after the line, so a program started later reads on
// from there.
// End: the input ended before any byte of a line (line is then empty). A line longer than
// kLongestInputLine raises error 5 at once, without reading the rest of it; a read failure
// raises 57.
LineResult ReadLine(std::string& line, bool noEcho);

// The portable part of ReadLine: cuts lines out of blocks from any source.
class LineBuffer {
  public:
    // Reads up to n bytes into buffer; 0 at the end of the input.
    using Source = std::function<size_t(char* buffer, size_t n)>;

    LineResult Next(const Source& read, std::string& line);
    // Bytes read past the last line returned.
    size_t Pending() const { return pending_.size(); }
    void DropPending() { pending_.clear(); }

  private:
    std::string pending_;
};

}  // namespace platform
