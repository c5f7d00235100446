#include "loader/browser/cache_folder_emptying.h"

#include <gtest/gtest.h>

#include "platform/env.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::TempDir;

// Only a folder the dialog asked for is emptied, once, by the dialog's
// rules; the request goes with it.
TEST(CacheFolderEmptyingTest, EmptiesOnlyWhenAskedAndOnlyOnce) {
    TempDir dir;
    const std::string folder = dir.file("browser");
    dir.writeFile("browser/Cache/Cache_Data/index", "i");
    dir.writeFile("browser/desktop.ini", "keep");
    platform::Env& env = platform::Env::get();

    EXPECT_FALSE(EmptyRequestedCacheFolder(env, folder));
    EXPECT_TRUE(dir.exists("browser/Cache/Cache_Data/index"));

    ASSERT_TRUE(RequestCacheFolderEmptying(folder + "/"));
    EXPECT_EQ(CacheFolderEmptyingRequest(folder + "/"), dir.file("browser.empty-at-start"));
    EXPECT_TRUE(dir.exists("browser.empty-at-start"));
    // Still there until the next start.
    EXPECT_TRUE(dir.exists("browser/Cache/Cache_Data/index"));

    EXPECT_TRUE(EmptyRequestedCacheFolder(env, folder));
    EXPECT_FALSE(dir.exists("browser/Cache"));
    EXPECT_EQ(dir.readFile("browser/desktop.ini"), "keep");
    EXPECT_FALSE(dir.exists("browser.empty-at-start"));

    dir.writeFile("browser/Cache/later", "l");
    EXPECT_FALSE(EmptyRequestedCacheFolder(env, folder));
    EXPECT_TRUE(dir.exists("browser/Cache/later"));
}

TEST(CacheFolderEmptyingTest, RefusedFoldersAndAMissingFolder) {
    for (const char* folder : {"", "/", "browser", "/tmp/../browser"}) {
        EXPECT_FALSE(RequestCacheFolderEmptying(folder)) << folder;
        EXPECT_FALSE(EmptyRequestedCacheFolder(platform::Env::get(), folder)) << folder;
    }
    // Asked for, but the folder went away: the request goes too.
    TempDir dir;
    ASSERT_TRUE(RequestCacheFolderEmptying(dir.file("browser")));
    EXPECT_FALSE(EmptyRequestedCacheFolder(platform::Env::get(), dir.file("browser")));
    EXPECT_FALSE(dir.exists("browser.empty-at-start"));
}

}  // namespace
