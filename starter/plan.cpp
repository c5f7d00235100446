/*
 * Pure decisions of the starter, with no file access: where the user's copy lives, whether a start
 * lays it out, refreshes it or just starts it, and which top-level names hold user data.
 */
#include "starter/plan.h"

#include "update/version_rule.h"

namespace starter {

std::optional<std::string> copyDirectory(const std::string& xdgDataHome, const std::string& home) {
    if (!xdgDataHome.empty() && xdgDataHome.front() == '/') return xdgDataHome + "/kestavar";
    if (!home.empty() && home.front() == '/') {
        std::string base = home;
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        // Trimming turns "/home/ann/" into "/home/ann". A home of "/" would stay "/", so it is
        // emptied to give "/.local/share/kestavar" rather than a doubled slash.
        if (base == "/") base.clear();
        return base + "/.local/share/kestavar";
    }
    return std::nullopt;
}

StartAction decideStart(const CopyState& copy, const std::string& packageVersion) {
    if (!copy.exists) return StartAction::LayOut;
    const std::optional<VersionNumbers> installed = ParseVersion(copy.version);
    if (!copy.complete || !installed) return StartAction::Refresh;
    const std::optional<VersionNumbers> packaged = ParseVersion(packageVersion);
    // An unparsable package version never asks for a refresh, so a complete, readable copy then
    // starts as it is.
    if (packaged && IsNewerVersion(*packaged, *installed)) return StartAction::Refresh;
    return StartAction::Start;
}

bool isUserEntry(const std::string& name) {
    return name == "cfgdata.s3db" || name == "resdata.s3db" || name == "res" || name == "log" ||
           name == "dump";
}

}  // namespace starter
