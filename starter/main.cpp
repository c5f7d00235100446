// kestavar: the program the package puts on the user's path. The client's
// programs work in a writable installation directory of their own, which
// the package's read-only copy in /opt/kestavar cannot be; this starter
// lays out the user's installation from the package on the first start,
// refreshes its programs when the package carries a newer client, and then
// hands the process over to loader there.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/launch.h"
#include "starter/installed_version.h"
#include "starter/plan.h"
#include "starter/user_copy.h"

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

void report(const std::string& text) {
    std::fprintf(stderr, "kestavar: %s\n", text.c_str());
    platform::notifyDesktop("Kestavar cannot start", text);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string packageDir = KV_PACKAGE_DIR;
    const std::optional<std::string> copyDir =
        starter::copyDirectory(environment("XDG_DATA_HOME"), environment("HOME"));
    if (!copyDir) {
        report("no folder for your installation: neither XDG_DATA_HOME nor HOME names one");
        return 1;
    }

    const std::string packageVersion = starter::readInstalledVersion(packageDir + "/cfgdata.s3db");
    const starter::CopyState copy = starter::inspectCopy(*copyDir);
    switch (starter::decideStart(copy, packageVersion)) {
        case starter::StartAction::LayOut: {
            std::string problem = starter::layOutCopy(packageDir, *copyDir);
            if (!problem.empty()) {
                report("cannot lay out your installation in " + *copyDir + ": " + problem);
                return 1;
            }
            break;
        }
        case starter::StartAction::Refresh: {
            std::string problem = starter::refreshCopy(packageDir, *copyDir, packageVersion);
            if (!problem.empty()) {
                // The copy is as it was: when it can start, the player
                // still plays, on the client it had.
                report("cannot bring your installation in " + *copyDir + " to version " +
                       packageVersion + ": " + problem + "; it is left as it was");
                if (!copy.complete) return 1;
            }
            break;
        }
        case starter::StartAction::Start: break;
    }

    std::vector<std::string> args{"loader"};
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    const std::string loader = *copyDir + "/loader";
    platform::Status status = platform::replaceProcess(loader, args, *copyDir);
    report("cannot start " + loader + ": " + status.message());
    return 1;
}
