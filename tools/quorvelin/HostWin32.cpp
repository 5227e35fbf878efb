// Windows side of the CLI: the standard streams that are consoles set to show UTF-8 text;
// command-line text is UTF-8 already.
#include <iostream>
#include <streambuf>
#include <string>

#include "platform/Console.h"
#include "tools/quorvelin/Host.h"

namespace qvcli::host {

namespace {

// The length of the longest prefix of s that does not end inside a UTF-8 sequence.
size_t CompletePrefix(const std::string& s) {
    size_t start = s.size();
    for (int back = 0; back < 4 && start > 0; ++back) {
        const unsigned char c = static_cast<unsigned char>(s[start - 1]);
        if ((c & 0xC0) != 0x80) {
            const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            return s.size() - (start - 1) >= need ? s.size() : start - 1;
        }
        --start;
    }
    return s.size();
}

// A stream buffer that hands UTF-8 text to the console of one standard stream. A character cut
// between two writes waits for its other bytes, so it is never shown as two broken halves.
class ConsoleBuffer : public std::streambuf {
  public:
    explicit ConsoleBuffer(int fd) : fd_(fd) {}

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        pending_ += traits_type::to_char_type(c);
        if (c == '\n' || pending_.size() >= 4096) Send();
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        pending_.append(s, static_cast<size_t>(n));
        if (pending_.find('\n') != std::string::npos || pending_.size() >= 4096) Send();
        return n;
    }
    int sync() override {
        Send();
        return 0;
    }

  private:
    void Send() {
        const size_t n = CompletePrefix(pending_);
        if (n == 0) return;
        platform::WriteConsoleText(fd_, pending_.substr(0, n));
        pending_.erase(0, n);
    }

    int fd_;
    std::string pending_;
};

}  // namespace

void PrepareStreams() {
    // Never destroyed: the streams are flushed once more after main() returns.
    if (platform::WriteConsoleText(1, "")) std::cout.rdbuf(new ConsoleBuffer(1));
    if (platform::WriteConsoleText(2, "")) {
        std::cerr.rdbuf(new ConsoleBuffer(2));
        std::cerr.setf(std::ios::unitbuf);
    }
}

}  // namespace qvcli::host
