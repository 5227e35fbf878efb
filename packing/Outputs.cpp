// Whether writing an output would destroy what the author packs from. Files are compared by
// identity (device and file number), so another spelling, a link or a hard link of a source is
// recognised as the source.
#include <string>
#include <vector>

#include "packing/Packing.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Folder.h"
#include "platform/Owned.h"

namespace packing {

namespace {

std::string WithoutTrailingSeps(std::string path) {
    path = platform::WithOwnSeparators(std::move(path));
    // A drive's root keeps its separator ("C:" alone means that drive's current folder).
    while (path.size() > 1 && path.back() == platform::kSep && path[path.size() - 2] != ':')
        path.pop_back();
    return path;
}

// The text after the last separator ("" for a root such as "/" or "C:\").
std::string LastComponent(const std::string& path) {
    const size_t cut = path.rfind(platform::kSep);
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The folder part of path ("" for a bare name) and its last component.
void SplitLast(const std::string& path, std::string& folder, std::string& name) {
    name = LastComponent(path);
    folder = path.substr(0, path.size() - name.size());
    if (folder.empty()) folder = platform::CurDir();
    folder = WithoutTrailingSeps(folder);
}

platform::FileIdentity IdentityOfFolder(const std::string& path) {
    platform::Folder folder;
    if (!platform::Folder::Open(path, folder)) return {};
    return folder.Identity();
}

platform::FileIdentity IdentityOfFile(const std::string& path) {
    platform::FileIdentity id;
    platform::ResumeNext([&] {
        const platform::OwnedFile file =
            platform::OwnedFile::Open(path, platform::OpenMode::Binary, platform::Access::Read);
        id = platform::IdentityOf(file.Num());
    });
    return id;
}

}  // namespace

std::string DefaultOutput(const std::string& source, const std::string& storedAs,
                          bool windowsBook) {
    std::string base = WithoutTrailingSeps(platform::WithOwnSeparators(source));
    if (base.empty()) return "";
    if (base == ".") base = platform::CurDir();
    std::string name = storedAs;
    while (!name.empty() && platform::IsPathSep(name.back())) name.pop_back();
    // Beside the source: its folder, then the name it is stored under.
    if (!name.empty()) base = base.substr(0, base.size() - LastComponent(base).size()) + name;
    return base + "-book" + (windowsBook ? ".exe" : "");
}

std::string OutputKindProblem(const std::string& output) {
    if (output.empty()) return "no output named";
    platform::Looked there;
    try {
        there = platform::Look(output);
    } catch (const platform::RuntimeError& e) {
        return "cannot be looked at: " + platform::ReasonOf(e);
    }
    if (there.Found && (there.Attributes & platform::attr::kDirectory)) {
        return "is a folder; name the file to write";
    }
    // The name itself, not what a link there leads to: a link is replaced, never followed.
    std::string folder, name;
    SplitLast(WithoutTrailingSeps(output), folder, name);
    platform::Folder parent;
    platform::ChildInfo info;
    // Said before anything is made there: the writer's new file beside the output would only
    // fail with its own name.
    const platform::FolderOutcome opened = platform::Folder::Open(folder, parent);
    if (opened.Status == platform::FolderStatus::Missing) {
        return "cannot be written: the folder " + folder + " does not exist";
    }
    if (opened.Status == platform::FolderStatus::WrongKind) {
        return "cannot be written: " + folder + " is not a folder";
    }
    if (!name.empty() && opened && parent.StatChild(name, info) &&
        info.Kind == platform::ChildKind::Other) {
        return "is not a regular file but a device, FIFO or socket, which writing the book "
               "would replace; name a new file or a regular one (\"-\" writes to standard "
               "output)";
    }
    return "";
}

std::vector<Problem> OutputProblems(const std::string& output, const Plan& plan,
                                    const std::vector<std::string>& otherInputs) {
    std::vector<Problem> problems;
    {
        const std::string problem = OutputKindProblem(output);
        if (!problem.empty()) {
            problems.push_back(Problem{output, problem});
            return problems;
        }
    }
    bool exists = false;
    try {
        exists = platform::Look(output).Found;
    } catch (const platform::RuntimeError& e) {
        problems.push_back(Problem{output, "cannot be looked at: " + platform::ReasonOf(e)});
        return problems;
    }

    std::string folder, name;
    SplitLast(WithoutTrailingSeps(output), folder, name);

    // The name itself, not what a link there leads to: the output replaces a link, never the
    // file behind it.
    if (exists || platform::IsLink(output)) {
        platform::Folder parent;
        platform::ChildInfo info;
        if (platform::Folder::Open(folder, parent) && parent.StatChild(name, info) &&
            info.Kind == platform::ChildKind::File) {
            for (const Entry& entry : plan.Entries) {
                // Only a file of the output's size can be the output: others are not opened.
                if (!entry.Folder && entry.Size == info.Size &&
                    IdentityOfFile(entry.Source) == info.Id) {
                    problems.push_back(Problem{
                        output, "is " + entry.Source +
                                    ", one of the files being packed; writing the book would "
                                    "replace it (name another output)"});
                    break;
                }
            }
            for (const std::string& input : otherInputs) {
                if (!input.empty() && IdentityOfFile(input) == info.Id) {
                    problems.push_back(Problem{output, "is " + input +
                                                           ", which this run reads; writing the "
                                                           "book would replace it"});
                }
            }
        }
    }

    if (!problems.empty()) return problems;  // a source file lies in a source folder anyway

    // Inside a folder being packed: its real path and every folder above it.
    std::string real;
    if (!platform::ResumeNext([&] { real = platform::FinalPath(folder); })) return problems;
    for (std::string at = WithoutTrailingSeps(real); !at.empty();) {
        const platform::FileIdentity id = IdentityOfFolder(at);
        for (const Entry& entry : plan.Entries) {
            if (entry.Folder && entry.Id == id) {
                problems.push_back(
                    Problem{output, "lies inside " + WithoutTrailingSeps(entry.Source) +
                                        ", a folder being packed; the next book made from it "
                                        "would hold this one (write it elsewhere)"});
                return problems;
            }
        }
        const std::string last = LastComponent(at);
        if (last.empty() || last.size() == at.size()) break;
        const std::string up = WithoutTrailingSeps(at.substr(0, at.size() - last.size()));
        if (up == at) break;
        at = up;
    }
    return problems;
}

}  // namespace packing
