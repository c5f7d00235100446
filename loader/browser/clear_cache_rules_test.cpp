/*
 * Table tests for the clear-cache rules: each row gives an input and the expected result, and
 * every loop streams the input so a failing row names itself.
 */
#include "loader/browser/clear_cache_rules.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(ClearCacheRulesTest, OnlyTheExactWordEnablesTheButton) {
    // The cases include near misses of the word (other case, spaces or a newline around it, a
    // prefix, a longer word, full-width letters), all of which must leave the button disabled.
    const struct {
        const char* input;
        bool enabled;
    } cases[] = {
        {"YES", true},    {"yes", false}, {"Yes", false},  {" YES", false}, {"YES ", false},
        {"YES\n", false}, {"YE", false},  {"YESS", false}, {"", false},     {"ＹＥＳ", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ClearCacheEnabled(c.input), c.enabled) << c.input;
}

TEST(ClearCacheRulesTest, StepsAndLogLinesInOrder) {
    const struct {
        bool browser, flash;
        std::vector<std::string> log;
    } cases[] = {
        {false, false, {"清理DNS缓存"}},
        {true, false, {"清理浏览器缓存", "清理DNS缓存"}},
        {false, true, {"清理FLASH缓存", "清理DNS缓存"}},
        {true, true, {"清理浏览器缓存", "清理FLASH缓存", "清理DNS缓存"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> log;
        // The log is built from the step order, so each row checks both which steps run and that
        // DNS comes last.
        for (ClearCacheStep step : ClearCacheSteps(c.browser, c.flash)) {
            log.push_back(ClearCacheLogLine(step));
        }
        EXPECT_EQ(log, c.log) << c.browser << c.flash;
    }
}

TEST(ClearCacheRulesTest, FlashFoldersLieUnderTheHomeDirectoryOnly) {
    for (const std::string& folder : FlashSharedObjectFolders("/home/ann/")) {
        // rfind at position 0 is a prefix test: each folder must begin with the slash-stripped
        // home followed by a hidden entry.
        EXPECT_EQ(folder.rfind("/home/ann/.", 0), 0u) << folder;
        EXPECT_NE(folder.find("#SharedObjects"), std::string::npos) << folder;
    }
    // A home without a trailing slash must also yield folders.
    EXPECT_FALSE(FlashSharedObjectFolders("/home/ann").empty());
    // Without a usable home directory nothing is searched (never the
    // working directory, never the root).
    EXPECT_TRUE(FlashSharedObjectFolders("").empty());
    EXPECT_TRUE(FlashSharedObjectFolders("relative").empty());
    EXPECT_TRUE(FlashSharedObjectFolders("/").empty());
    // "//" checks that a path reducing to the root is refused too.
    EXPECT_TRUE(FlashSharedObjectFolders("//").empty());
}

TEST(ClearCacheRulesTest, DnsFlushUsesTheFirstCommandTheSystemHas) {
    const struct {
        std::set<std::string> programs;
        std::vector<std::string> command;
    } cases[] = {
        {{"resolvectl", "systemd-resolve", "nscd"}, {"resolvectl", "flush-caches"}},
        {{"systemd-resolve", "nscd"}, {"systemd-resolve", "--flush-caches"}},
        {{"nscd"}, {"nscd", "--invalidate=hosts"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        // The fake lookup answers from the row's set, and each row drops the preferred program
        // until none is left.
        auto has = [&](const std::string& name) { return c.programs.count(name) > 0; };
        EXPECT_EQ(DnsFlushCommand(has), c.command) << c.programs.size();
    }
}

}  // namespace
