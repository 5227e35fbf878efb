/*
 * Turns a book folder into what the maker window shows and checks before a build. FolderScan plans
 * the folder through the packing engine, collects viewer candidates (or pages to open when there
 * are none), plans again without the viewers after the chosen one, tests the book's length and
 * turns all of it into list rows. BuildBlockers then combines a scan with the author's
 * BuildChoices, and uses Jobs and PlanFor to check each target's output, launcher, opener,
 * password and final size. The remaining functions are path, number and text helpers that the
 * window and these checks share.
 */
#include "maker/BookPlan.h"

#include <algorithm>
#include <cctype>

#include "archive/ArchiveFormat.h"
#include "archive/BookText.h"
#include "archive/SafeNames.h"
#include "packing/Opener.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

namespace maker {

namespace {
// Both separators count on every platform, because entry names use "\\" while folder paths typed
// or browsed may use either.
bool IsSep(char c) {
    return c == '/' || c == '\\';
}
// Compares the last four characters without regard to case, so "Book.EXE" matches and a name
// shorter than four characters never does.
bool EndsWithExe(const std::string& s) {
    if (s.size() < 4) return false;
    std::string tail = s.substr(s.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".exe";
}
std::string Plural(int64_t n, const char* one, const char* many) {
    // Only exactly 1 takes the singular noun, so 0 gives "0 bytes", and 1234 gives "1,234 bytes"
    // through GroupedNumber.
    return GroupedNumber(n) + " " + (n == 1 ? one : many);
}
// A path with "/" or "\\" between names (a relative path, an entry name) in the platform's form.
std::string Shown(std::string path) {
    for (char& c : path)
        if (IsSep(c)) c = platform::kSep;
    return path;
}
}  // namespace

std::string Counted(int64_t n, const char* one, const char* many) {
    return Plural(n, one, many);
}

int WrappedLines(const std::string& text, int widthPixels) {
    // 7 pixels a character at 9 points and 96 pixels per inch: wider than the average of the
    // dialog fonts (5 to 6), so a line of capitals and digits fits as well.
    constexpr int kCharPixels = 7;
    const size_t perLine = static_cast<size_t>(std::max(1, widthPixels / kCharPixels));
    // Counts UTF-8 characters by skipping continuation bytes (those of the form 10xxxxxx), so a
    // two-byte letter counts once.
    auto chars = [](const std::string& w) {
        size_t n = 0;
        for (const char c : w)
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
        return n;
    };
    int lines = 0;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        size_t used = 0;
        int here = 1;
        size_t at = 0;
        // The "<=" lets an empty line, or the empty word after a trailing space, pass once, so
        // each line of the text counts at least 1.
        while (at <= line.size()) {
            const size_t space = line.find(' ', at);
            const size_t n =
                chars(line.substr(at, space == std::string::npos ? space : space - at));
            // A word that cannot follow the words already on the line, with its separating space,
            // starts a new line.
            if (used > 0 && used + 1 + n > perLine) {
                ++here;
                used = 0;
            }
            // A word longer than a line fills whole lines and leaves its remainder on the last
            // one. For example, 25 characters at 10 per line adds 2 lines and leaves 5 used.
            if (n > perLine) {  // a word wider than the label
                here += static_cast<int>((n - 1) / perLine);
                used = n % perLine;
            } else {
                used += (used > 0 ? 1 : 0) + n;
            }
            if (space == std::string::npos) break;
            at = space + 1;
        }
        lines += here;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return std::max(1, lines);
}

// Trailing separators are trimmed, but a lone "/" is kept. The last name must convert to the
// book's stored form, and that form followed by the entry separator must pass the packer's name
// check. The folder's own name is returned, not its converted form.
std::string StoredNameOf(const std::string& folder) {
    std::string base = folder;
    while (base.size() > 1 && IsSep(base.back())) base.pop_back();
    const size_t sep = base.find_last_of("/\\");
    const std::string name = sep == std::string::npos ? base : base.substr(sep + 1);
    std::string stored, why;
    if (name.empty() || !archive::TryStoredNameFromPath(name, stored, why)) return "";
    return packing::NameProblem(stored + archive::kNameSep).empty() ? name : "";
}

const char* TargetName(Target t) {
    return t == Target::Linux ? "linux" : "windows";
}
const char* TargetTitle(Target t) {
    return t == Target::Linux ? "Linux" : "Windows";
}

// A comma goes before each digit that has a multiple of three digits left after it. For 1234567 (7
// digits) that happens at i=1 (6 left) and i=4 (3 left), giving "1,234,567".
std::string GroupedNumber(int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

std::string RelativeBelow(const std::string& folder, const std::string& path) {
    std::string base = folder;
    while (base.size() > 1 && IsSep(base.back())) base.pop_back();
    // The separator test rejects a sibling that merely shares the prefix: "C:\Books\x" is not
    // below "C:\Book". A path equal to the folder, or the folder plus one separator, gives "".
    if (path.size() <= base.size() + 1 || path.compare(0, base.size(), base) != 0 ||
        !IsSep(path[base.size()]))
        return "";
    std::string rel = path.substr(base.size() + 1);
    std::replace(rel.begin(), rel.end(), '\\', '/');
    return rel;
}

// Everything up to the first "\\" is the folder's own name. A folder entry's trailing "\\" is
// dropped, so "Book\pics\" gives "pics" and "Book" gives "".
std::string RelativeOfEntry(const std::string& entryName) {
    size_t sep = entryName.find('\\');
    if (sep == std::string::npos) return "";
    std::string rel = entryName.substr(sep + 1);
    if (!rel.empty() && rel.back() == '\\') rel.pop_back();
    std::replace(rel.begin(), rel.end(), '\\', '/');
    return rel;
}

std::string DefaultOutput(const std::string& folder) {
    return packing::DefaultOutput(folder, "", false);
}

// "out" becomes "out" for Linux and "out.exe" for Windows. "out.EXE" becomes "out" for Linux and
// is kept as it is for Windows. Empty text stays empty for both.
std::string OutputFor(const std::string& output, Target t) {
    if (output.empty()) return "";
    if (t == Target::Linux)
        return EndsWithExe(output) ? output.substr(0, output.size() - 4) : output;
    return EndsWithExe(output) ? output : output + ".exe";
}

FolderScan::FolderScan(const std::string& folder, const std::string& storedAs,
                       const std::vector<std::string>& excludes, int viewerChoice)
    : folder_(folder), storedAs_(storedAs) {
    packing::Options options;
    options.Sources = {folder};
    options.StoredAs = {storedAs};
    options.LeaveOut = excludes;
    plan_ = packing::PlanSources(options);

    // Candidates keep the plan's entry order, and that order decides which one is "last".
    for (const packing::Entry& e : plan_.Entries)
        if (!e.Folder && archive::IsViewerEntryName(e.Name)) viewers_.push_back(e.Name);
    const int last = static_cast<int>(viewers_.size()) - 1;
    // With no candidates, last is -1 and so is the choice. Any choice outside the list falls back
    // to the last candidate.
    viewerChoice_ = viewerChoice < 0 || viewerChoice > last ? last : viewerChoice;
    // Here viewerChoice is read as an index into the pages instead. A choice outside that list
    // takes FirstPageChoice's pick.
    if (viewers_.empty()) {
        // No viewer program: the book can open one of its pages with the reader's own program.
        pages_ = packing::PageCandidates(plan_);
        viewerChoice_ = viewerChoice >= 0 && viewerChoice < static_cast<int>(pages_.size())
                            ? viewerChoice
                            : packing::FirstPageChoice(pages_);
    }
    // The launcher starts the last viewer it meets: the ones after the chosen one stay out.
    std::vector<std::string> later;
    // For example, with three viewers and choice 0, viewers 1 and 2 are added to LeaveOut and the
    // folder is planned again. With no viewers, last is -1 and this loop does nothing.
    for (int i = viewerChoice_ + 1; i <= last; ++i)
        later.push_back(RelativeOfEntry(viewers_[static_cast<size_t>(i)]));
    if (!later.empty()) {
        options.LeaveOut.insert(options.LeaveOut.end(), later.begin(), later.end());
        plan_ = packing::PlanSources(options);
    }

    // A book past 2 GiB cannot be written whatever the launcher: said at the top of the list.
    if (plan_.Ok()) {
        // BookLength reports a book too large to write by throwing, and its message becomes
        // tooLarge_. It is measured only on a plan without problems.
        try {
            packing::BookLength(plan_, packing::WriteOptions{});
        } catch (const std::exception& e) {
            tooLarge_ = e.what();
            Row row;
            row.What = Row::Kind::Problem;
            row.Text = "PROBLEM  " + tooLarge_ + ": leave something out";
            rows_.push_back(row);
        }
    }
    for (const packing::Problem& p : plan_.Problems) {
        // Exclude stays "" when the problem's path is not below the folder, so that row cannot be
        // left out.
        const std::string rel = RelativeBelow(folder_, p.Path);
        Row row;
        row.What = Row::Kind::Problem;
        row.Text = "PROBLEM  " + (rel.empty() ? p.Path : Shown(rel)) + ": " + p.Reason;
        row.Exclude = rel;
        rows_.push_back(row);
    }
    for (const packing::Entry& e : plan_.Entries) {
        Row row;
        row.Text = Shown(archive::ShownStoredText(e.Name)) +
                   (e.Folder ? "    (folder)" : "    " + Plural(e.Size, "byte", "bytes"));
        row.Exclude = RelativeOfEntry(e.Name);
        rows_.push_back(row);
    }
    // The author's own exclusions stay in the list as left-out rows, each carrying its pattern in
    // Exclude.
    for (const std::string& x : excludes) {
        Row row;
        row.What = Row::Kind::LeftOut;
        row.Text = "left out  " + Shown(x);
        row.Exclude = x;
        rows_.push_back(row);
    }
    // These rows have no Exclude: they follow from the viewer choice, not from an exclusion the
    // author made.
    for (const std::string& x : later) {
        Row row;
        row.What = Row::Kind::LeftOut;
        row.Text = "left out  " + Shown(x) + "  (another viewer: the chosen one is started)";
        rows_.push_back(row);
    }
}

std::string FolderScan::Page() const {
    // A negative choice, or a book with a viewer, gives "".
    return viewers_.empty() && viewerChoice_ >= 0 ? pages_[static_cast<size_t>(viewerChoice_)]
                                                  : std::string();
}

packing::Plan PlanFor(const FolderScan& scan, const Job& job, std::string& problem) {
    // The opener is added to a copy. On refusal, the scan's plan is returned unchanged together
    // with the reason, so the caller still gets a plan to measure.
    packing::Plan plan = scan.Plan();
    if (scan.Page().empty()) return plan;
    const packing::Problem refused =
        packing::AddOpener(plan, job.Opener, archive::ShownStoredText(scan.Page()));
    if (!refused.Reason.empty()) {
        problem = refused.Path + ": " + refused.Reason;
        return scan.Plan();
    }
    return plan;
}

const packing::Entry* FolderScan::Viewer() const {
    return packing::ViewerEntry(plan_);
}

int FolderScan::Problems() const {
    // A book too large to write counts as one more problem, beside the planner's own.
    return static_cast<int>(plan_.Problems.size()) + (tooLarge_.empty() ? 0 : 1);
}

std::string FolderScan::Totals() const {
    int64_t files = 0, folders = 0, bytes = 0;
    for (const packing::Entry& e : plan_.Entries) {
        if (e.Folder) {
            ++folders;
        } else {
            ++files;
            bytes += e.Size;
        }
    }
    // Entries count files and folders together, while the bytes come from files only.
    std::string text = Plural(files + folders, "entry", "entries") + " (" +
                       Plural(folders, "folder", "folders") + "), " +
                       Plural(bytes, "byte", "bytes");
    if (Problems() > 0) text += "; " + Plural(Problems(), "problem", "problems");
    return text;
}

std::vector<std::string> BuildBlockers(const FolderScan* scan, const BuildChoices& c) {
    std::vector<std::string> why;
    if (!scan) {
        why.push_back("Choose the book folder (type its path, or Browse).");
        return why;
    }
    const packing::Plan& plan = scan->Plan();
    // Until the folder has a name a book can hold, nothing below it is listed: the viewer is
    // looked for once it has one.
    const bool unnamed = scan->StoredAs().empty() && StoredNameOf(scan->Folder()).empty();
    if (unnamed) {
        why.push_back(
            "Type a name in Stored as: the book folder's own name cannot be stored in "
            "a book.");
    }
    if (scan->Problems() == 1) {
        why.push_back(
            "1 problem in the list: fix it and choose the folder again, or select it "
            "and Leave out.");
    } else if (scan->Problems() > 1) {
        why.push_back(Plural(scan->Problems(), "problem", "problems") +
                      " in the list: fix them and choose the folder again, or select each and "
                      "Leave out.");
    }
    const packing::Entry* viewer = scan->Viewer();
    const bool opensPage = !viewer && !scan->Page().empty();
    // The missing-viewer reason is held back while the folder is unnamed, so only the naming
    // reason shows.
    if (!viewer && !opensPage && !unnamed) {
        why.push_back(std::string("No viewer: the book folder needs the viewer program, a file "
                                  "whose name ends in \"") +
                      archive::kViewerSuffix +
                      "\", or a page to open (index.html, a .pdf or an .epub).");
    }
    if (!c.Linux && !c.Windows) why.push_back("Tick Linux, Windows or both.");
    std::vector<Job> jobs = Jobs(c);
    for (const Job& job : jobs) {
        // A target without a launcher gets this one reason, and its fit check is skipped.
        if (job.Launcher.empty()) {
            why.push_back(std::string("The launcher for ") + TargetTitle(job.Which) +
                          " books was not found beside this program.");
            continue;
        }
        if (opensPage && job.Opener.empty()) {
            why.push_back(std::string("The opener for ") + TargetTitle(job.Which) +
                          " books (it opens the page) was not found beside this program.");
            continue;
        }
        if (viewer || opensPage) {
            // The kind of executable of the viewer (or, for a page, of the opener) must fit the
            // target's launcher.
            const std::string misfit = packing::ViewerFitProblem(
                packing::ExecutableKindOfFile(viewer ? viewer->Source : job.Opener),
                packing::ExecutableKindOfFile(job.Launcher));
            if (!misfit.empty())
                why.push_back(std::string("The viewer does not fit a ") + TargetTitle(job.Which) +
                              " book: " + misfit + ".");
        }
    }
    // The password is only converted when both boxes agree and it is not empty. A character the
    // conversion rejects throws, and that becomes its own reason.
    std::string storedPassword;  // the book's form, for its length
    if (c.Password != c.Confirm) {
        why.push_back("The two passwords differ: type the same password in both boxes.");
    } else if (!c.Password.empty()) {
        try {
            storedPassword = platform::BookTextFromUtf8(c.Password);
            const std::string problem = packing::StoredPasswordProblem(storedPassword);
            if (!problem.empty()) why.push_back("The password cannot be stored: " + problem + ".");
        } catch (const std::exception&) {
            why.push_back("The password has a character a book cannot hold; use other characters.");
        }
    }
    if (c.Output.empty()) {
        why.push_back("Choose where the book goes (Output).");
    } else {
        for (const Job& job : jobs) {
            for (const packing::Problem& p :
                 packing::OutputProblems(job.Output, plan, {job.Launcher, job.Opener}))
                why.push_back("Output " + p.Path + ": " + p.Reason + ".");
            // The size check runs only when everything it needs exists: a plan without problems, a
            // launcher, and an opener when a page is opened. The stored password is passed because
            // its length counts toward the book's length.
            if (plan.Ok() && !job.Launcher.empty() && (!opensPage || !job.Opener.empty())) {
                packing::WriteOptions w;
                w.Output = job.Output;
                w.Launcher = job.Launcher;
                w.StoredPassword = storedPassword;
                std::string problem;
                const packing::Plan written = PlanFor(*scan, job, problem);
                if (!problem.empty()) why.push_back(problem + ".");
                try {
                    packing::BookLength(written, w);
                } catch (const std::exception& e) {
                    why.push_back(std::string("The ") + TargetTitle(job.Which) +
                                  " book would be too large: " + e.what() + ".");
                }
            }
        }
    }
    return why;
}

std::vector<Job> Jobs(const BuildChoices& c) {
    // Targets that are not ticked give no job. A launcher or opener that was not found stays "" in
    // its job, and BuildBlockers reports it.
    std::vector<Job> jobs;
    if (c.Linux)
        jobs.push_back(
            Job{Target::Linux, OutputFor(c.Output, Target::Linux), c.LinuxLauncher, c.LinuxOpener});
    if (c.Windows)
        jobs.push_back(Job{Target::Windows, OutputFor(c.Output, Target::Windows), c.WindowsLauncher,
                           c.WindowsOpener});
    return jobs;
}

}  // namespace maker
