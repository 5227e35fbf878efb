#include "tools/quorvelin/Open.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "opener/PageMark.h"
#include "packing/Opener.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/Owned.h"
#include "platform/Process.h"

namespace qvcli {

std::string AddOpenerOrFail(packing::Plan& plan, const PackOptions& options,
                            const std::string& launcher) {
    if (options.Open.empty()) return "";
    std::string opener = options.Opener;
    if (opener.empty()) {
        std::string platformName = options.Target;
        if (platformName.empty() && !options.Launcher.empty()) {
            platformName = packing::ExecutableKindOfFile(launcher).Platform();
            if (platformName.empty()) {
                throw Failure(launcher,
                              "is a launcher of no known platform, so no opener fits it; name "
                              "one with --opener");
            }
        }
        opener = FindOpener(platform::ExecutableFolder(), OpenerFileName(platformName));
    }
    const packing::Problem problem = packing::AddOpener(plan, opener, options.Open);
    if (!problem.Reason.empty()) throw Failure(problem.Path, problem.Reason + " (--open)");
    return opener;
}

std::string OpenedPage(const std::string& file, const Located& located, const std::string& viewer) {
    const auto it = std::find_if(located.Entries.begin(), located.Entries.end(),
                                 [&](const ListedEntry& e) { return e.Name == viewer; });
    if (viewer.empty() || it == located.Entries.end()) return "";
    const int64_t take = std::min<int64_t>(it->Size, opener::kLongestMark);
    std::string end(static_cast<size_t>(take), '\0');
    try {
        const platform::OwnedFile in =
            platform::OwnedFile::Open(file, platform::OpenMode::Binary, platform::Access::Read);
        if (platform::GetBytes(in.Num(), it->DataAt + it->Size - take, end.data(), end.size()) !=
            end.size()) {
            return "";
        }
    } catch (const platform::RuntimeError&) {
        return "";
    }
    const std::string page = packing::PageOpenedBy(end);
    for (const ListedEntry& entry : located.Entries) {
        if (!entry.Folder && entry.Name == page) return page;
    }
    return "";
}

}  // namespace qvcli
