#pragma once
// The user's installation as files: what a start finds in it, laying it out
// from the package, and refreshing its programs. Neither operation leaves a
// half-made installation: everything is first copied into a temporary
// folder (beside the installation for a lay-out, inside it for a refresh)
// and only then renamed into place, so a full disk or an unwritable folder
// stops the work before the previous installation is touched.
#include <string>

#include "starter/plan.h"

namespace starter {

CopyState inspectCopy(const std::string& copyDir);

// Copies the package directory whole into `copyDir`, which must not exist.
// Another start that laid it out first is no failure. Empty text on
// success, otherwise why it failed.
std::string layOutCopy(const std::string& packageDir, const std::string& copyDir);

// Replaces every entry of `copyDir` that the package carries, except the
// user's entries (isUserEntry), by the package's; entries the package does
// not carry stay. The copy's cfgdata.s3db keeps its settings and records
// `packageVersion`, last of all, so an interrupted refresh is done again at
// the next start. User entries the copy lacks are taken from the package.
// Empty text on success, otherwise why it failed (the copy then is as it
// was).
std::string refreshCopy(const std::string& packageDir, const std::string& copyDir,
                        const std::string& packageVersion);

}  // namespace starter
