/*
 * Table-driven tests of the starter's pure decisions. Each case pairs its inputs with the expected
 * result and is checked in a loop, with the case name streamed into the failure message so that a
 * failing row can be found.
 */
#include "starter/plan.h"

#include <gtest/gtest.h>

namespace starter {
namespace {

struct DirectoryCase {
    const char* name;
    std::string xdgDataHome;
    std::string home;
    // std::nullopt where no absolute directory can be derived.
    std::optional<std::string> expected;
};

TEST(CopyDirectory, FollowsTheBaseDirectoryRules) {
    // One row per branch: an absolute XDG_DATA_HOME, an empty or relative one falling back to
    // HOME, trimming of a trailing slash, the root as home, and the two inputs that yield nothing.
    const DirectoryCase cases[] = {
        {"data home wins", "/data", "/home/ann", "/data/kestavar"},
        {"no data home", "", "/home/ann", "/home/ann/.local/share/kestavar"},
        {"relative data home is ignored", "data", "/home/ann", "/home/ann/.local/share/kestavar"},
        {"trailing slash of home", "", "/home/ann/", "/home/ann/.local/share/kestavar"},
        {"home is the root", "", "/", "/.local/share/kestavar"},
        {"relative home", "", "ann", std::nullopt},
        {"neither", "", "", std::nullopt},
    };
    for (const DirectoryCase& c : cases)
        EXPECT_EQ(copyDirectory(c.xdgDataHome, c.home), c.expected) << c.name;
}

struct StartCase {
    const char* name;
    CopyState copy;
    std::string packageVersion;
    StartAction expected;
};

TEST(DecideStart, LaysOutRefreshesOrStarts) {
    // The "numbers, not text" row shows versions compared part by part as numbers: 1.0.10 is newer
    // than 1.0.9 though it sorts lower as text, so the copy starts. A two-part "1.0" is expected
    // to fail parsing and force a refresh.
    const StartCase cases[] = {
        {"first start", {false, false, ""}, "1.0.0", StartAction::LayOut},
        {"same version", {true, true, "1.0.0"}, "1.0.0", StartAction::Start},
        {"package newer", {true, true, "1.0.0"}, "1.0.1", StartAction::Refresh},
        {"package newer in the first number", {true, true, "1.9.9"}, "2.0.0", StartAction::Refresh},
        {"copy updated itself past the package",
         {true, true, "1.0.2"},
         "1.0.1",
         StartAction::Start},
        {"numbers, not text", {true, true, "1.0.10"}, "1.0.9", StartAction::Start},
        {"program missing", {true, false, "1.0.0"}, "1.0.0", StartAction::Refresh},
        {"version unreadable", {true, true, ""}, "1.0.0", StartAction::Refresh},
        {"version not three numbers", {true, true, "1.0"}, "1.0.0", StartAction::Refresh},
        {"package version unusable", {true, true, "1.0.0"}, "", StartAction::Start},
    };
    for (const StartCase& c : cases)
        EXPECT_EQ(decideStart(c.copy, c.packageVersion), c.expected) << c.name;
}

TEST(UserEntry, OnlyTheUsersDataIsKept) {
    for (const char* name : {"cfgdata.s3db", "resdata.s3db", "res", "log", "dump"})
        EXPECT_TRUE(isUserEntry(name)) << name;
    // Near misses are rejected, since matching is by exact name: a differing case ("Res"), a
    // ".update" sibling of a user database, and the empty name.
    for (const char* name : {"loader", "vornhelper", "updater", "libgeneral.so", "libnet.so",
                             "update.pub", "resdata.s3db.update", "Res", ""})
        EXPECT_FALSE(isUserEntry(name)) << name;
}

}  // namespace
}  // namespace starter
