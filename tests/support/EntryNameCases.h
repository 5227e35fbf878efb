// Entry names with whether extraction takes them: the one table of the rule, shared by the
// tests of the rule itself and of every writer that must refuse what extraction refuses.
#pragma once

#include <string>
#include <vector>

namespace qvtest {

// A name paired with whether extraction takes it; the name is held as raw bytes, so it may carry
// bytes above 0x7F, spaces, control bytes or an embedded zero exactly as an archive would store
// them.
struct EntryNameCase {
    std::string name;
    bool safe;  // archive::IsSafeEntryName holds
};

// Returns the same function-local static table on every call, built once on first use, so callers
// may keep the reference for the whole run.
inline const std::vector<EntryNameCase>& EntryNameCases() {
    // Names that differ only in case appear as separate rows, such as "CON" and "con". The row
    // with an embedded zero uses the length-taking string constructor so the zero byte stays part
    // of the name.
    static const std::vector<EntryNameCase> cases = {
        {"notes.txt", true},
        {"book\\", true},
        {"book\\pics\\cover.jpg", true},
        {"my book\\with spaces.txt", true},
        {"a.b.c", true},
        {"..hidden", true},
        {"x..y", true},
        {"CONSOLE", true},
        {"COM10", true},
        {"COM0", false},
        {"lpt0.txt", false},
        {"book\\COM\xB3.log", false},
        {"book\\...\\x", false},
        {"a\x7f", true},
        {"LPT", true},
        {"Caf\xE9.txt", true},
        {std::string(256, 'n'), true},
        {"", false},
        {"\\", false},
        {"\\x", false},
        {"\\\\server\\share\\x", false},
        {"C:\\x", false},
        {"C:x", false},
        {"a:b", false},
        {"file.txt:stream", false},
        {"a/b", false},
        {"../x", false},
        {"..\\x", false},
        {"a\\..\\..\\x", false},
        {"a\\..", false},
        {"..", false},
        {".", false},
        {"a\\.\\b", false},
        {"...", false},
        {". .", false},
        {"a\\ \\b", false},
        {"a\\\\b", false},
        {"a\\\\", false},
        {"CON", false},
        {"con", false},
        {"con.txt", false},
        {"Con.tar.gz", false},
        {"CON ", false},
        {"PRN", false},
        {"aux", false},
        {"NUL.dat", false},
        {"book\\nul\\x", false},
        {"COM1", false},
        {"com9.log", false},
        {"LPT1", false},
        {"lpt9", false},
        {"COM\xB9", false},
        {"LPT\xB2.txt", false},
        {std::string("a\0b", 3), false},
        {"tab\there", false},
    };
    return cases;
}

}  // namespace qvtest
