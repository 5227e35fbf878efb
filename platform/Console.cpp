// Cutting lines out of blocks of input: the same on every platform.
#include "platform/Console.h"

#include <cstring>

#include "platform/Error.h"

namespace platform {

namespace {

constexpr size_t kBlock = 4096;

[[noreturn]] void RaiseTooLong() {
    Raise(err::kInvalidProcedureCall, "Invalid procedure call: an input line is longer than " +
                                          std::to_string(kLongestInputLine) + " bytes");
}

// The line without its CR LF or LF ending; the limit applies to what is left.
void TakeLine(std::string& pending, size_t end, bool hasLf, std::string& line) {
    size_t length = end;
    if (length > 0 && pending[length - 1] == '\r') --length;
    if (length > kLongestInputLine) RaiseTooLong();
    line.assign(pending, 0, length);
    pending.erase(0, hasLf ? end + 1 : end);
}

}  // namespace

LineResult LineBuffer::Next(const Source& read, std::string& line) {
    size_t searched = 0;
    for (;;) {
        const size_t lf = pending_.find('\n', searched);
        if (lf != std::string::npos) {
            TakeLine(pending_, lf, true, line);
            return LineResult::Line;
        }
        // One byte more than the limit may be the CR of a CR LF ending.
        if (pending_.size() > kLongestInputLine + 1) RaiseTooLong();
        searched = pending_.size();
        char block[kBlock];
        const size_t got = read(block, sizeof block);
        if (got == 0) {
            if (pending_.empty()) {
                line.clear();
                return LineResult::End;
            }
            TakeLine(pending_, pending_.size(), false, line);
            return LineResult::Line;
        }
        pending_.append(block, got);
    }
}

}  // namespace platform
