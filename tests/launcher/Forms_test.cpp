// The launcher's three windows on the headless backend, with real books on disk: the password
// gate, the keys, Exit against the close box, the progress bars, the viewer hand-off.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "support/BookFixture.h"
#include "archive/SafeNames.h"
#include "launcher/BrowseForFolder.h"
#include "launcher/frmTermsOfUse.h"
#include "platform/Faults.h"
#include "platform/FileSystem.h"
#include "platform/ReaderFolder.h"
#include "ui/Headless.h"
#include "ui/Ui.h"

#ifndef _WIN32
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace fs = std::filesystem;
using booktest::Entry;
using launcher::LauncherWindows;

namespace {

const std::string kViewerBytes = "#!viewer\n" + std::string(70000, 'v');  // more than two chunks

class LauncherTest : public ::testing::Test {
  public:
    void SetUp() override {
        ui::UseHeadless();
        ui::SetAppTitle(launcher::kAppTitle);
        ui::headless::ClearMsgBoxes();
        out = dir.Fs() / "out";
        scratch = dir.Fs() / "Temp";  // beside the book, as in a real run
        fs::create_directory(out);
    }
    void TearDown() override {
        ui::headless::ClearMsgBoxes();
        platform::faults::Reset();
    }

    // Makes the windows for the book with these contents, wired to hooks that record instead of
    // acting on the process.
    std::unique_ptr<LauncherWindows> Make(const std::string& Password,
                                          const std::vector<Entry>& Entries) {
        return MakeFor(booktest::MakeBook(Password, Entries));
    }
    // The same for a book given byte by byte (damaged ones included).
    std::unique_ptr<LauncherWindows> MakeFor(const std::string& BookBytes) {
        book = dir.Fs() / bookName;
        booktest::WriteFile(book, BookBytes);
        auto w = std::make_unique<LauncherWindows>();
        w->TermsOfUse.ExecutableOverride = book.string();
        w->TermsOfUse.ScratchFolder = scratch.string();
        w->Hooks.TargetFolder = [this] { return out.string(); };
        w->Hooks.StartViewer = [this](const std::string& p) { started.push_back(p); };
        w->Hooks.EndProcess = [this](int code) { endCodes.push_back(code); };
        return w;
    }

    qvtest::TempDir dir;
    fs::path out, scratch, book;
    std::string bookName = "book.exe";
    std::vector<std::string> started;
    std::vector<int> endCodes;
};

const std::vector<Entry> kSmallBook = {
    {"Folivue.exe", kViewerBytes},
    {"book\\", ""},
    {"book\\index.html", "<html>first page</html>"},
};

TEST_F(LauncherTest, NoPasswordExtractsAtOnceAndStartsTheViewerItWrote) {
    auto w = Make("", kSmallBook);
    w->Start();
    EXPECT_FALSE(w->TermsOfUse.Visible());  // never shown
    EXPECT_TRUE(w->TermsOfUse.HandedOn());
    EXPECT_EQ(booktest::ReadFile(out / "Folivue.exe"), kViewerBytes);
    EXPECT_EQ(booktest::ReadFile(out / "book" / "index.html"), "<html>first page</html>");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], out.string() + platform::kSepStr + "Folivue.exe");
    EXPECT_EQ(endCodes, std::vector<int>{0});
    EXPECT_FALSE(fs::exists(scratch));  // Terminate removed the scratch folder it made
    EXPECT_TRUE(ui::headless::MsgBoxes().empty());
    // The progress window was hidden, its unload refused: still loaded.
    EXPECT_FALSE(w->Progress.Visible());
    EXPECT_TRUE(w->Progress.Loaded());
    EXPECT_EQ(w->Directory.Text1.Text(), "Folivue.exe");
}

// A book whose file name starts with "." (hidden to the folder search) is read like any other.
TEST_F(LauncherTest, DotNamedBookStartsItsViewer) {
    bookName = ".book";
    auto w = Make("", kSmallBook);
    w->Start();
    EXPECT_TRUE(ui::headless::MsgBoxes().empty());
    EXPECT_EQ(booktest::ReadFile(out / "Folivue.exe"), kViewerBytes);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(endCodes, std::vector<int>{0});
}

TEST_F(LauncherTest, WrongPasswordsAreAnsweredEveryTimeWithoutLimit) {
    auto w = Make("Secret pw", kSmallBook);
    w->Start();
    ASSERT_TRUE(w->TermsOfUse.Visible());
    EXPECT_EQ(w->TermsOfUse.Caption(), "Enter Password Here.");
    EXPECT_EQ(w->TermsOfUse.ActiveControl(), &w->TermsOfUse.Text1);

    const std::vector<std::string> wrong = {
        "secret pw", "Secret pw ", "Secret",      "",          "Secret pwSecret pw", "SECRET PW",
        "x",         "Secret  pw", "Secret pw\t", " Secret pw"};
    for (size_t i = 0; i < wrong.size(); ++i) {
        SCOPED_TRACE(wrong[i]);
        w->TermsOfUse.Text1.SetText(wrong[i]);
        ASSERT_TRUE(ui::headless::Click(w->TermsOfUse.Command1));
        ASSERT_EQ(ui::headless::MsgBoxes().size(), i + 1);
        const auto& box = ui::headless::MsgBoxes().back();
        EXPECT_EQ(box.Text, "wrong Password chack again");
        EXPECT_EQ(box.Title, "wrong Password");
        EXPECT_EQ(box.Icon(), ui::vbCritical);
        EXPECT_EQ(box.Flags & ui::kButtonsMask, ui::vbOKOnly);
        // As before, the typed text included.
        EXPECT_TRUE(w->TermsOfUse.Visible());
        EXPECT_EQ(w->TermsOfUse.Text1.Text(), wrong[i]);
        EXPECT_FALSE(w->TermsOfUse.HandedOn());
    }
    EXPECT_FALSE(fs::exists(out / "Folivue.exe"));
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(endCodes.empty());

    w->TermsOfUse.Text1.SetText("Secret pw");
    ASSERT_TRUE(ui::headless::Click(w->TermsOfUse.Command1));
    EXPECT_EQ(ui::headless::MsgBoxes().size(), wrong.size());
    EXPECT_FALSE(w->TermsOfUse.Visible());
    EXPECT_EQ(booktest::ReadFile(out / "Folivue.exe"), kViewerBytes);
    EXPECT_EQ(started.size(), 1u);
    EXPECT_EQ(endCodes, std::vector<int>{0});
}

// The password is typed in UTF-8 (window or console) and stored in the book's code page: it is
// compared in the stored form. A typed text the code page cannot hold matches nothing, and is
// answered like any wrong password.
TEST_F(LauncherTest, TypedPasswordsAreComparedInTheBooksCodePage) {
    auto w = Make("s\xE9same", kSmallBook);  // "sésame" as the book stores it
    w->Start();
    ASSERT_TRUE(w->TermsOfUse.Visible());
    const std::vector<std::string> wrong = {
        "s\xE9same",      // the stored bytes, which no UTF-8 typing gives
        "S\xC3\x89SAME",  // the case counts
        "\xD1\x81\xD0\xB5\xD0\xB7\xD0\xB0\xD0\xBC",  // Cyrillic: outside the code page
        "s?same",                                    // what a lossy conversion would have made
    };
    for (size_t i = 0; i < wrong.size(); ++i) {
        SCOPED_TRACE(wrong[i]);
        w->TermsOfUse.Text1.SetText(wrong[i]);
        ASSERT_TRUE(ui::headless::Click(w->TermsOfUse.Command1));
        ASSERT_EQ(ui::headless::MsgBoxes().size(), i + 1);
        EXPECT_EQ(ui::headless::MsgBoxes().back().Text, launcher::kWrongPasswordText);
        EXPECT_FALSE(w->TermsOfUse.HandedOn());
    }
    w->TermsOfUse.Text1.SetText("s\xC3\xA9same");
    ASSERT_TRUE(ui::headless::Click(w->TermsOfUse.Command1));
    EXPECT_EQ(ui::headless::MsgBoxes().size(), wrong.size());
    EXPECT_EQ(started.size(), 1u);
    EXPECT_EQ(endCodes, std::vector<int>{0});
}

TEST_F(LauncherTest, EnterAndEscapePressNothing) {
    auto w = Make("pw", kSmallBook);
    w->Start();
    auto& form = w->TermsOfUse;
    form.Text1.SetText("pw");  // even the right password is not sent by Enter
    for (auto key : {ui::Window::Key::Enter, ui::Window::Key::Escape}) {
        EXPECT_FALSE(ui::headless::PressKey(form, key));
        EXPECT_TRUE(form.Visible());
        EXPECT_TRUE(form.Loaded());
    }
    EXPECT_FALSE(form.Command1.Default());
    EXPECT_FALSE(form.Command2.Cancel());
    EXPECT_TRUE(ui::headless::MsgBoxes().empty());
    EXPECT_FALSE(form.HandedOn());
    EXPECT_TRUE(endCodes.empty());
    // Tab order of what can take the focus: the text box, then Ok, then Exit.
    const auto order = form.TabOrder();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], &form.Text1);
    EXPECT_EQ(order[1], &form.Command1);
    EXPECT_EQ(order[2], &form.Command2);
}

TEST_F(LauncherTest, ExitEndsAtOnceAndRemovesTheScratchFolder) {
    auto w = Make("pw", kSmallBook);
    w->Start();
    ASSERT_TRUE(fs::is_directory(scratch));
    ASSERT_TRUE(fs::exists(scratch / "TempArchive.mar"));
    ASSERT_TRUE(ui::headless::Click(w->TermsOfUse.Command2));
    EXPECT_EQ(endCodes, std::vector<int>{2});
    EXPECT_FALSE(fs::exists(scratch));
    EXPECT_TRUE(w->TermsOfUse.Loaded());  // no unload processing
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_TRUE(started.empty());
}

TEST_F(LauncherTest, CloseBoxRemovesTheScratchFolder) {
    auto w = Make("pw", kSmallBook);
    w->Start();
    ASSERT_TRUE(fs::is_directory(scratch));
    EXPECT_TRUE(ui::headless::CloseBox(w->TermsOfUse));
    EXPECT_FALSE(w->TermsOfUse.Loaded());
    EXPECT_FALSE(fs::exists(scratch));
    EXPECT_TRUE(endCodes.empty());             // the program ends because no window is left ...
    EXPECT_EQ(w->TermsOfUse.ExitStatus(), 2);  // ... and main returns this
    EXPECT_TRUE(ui::LoadedWindows().empty());
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_TRUE(started.empty());
}

TEST_F(LauncherTest, ConsolePromptRetriesAndTreatsEndOfInputAsExit) {
    auto w = Make("pw", kSmallBook);
    w->Start();
    std::vector<std::string> lines = {"PW", "pw "};
    std::vector<std::string> prompts;
    w->TermsOfUse.ServeConsole([&](const std::string& prompt, std::string& line) {
        prompts.push_back(prompt);
        if (lines.empty()) return false;
        line = lines.front();
        lines.erase(lines.begin());
        return true;
    });
    EXPECT_EQ(prompts, std::vector<std::string>(3, "Enter Password Here. "));
    EXPECT_EQ(ui::headless::MsgBoxes().size(), 2u);
    EXPECT_EQ(endCodes, std::vector<int>{2});  // Exit
    EXPECT_FALSE(fs::exists(scratch));
    EXPECT_TRUE(fs::is_empty(out));

    auto w2 = Make("pw", kSmallBook);
    w2->Start();
    lines = {"nope", "pw"};
    endCodes.clear();
    w2->TermsOfUse.ServeConsole([&](const std::string&, std::string& line) {
        if (lines.empty()) return false;
        line = lines.front();
        lines.erase(lines.begin());
        return true;
    });
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(endCodes, std::vector<int>{0});
    EXPECT_EQ(started.size(), 1u);
    EXPECT_EQ(booktest::ReadFile(out / "Folivue.exe"), kViewerBytes);
}

// ---- how every run ends: the messages, the exit status, what is started, what is left

// A book made as the packer makes it, then changed into a broken one.
std::string Trailer(int32_t P) {
    std::string t(4, '\0');
    for (int i = 0; i < 4; ++i)
        t[static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(P) >> (8 * i)) & 0xFF);
    return t;
}
std::string WithTrailer(std::string book, int32_t P) {
    book.replace(book.size() - 4, 4, Trailer(P));
    return book;
}

struct OutcomeCase {
    const char* Name;
    std::function<std::string()> Book;
    // Before Start: hooks, folders, faults.
    std::function<void(LauncherTest&, LauncherWindows&)> Arrange;
    // While the password window waits, before the typed lines: a click.
    std::function<void(LauncherWindows&)> Press;
    std::vector<std::string> Typed;  // lines at the password prompt, then end of input
    // The message boxes, "{book}" and "{out}" standing for those paths. A line "?" is any
    // non-empty line (details the archive object gives); a line ending in ": ?" is that text
    // followed by the system's reason, which differs between platforms; "{size}" is any amount
    // as ByteCountText writes it (what is free on the test's own disk).
    std::vector<std::string> Boxes;
    int Exit;
    std::vector<std::string> Started;  // viewer paths below {out}
    bool EndsByLoop = false;           // the close box: no EndProcess, main returns ExitStatus
};

std::string Replace(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// Whether Line is Pattern with each "{size}" standing for an amount ("12 bytes", "3.5 MiB").
bool MatchesWithSizes(const std::string& Line, const std::string& Pattern) {
    std::string re;
    for (size_t at = 0;;) {
        const size_t token = Pattern.find("{size}", at);
        for (char c : Pattern.substr(at, token == std::string::npos ? token : token - at)) {
            if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) re += '\\';
            re += c;
        }
        if (token == std::string::npos) break;
        re += "[0-9]+(\\.[0-9])? (bytes?|KiB|MiB|GiB|TiB)";
        at = token + 6;
    }
    return std::regex_match(Line, std::regex(re));
}

// Line by line against the pattern of an OutcomeCase box.
void ExpectBox(const std::string& shown, const std::string& pattern) {
    std::vector<std::string> got, want;
    for (auto* v : {&got, &want}) v->clear();
    auto split = [](const std::string& t, std::vector<std::string>& out) {
        size_t from = 0;
        for (size_t nl; (nl = t.find('\n', from)) != std::string::npos; from = nl + 1)
            out.push_back(t.substr(from, nl - from));
        out.push_back(t.substr(from));
    };
    split(shown, got);
    split(pattern, want);
    ASSERT_EQ(got.size(), want.size()) << shown;
    for (size_t i = 0; i < want.size(); ++i) {
        const std::string& w = want[i];
        if (w == "?") {
            EXPECT_FALSE(got[i].empty()) << shown;
        } else if (w.size() >= 3 && w.compare(w.size() - 3, 3, ": ?") == 0) {
            const std::string head = w.substr(0, w.size() - 1);
            ASSERT_EQ(got[i].substr(0, head.size()), head) << shown;
            const std::string reason = got[i].substr(head.size());
            EXPECT_FALSE(reason.empty()) << shown;
            EXPECT_EQ(reason.find("errno"), std::string::npos) << shown;  // the reason alone
        } else if (w.find("{size}") != std::string::npos) {
            EXPECT_TRUE(MatchesWithSizes(got[i], w)) << got[i] << "\nagainst " << w;
        } else {
            EXPECT_EQ(got[i], w);
        }
    }
}

// What a reader is told about any book whose payload cannot be found: a cut download.
std::string Incomplete(size_t Length) {
    return "The book is damaged or incomplete\n{book}: the book file is incomplete (it ends "
           "after " +
           launcher::ByteCountText(static_cast<int64_t>(Length)) + "): download it again";
}

// A download cut anywhere: in the password, the archive header, a record, an entry's data, the
// trailer; and cuts whose last four bytes happen to point inside what is left (at the stored
// password itself, at the first byte, at the middle). Each is told as a cut, ends with 1, and
// never asks for the password.
TEST_F(LauncherTest, EveryCutDownloadIsToldAsOneAndNeverAsksForThePassword) {
    const std::string whole = booktest::MakeBook("secret", kSmallBook);
    // 512 bytes of image, "secret" and its 0 at 513..519, the header at 520, the first record
    // at 594, its data at 865.
    std::vector<std::pair<std::string, std::string>> cuts;
    for (size_t keep : {size_t{515}, size_t{519}, size_t{550}, size_t{600}, size_t{865 + 100},
                        size_t{40000}, whole.size() - 2, whole.size() - 4}) {
        cuts.push_back({"cut at " + std::to_string(keep), whole.substr(0, keep)});
    }
    for (size_t keep : {size_t{600}, size_t{865 + 100}, size_t{40000}, whole.size() - 300}) {
        for (int32_t p : {513, 1, static_cast<int32_t>(keep / 2)}) {
            cuts.push_back(
                {"cut at " + std::to_string(keep) + ", last bytes give " + std::to_string(p),
                 whole.substr(0, keep - 4) + Trailer(p)});
        }
    }
    for (const auto& [name, bytes] : cuts) {
        SCOPED_TRACE(name);
        ui::headless::ClearMsgBoxes();
        started.clear();
        endCodes.clear();
        auto w = MakeFor(bytes);
        w->Start();
        EXPECT_FALSE(w->TermsOfUse.Visible());  // no password asked for
        EXPECT_TRUE(w->TermsOfUse.Text1.Text().empty());
        ASSERT_EQ(ui::headless::MsgBoxes().size(), 1u);
        EXPECT_EQ(ui::headless::MsgBoxes()[0].Text,
                  "The book is damaged or incomplete\n" + book.string() +
                      ": the book file is incomplete (it ends after " +
                      launcher::ByteCountText(static_cast<int64_t>(bytes.size())) +
                      "): download it again");
        EXPECT_EQ(endCodes, std::vector<int>{1});
        EXPECT_TRUE(started.empty());
        EXPECT_FALSE(fs::exists(out / "Folivue.exe"));
    }
}

TEST_F(LauncherTest, EveryRunEndsWithItsMessageStatusAndNothingLeftBehind) {
    const std::string good = booktest::MakeBook("", kSmallBook);
    const std::string sep = platform::kSepStr;
    const std::vector<OutcomeCase> cases = {
        {"a good book starts its viewer",
         [&] { return good; },
         nullptr,
         nullptr,
         {},
         {},
         0,
         {"Folivue.exe"}},
        {"truncated download",
         [&] { return good.substr(0, good.size() - 3000); },
         nullptr,
         nullptr,
         {},
         {"The book is damaged or incomplete\n{book}: the book file is incomplete (it ends after " +
          launcher::ByteCountText(static_cast<int64_t>(good.size()) - 3000) +
          "): download it again"},
         1,
         {}},
        {"shorter than a trailer",
         [] { return std::string("MZ"); },
         nullptr,
         nullptr,
         {},
         {Incomplete(2)},
         1,
         {}},
        {"trailer 0",
         [&] { return WithTrailer(good, 0); },
         nullptr,
         nullptr,
         {},
         {Incomplete(good.size())},
         1,
         {}},
        {"negative trailer: a program without a book",
         [] { return std::string(300, 'M') + Trailer(-1); },
         nullptr,
         nullptr,
         {},
         {Incomplete(304)},
         1,
         {}},
        {"trailer past the end",
         [&] { return WithTrailer(good, static_cast<int32_t>(good.size()) + 100); },
         nullptr,
         nullptr,
         {},
         {"The book is damaged or incomplete\n{book}: the book file is incomplete (it ends after " +
          launcher::ByteCountText(static_cast<int64_t>(good.size())) + "): download it again"},
         1,
         {}},
        {"stored password without its 0 byte",
         [] { return std::string(512, 'M') + "secret" + Trailer(513); },
         nullptr,
         nullptr,
         {},
         {Incomplete(522)},
         1,
         {}},
        {"payload that is not an archive",
         [] {
             return std::string(512, 'M') + std::string(1, '\0') + "PK\x03\x04 a zip, say" +
                    Trailer(513);
         },
         nullptr,
         nullptr,
         {},
         {Incomplete(512 + 1 + 15 + 4)},
         1,
         {}},
        {"archive with a password of its own",
         [&] {
             std::string b = good;
             const size_t header = 512 + 1;  // after the image and the 0 byte of an empty password
             archive::ArchiveHeader h =
                 archive::DecodeHeader(reinterpret_cast<const uint8_t*>(b.data() + header));
             h.Passworded = true;
             h.PasswordHash = archive::HashPassword("x");
             const auto hb = archive::EncodeHeader(h);
             b.replace(header, hb.size(), reinterpret_cast<const char*>(hb.data()), hb.size());
             return b;
         },
         nullptr,
         nullptr,
         {},
         {"Passworded\n{book}: the archive inside carries a password of its own"},
         1,
         {}},
        {"wrong password, then end of input",
         [] { return booktest::MakeBook("pw", kSmallBook); },
         nullptr,
         nullptr,
         {"nope"},
         {"wrong Password chack again"},
         2,
         {}},
        {"Exit",
         [] { return booktest::MakeBook("pw", kSmallBook); },
         nullptr,
         [](LauncherWindows& w) { EXPECT_TRUE(ui::headless::Click(w.TermsOfUse.Command2)); },
         {},
         {},
         2,
         {}},
        {"close box",
         [] { return booktest::MakeBook("pw", kSmallBook); },
         nullptr,
         [](LauncherWindows& w) { EXPECT_TRUE(ui::headless::CloseBox(w.TermsOfUse)); },
         {},
         {},
         2,
         {},
         true},
        {"stopped at a refused entry after the viewer was written",
         [] {
             return booktest::MakeBook("",
                                       {{"Folivue.exe", kViewerBytes}, {"..\\escape.txt", "x"}});
         },
         nullptr,
         nullptr,
         {},
         {"Archive is corrupt\n?"},
         1,
         {}},
        {"refused entry before the viewer",
         [] {
             return booktest::MakeBook("", {{"..\\Folivue.exe", "escaped"}, {"Folivue.exe", "v"}});
         },
         nullptr,
         nullptr,
         {},
         {"Archive is corrupt\n?"},
         1,
         {}},
        {"viewer that cannot be written (a folder stands there)",
         [] {
             return booktest::MakeBook("", {{"Folivue.exe", "v"}, {"z.txt", "z"}});
         },
         [](LauncherTest& t, LauncherWindows&) { fs::create_directories(t.out / "Folivue.exe"); },
         nullptr,
         {},
         // Named in the platform's spelling, with the reason, once.
         {"File could not be written\n{out}" + sep + "Folivue.exe: not a plain file"},
         1,
         {}},
        {"full disk",
         [] { return booktest::MakeBook("pw", kSmallBook); },
         nullptr,
         // Every write fails from the right password on (the working file was made before).
         [](LauncherWindows&) { platform::faults::FailNth(platform::faults::Op::Write, 1, true); },
         {"pw"},
         // What the check found the book needs (the viewer's 18 blocks and the page's one), and
         // what is free once the part-written file has gone.
         {"File could not be written\nNo space left in {out} (the book needs " +
          launcher::ByteCountText(19 * 4096) + ", {size} free): free some space, or set " +
          platform::TempVariableName() + " to a folder on another disk"},
         1,
         {}},
        // The book read must be the running program's file: here the program stands for a
        // file other than the one at the book's name (as Book.com beside Book.exe).
        {"a file other than the program's own",
         [&] { return good; },
         [](LauncherTest& t, LauncherWindows& w) {
             w.TermsOfUse.ExecutableIdentityOverride = platform::IdentityOfPath(t.out.string());
         },
         nullptr,
         {},
         {"The book could not be read\n{book}: this is not the file the book was started from "
          "(it was renamed or replaced since)"},
         1,
         {}},
        // The archive opens the book by its name again: a file put in its place meanwhile is
        // refused there too, before anything of it is extracted.
        {"replaced while the password is asked",
         [] { return booktest::MakeBook("pw", kSmallBook); },
         nullptr,
         [this](LauncherWindows&) {
             booktest::WriteFile(dir.Fs() / "new.exe", booktest::MakeBook("pw", kSmallBook));
             fs::rename(dir.Fs() / "new.exe", book);
         },
         {"pw"},
         {"The book could not be read\n{book}: this is not the file the book was started from "
          "(it was renamed or replaced since)"},
         1,
         {}},
        {"viewer that cannot start",
         [] {
             return booktest::MakeBook("", {{"Folivue.exe", "not a program\n"}});
         },
         [](LauncherTest&, LauncherWindows& w) { w.Hooks.StartViewer = nullptr; },
         nullptr,
         {},
         {"The viewer could not be started\n{out}" + sep + "Folivue.exe: ?"},
         1,
         {}},
        {"no viewer in the book",
         [] {
             return booktest::MakeBook("", {{"book\\", ""}, {"notes.txt", "n"}});
         },
         nullptr,
         nullptr,
         {},
         {"The viewer could not be started\n{book}: the book holds no viewer (no entry ending in "
          "Folivue.exe)"},
         1,
         {}},
        {"empty archive",
         [] { return booktest::MakeBook("", {}); },
         nullptr,
         nullptr,
         {},
         {"The viewer could not be started\n{book}: the book holds no viewer (no entry ending in "
          "Folivue.exe)"},
         1,
         {}},
        {"target folder missing",
         [&] { return good; },
         [](LauncherTest& t, LauncherWindows& w) {
             w.Hooks.TargetFolder = [&t] { return (t.dir.Fs() / "missing").string(); };
         },
         nullptr,
         {},
         {"Folder doesn't exist\n{missing}: ?"},
         1,
         {}},
        // An empty folder text (`temp` not set) is no folder: never the root, never the
        // current folder; nothing is written anywhere.
        {"target folder text empty",
         [&] { return good; },
         [](LauncherTest&, LauncherWindows& w) { w.Hooks.TargetFolder = [] { return ""; }; },
         nullptr,
         {},
         {"Folder doesn't exist\nthe temp variable is not set"},
         1,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh folder per case: the book, the extraction folder, nothing else.
        fs::remove_all(out);
        fs::remove_all(scratch);
        fs::create_directory(out);
        started.clear();
        endCodes.clear();
        ui::headless::ClearMsgBoxes();
        platform::faults::Reset();

        auto w = MakeFor(c.Book());
        if (c.Arrange) c.Arrange(*this, *w);
        w->Start();
        if (w->TermsOfUse.Visible()) {
            if (c.Press) c.Press(*w);
            std::vector<std::string> lines = c.Typed;
            w->TermsOfUse.ServeConsole([&](const std::string&, std::string& line) {
                if (lines.empty()) return false;
                line = lines.front();
                lines.erase(lines.begin());
                return true;
            });
        }
        platform::faults::Reset();

        const auto& boxes = ui::headless::MsgBoxes();
        ASSERT_EQ(boxes.size(), c.Boxes.size());
        for (size_t i = 0; i < boxes.size(); ++i) {
            std::string want = Replace(c.Boxes[i], "{book}", book.string());
            want = Replace(want, "{out}", out.string());
            want = Replace(want, "{missing}", (dir.Fs() / "missing").string());
            ExpectBox(boxes[i].Text, want);
            // The wrong-password box has its own title; every other one the application's.
            EXPECT_EQ(boxes[i].Title, boxes[i].Text == launcher::kWrongPasswordText
                                          ? "wrong Password"
                                          : "Quorvelin");
        }
        EXPECT_EQ(w->TermsOfUse.ExitStatus(), c.Exit);
        EXPECT_EQ(endCodes, c.EndsByLoop ? std::vector<int>{} : std::vector<int>{c.Exit});
        std::vector<std::string> want;
        for (const auto& s : c.Started) want.push_back(out.string() + sep + s);
        EXPECT_EQ(started, want);
        // Beside the book: the extraction folder only; no Temp folder, no working file.
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dir.Fs()))
            left.push_back(e.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"book.exe", "out"}));
        if (std::string(c.Name) == "stopped at a refused entry after the viewer was written") {
            EXPECT_EQ(booktest::ReadFile(out / "Folivue.exe"),
                      kViewerBytes);  // whole on disk, yet not started
        }
    }
}

// The message boxes of the archive's errors and of the launcher's own failures look apart: the
// archive's carry no icon, the launcher's the stop icon; both carry the application title.
TEST_F(LauncherTest, FailureBoxesCarryTheTitleAndTheirIcon) {
    auto w = Make("", kSmallBook);
    w->Hooks.TargetFolder = [this] { return (dir.Fs() / "missing").string(); };
    w->Start();
    ASSERT_EQ(ui::headless::MsgBoxes().size(), 1u);
    EXPECT_EQ(ui::headless::MsgBoxes()[0].Title, "Quorvelin");
    EXPECT_EQ(ui::headless::MsgBoxes()[0].Icon(), 0);
    EXPECT_FALSE(fs::exists(dir.Fs() / "missing"));

    ui::headless::ClearMsgBoxes();
    book = dir.Fs() / "plain.exe";
    booktest::WriteFile(book, std::string(300, 'M') + Trailer(-1));
    LauncherWindows w2;
    w2.TermsOfUse.ExecutableOverride = book.string();
    w2.TermsOfUse.ScratchFolder = scratch.string();
    w2.Hooks.EndProcess = [this](int code) { endCodes.push_back(code); };
    w2.Start();
    EXPECT_FALSE(w2.TermsOfUse.Visible());  // no prompt
    EXPECT_EQ(w2.TermsOfUse.Offset, -1);
    ASSERT_EQ(ui::headless::MsgBoxes().size(), 1u);
    EXPECT_EQ(ui::headless::MsgBoxes()[0].Title, "Quorvelin");
    EXPECT_EQ(ui::headless::MsgBoxes()[0].Icon(), ui::vbCritical);
}

TEST_F(LauncherTest, ViewerInASubfolderIsStartedByItsPathAndTheLastOneWins) {
    auto w = Make("", {{"a\\", ""},
                       {"a\\Folivue.exe", "first"},
                       {"b\\", ""},
                       {"b\\Folivue.exe", "second"},
                       {"b\\readme.txt", "after"}});
    w->Start();
    ASSERT_EQ(started.size(), 1u);
    const std::string sep = platform::kSepStr;
    EXPECT_EQ(started[0], out.string() + sep + "b" + sep + "Folivue.exe");
    EXPECT_EQ(w->Directory.Text1.Text(), "b\\Folivue.exe");
}

// Entry names stored in the book's code page are written, shown and started in UTF-8.
TEST_F(LauncherTest, StoredNamesAreShownAndStartedInUtf8) {
    if (platform::kSep == '\\') GTEST_SKIP() << "POSIX file names (UTF-8 on disk)";
    auto w = Make("", {{"caf\xE9\\", ""}, {"caf\xE9\\Folivue.exe", kViewerBytes}});
    w->Start();
    EXPECT_TRUE(ui::headless::MsgBoxes().empty());
    EXPECT_EQ(booktest::ReadFile(out / "caf\xC3\xA9" / "Folivue.exe"), kViewerBytes);
    EXPECT_EQ(w->Progress.Caption(), "caf\xC3\xA9\\Folivue.exe");
    EXPECT_EQ(w->Directory.Text1.Text(), "caf\xC3\xA9\\Folivue.exe");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], out.string() + "/caf\xC3\xA9/Folivue.exe");
    EXPECT_EQ(endCodes, std::vector<int>{0});
}

TEST_F(LauncherTest, PasswordWindowAsTheReaderSeesIt) {
    auto w = Make("pw", kSmallBook);
    w->Start();
    auto& f = w->TermsOfUse;
    EXPECT_EQ(f.GetBorderStyle(), ui::BorderStyle::FixedSingle);
    EXPECT_TRUE(f.ControlBox());
    EXPECT_FALSE(f.MinButton());
    EXPECT_FALSE(f.MaxButton());
    EXPECT_TRUE(f.ShowInTaskbar());
    EXPECT_EQ(f.ClientWidth(), 5820);
    EXPECT_EQ(f.ClientHeight(), 1275);
    EXPECT_EQ(f.Label1.Caption(), "Enter Password Here.");
    EXPECT_EQ(f.Text1.PasswordChar(), '*');
    EXPECT_EQ(f.Text1.Text(), "");
    struct Shown {
        ui::Control* Control;
        const char* Caption;
        bool Visible;
        int Left, Top, Width, Height;
    };
    const Shown controls[] = {
        {&f.Command1, "Ok", true, 2880, 840, 1455, 375},
        {&f.Command2, "Exit", true, 4320, 840, 1455, 375},
        {&f.cmdDecline, "I Do &Not Agree", false, 120, 5520, 3015, 495},
        {&f.cmdAgree, "I &Agree", false, 3240, 5520, 3015, 495},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.Caption);
        EXPECT_EQ(static_cast<ui::Button*>(c.Control)->Caption(), c.Caption);
        EXPECT_EQ(c.Control->Visible(), c.Visible);
        EXPECT_EQ(c.Control->Left(), c.Left);
        EXPECT_EQ(c.Control->Top(), c.Top);
        EXPECT_EQ(c.Control->Width(), c.Width);
        EXPECT_EQ(c.Control->Height(), c.Height);
    }
    // The stored password is held in the hidden text box, never shown.
    EXPECT_FALSE(f.txtTermsOfUse.Visible());
    EXPECT_EQ(f.txtTermsOfUse.Text(), "pw");
    // Access keys of hidden buttons press nothing.
    EXPECT_FALSE(f.PressAccessKey('A'));
    EXPECT_FALSE(f.HandedOn());
}

// ---- the progress window

struct ViewerNameCase {
    const char* Name;
    bool Taken;
};

TEST(ProgressWindow, RecognisesTheViewerByTheLastElevenCharacters) {
    ui::UseHeadless();
    const ViewerNameCase cases[] = {
        {"Folivue.exe", true},   {"book\\bin\\Folivue.exe", true}, {"MyFolivue.exe", true},
        {"folivue.exe", false},  {"FOLIVUE.EXE", false},           {"Folivue.ex", false},
        {"olivue.exe", false},   {"Folivue.exe\\", false},         {"Folivue.exe.bak", false},
        {"Folivue.exe ", false}, {"Folivue.Exe", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(archive::IsViewerEntryName(c.Name), c.Taken);
        LauncherWindows w;
        w.Progress.Load();
        w.Progress.SetFileName(c.Name);
        EXPECT_EQ(w.Directory.Text1.Text(), c.Taken ? std::string(c.Name) : std::string("Text1"));
        EXPECT_EQ(w.Progress.Caption(), c.Name);  // the caption follows the name in every case
    }
    // A name that does not match, after one that did, leaves Text1 as it was.
    LauncherWindows w;
    w.Progress.Load();
    w.Progress.SetFileName("x\\Folivue.exe");
    w.Progress.SetFileName("x\\page.html");
    w.Progress.SetFileName("x\\");
    EXPECT_EQ(w.Directory.Text1.Text(), "x\\Folivue.exe");
    EXPECT_EQ(w.Progress.lblFileName.Caption(), "x\\");
}

TEST(ProgressWindow, LayoutAfterLoad) {
    ui::UseHeadless();
    launcher::frmProgress p;
    EXPECT_EQ(p.Caption(), "Reading Data....................");
    EXPECT_EQ(p.Label1.Caption(), "Reading Data....................");
    EXPECT_EQ(p.Label2.Caption(), "Reading File....................");
    EXPECT_EQ(p.Label1.GetFont().Name, "Tahoma");
    EXPECT_TRUE(p.Label2.GetFont().Bold);
    EXPECT_EQ(p.ClientWidth(), 5640);
    EXPECT_EQ(p.ClientHeight(), 4185);
    EXPECT_EQ(p.BackColor(), 0x00FFFFFFu);
    EXPECT_EQ(p.GetBorderStyle(), ui::BorderStyle::None);
    EXPECT_FALSE(p.ShowInTaskbar());
    p.Load();
    const int inside = p.picFileProgress.ScaleWidth();
    // Centred across, height filled; the file bar keeps its laid-out caption until a Progress.
    EXPECT_EQ(p.lblFilePercent.Left() * 2 + p.lblFilePercent.Width(), inside);
    EXPECT_EQ(p.shpFileProgress.Height(), p.picFileProgress.ScaleHeight());
    EXPECT_EQ(p.lblFilePercent.Caption(), "100%");
    EXPECT_EQ(p.lblTotalPercent.Caption(), "0%");
    EXPECT_EQ(p.shpTotalPercent.Width(), 0);
    EXPECT_EQ(p.shpTotalPercent.Height(), p.picTotalProgress.ScaleHeight());
    // The total bar lies below the client area.
    EXPECT_GE(p.picTotalProgress.Top(), p.ClientHeight());
}

struct BarCase {
    float Percent;
    const char* Text;
};

TEST(ProgressWindow, BarsShowRoundedPercentagesAndWidths) {
    ui::UseHeadless();
    launcher::frmProgress p;
    p.Load();
    const BarCase cases[] = {{0.0f, "0%"},  {1.0f, "100%"}, {0.125f, "12%"}, {0.375f, "38%"},
                             {0.5f, "50%"}, {0.005f, "0%"}, {0.015f, "2%"},  {0.999f, "100%"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(launcher::PercentText(c.Percent), c.Text);
        p.FileProgress(c.Percent);
        EXPECT_EQ(p.lblFilePercent.Caption(), c.Text);
        p.TotalProgress(c.Percent);
        EXPECT_EQ(p.lblTotalPercent.Caption(), c.Text);
    }
    p.FileProgress(0);
    EXPECT_EQ(p.shpFileProgress.Width(), 0);
    p.FileProgress(1);
    EXPECT_EQ(p.shpFileProgress.Width(), p.picFileProgress.ScaleWidth());
    p.TotalProgress(1);
    EXPECT_EQ(p.shpTotalPercent.Width(), p.picTotalProgress.ScaleWidth());
    p.FileProgress(0.5f);
    EXPECT_EQ(p.shpFileProgress.Width(),
              platform::RoundToInt32(0.5 * p.picFileProgress.ScaleWidth()));
    EXPECT_EQ(p.shpFileProgress.Left(), 0);
}

TEST(ProgressWindow, RefusesToUnload) {
    ui::UseHeadless();
    launcher::frmProgress p;
    p.Show();
    EXPECT_FALSE(p.Unload());
    EXPECT_TRUE(p.Loaded());
    EXPECT_TRUE(p.Visible());
    EXPECT_FALSE(ui::headless::CloseBox(p));
    EXPECT_TRUE(p.Loaded());
    p.Hide();
    EXPECT_FALSE(p.Unload());
    EXPECT_TRUE(p.Loaded());
}

// ---- the hidden parts of frmDirectory

#ifndef _WIN32
// A disk of its own, 2 MiB: a new edition with the same names and sizes but other bytes, which
// fits once but not with a replaced file's new copy beside the old one, is refused before
// anything is written, with what it needs and what is free; the same edition again writes
// nothing and so needs nothing; a disk that fills mid-way says both numbers it knows.
TEST_F(LauncherTest, NewEditionOnASmallDiskIsRefusedWithWhatItNeedsAndWhatIsFree) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    if (::mount("none", out.c_str(), "tmpfs", 0, "size=2m,mode=0700") != 0)
        GTEST_SKIP() << "a tmpfs could not be mounted: " << std::strerror(errno);
    struct Unmount {
        fs::path At;
        ~Unmount() { ::umount2(At.c_str(), MNT_DETACH); }
    } unmount{out};
    auto noise = [](unsigned seed, size_t n) {
        std::mt19937 gen(seed);
        std::string b(n, '\0');
        for (char& c : b) c = static_cast<char>(gen());
        return b;
    };
    auto edition = [&](const std::string& big) {
        return std::vector<Entry>{
            {"Folivue.exe", kViewerBytes}, {"book\\", ""}, {"book\\big.bin", big}};
    };
    // Runs the book; with FailWrites every write fails as a full disk once the password is typed.
    auto run = [&](const std::string& Password, const std::vector<Entry>& Entries,
                   bool FailWrites = false) {
        started.clear();
        endCodes.clear();
        ui::headless::ClearMsgBoxes();
        auto w = Make(Password, Entries);
        w->Start();
        if (w->TermsOfUse.Visible()) {
            if (FailWrites) platform::faults::FailNth(platform::faults::Op::Write, 1, true);
            bool typed = false;
            w->TermsOfUse.ServeConsole([&](const std::string&, std::string& line) {
                if (typed) return false;
                line = Password;
                return typed = true;
            });
        }
        platform::faults::Reset();
        std::vector<std::string> texts;
        for (const auto& box : ui::headless::MsgBoxes()) texts.push_back(box.Text);
        return texts;
    };
    auto noSpace = [&](int64_t Need, int64_t Free) {
        return "File could not be written\nNo space left in " + out.string() + " (the book needs " +
               launcher::ByteCountText(Need) + ", " + launcher::ByteCountText(Free) +
               " free): free some space, or set " + platform::TempVariableName() +
               " to a folder on another disk";
    };
    const std::string viewer = (out / "Folivue.exe").string();
    const std::string first = noise(1, 1200000);  // 293 blocks of the disk's 512

    EXPECT_EQ(run("", edition(first)), std::vector<std::string>{});
    EXPECT_EQ(started, std::vector<std::string>{viewer});
    // Counted in full, the same edition would not fit again; its files are found identical.
    const int64_t freeAfterFirst = platform::FreeSpace(out.string());
    ASSERT_LT(freeAfterFirst, 293 * 4096 + 18 * 4096);
    EXPECT_EQ(run("", edition(first)), std::vector<std::string>{}) << freeAfterFirst;
    EXPECT_EQ(started, std::vector<std::string>{viewer});

    // The viewer is identical and costs nothing; big.bin's new copy needs all its blocks.
    EXPECT_EQ(run("", edition(noise(2, 1200000))),
              std::vector<std::string>{noSpace(293 * 4096, freeAfterFirst)});
    EXPECT_EQ(endCodes, std::vector<int>{1});
    EXPECT_EQ(started, std::vector<std::string>{});
    EXPECT_EQ(booktest::ReadFile(out / "book" / "big.bin"), first);
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(out))
        names.push_back(fs::relative(e.path(), out).string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Folivue.exe", "book", "book/big.bin"}));

    // Room by the check (counted in full: 18 + 25 blocks), then the disk fills on the first
    // write: the book's need, and what is free once the part-written file has gone.
    const std::vector<std::string> boxes = run("pw", edition(noise(3, 100000)), true);
    EXPECT_EQ(boxes,
              std::vector<std::string>{noSpace(43 * 4096, platform::FreeSpace(out.string()))});
    EXPECT_EQ(endCodes, std::vector<int>{1});
    EXPECT_EQ(booktest::ReadFile(out / "book" / "big.bin"), first);
}
#endif

TEST(DirectoryWindow, ControlsAndViewerPath) {
    ui::UseHeadless();
    launcher::frmDirectory d;
    EXPECT_EQ(d.Caption(), "Enter a directory");
    EXPECT_EQ(d.Text1.Text(), "Text1");
    EXPECT_EQ(d.cmdExtract.Caption(), "&Extract");
    EXPECT_EQ(d.cmdBrowse.Caption(), "Browse");
    EXPECT_FALSE(d.txtPath.Visible());
    const std::string s = platform::kSepStr;
    EXPECT_EQ(launcher::frmDirectory::ViewerPath("/t mp/it's \"x\"", "sub\\dir\\Folivue.exe"),
              "/t mp/it's \"x\"" + s + "sub" + s + "dir" + s + "Folivue.exe");
}

TEST(BrowseForFolder, CancelGivesEmptyText) {
    ui::UseHeadless();  // the headless picker always cancels
    EXPECT_EQ(modFileSystem::BrowseForFolder("Extract directory", nullptr), "");
}

}  // namespace
