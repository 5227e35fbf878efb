/*
 * Implements pack's --open step by choosing the opener program, adding it to the plan as the
 * book's viewer for the given page, and turning any refusal into a Failure. The opener is the one
 * named with --opener, or else the installed one for the target platform, or for the named
 * launcher's platform when no target was given.
 */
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
        // When only --launcher names the launcher, its image kind decides the platform. When
        // neither option is given, the empty name selects this program's own platform in
        // OpenerFileName.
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

}  // namespace qvcli
