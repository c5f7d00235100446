/*
 * Exercises the folder cleaner on real temporary trees: path refusal, full emptying with and
 * without keeping desktop.ini, symbolic links both inside the folder and standing for it, and
 * deletion by suffix. Each test builds a tree with TempDir, makes cleaner calls and checks by path
 * what is left.
 */
#include "loader/browser/folder_cleaner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

using testsupport::TempDir;

TEST(FolderCleanerTest, RefusesPathsThatReachTooFar) {
    const struct {
        const char* path;
        bool allowed;
    } cases[] = {
        {"", false},         {"/", false},        {"//", false},      {"cache", false},
        {"./cache", false},  {"../cache", false}, {"/tmp/..", false}, {"/tmp/../", false},
        {"/tmp/./x", false}, {"/tmp/x", true},    {"/tmp/x/", true},  {"/tmp/x..y", true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsDeletableFolder(c.path), c.allowed) << c.path;
    EXPECT_FALSE(DeleteFolderContents("", true));
    EXPECT_FALSE(DeleteFolderContents("/", true));
    EXPECT_FALSE(DeleteFilesWithSuffix("/", ".sol"));
}

TEST(FolderCleanerTest, DeletesEverythingButDesktopIniAtEveryDepth) {
    TempDir dir;
    dir.writeFile("cache/a.bin", "a");
    dir.writeFile("cache/desktop.ini", "keep");
    dir.writeFile("cache/sub/b.bin", "b");
    dir.writeFile("cache/sub/Desktop.INI", "keep");
    dir.writeFile("cache/sub/deeper/c.bin", "c");
    dir.writeFile("cache/sub/deeper/desktop.ini", "keep");
    dir.writeFile("cache/empty/d.bin", "d");
    dir.writeFile("cache/locked/e.bin", "e");
    // A read-only file inside a read-only folder.
    ASSERT_EQ(::chmod(dir.file("cache/locked/e.bin").c_str(), 0444), 0);
    // The folder is made read-only after its file is written, because a 0555 folder would refuse
    // the write; the checks below need both entries to be deleted anyway.
    ASSERT_EQ(::chmod(dir.file("cache/locked").c_str(), 0555), 0);

    ASSERT_TRUE(DeleteFolderContents(dir.file("cache"), true));

    EXPECT_TRUE(dir.exists("cache"));
    EXPECT_EQ(dir.readFile("cache/desktop.ini"), "keep");
    EXPECT_EQ(dir.readFile("cache/sub/Desktop.INI"), "keep");
    EXPECT_EQ(dir.readFile("cache/sub/deeper/desktop.ini"), "keep");
    // "cache/empty" held no desktop.ini, so the folder itself goes; "cache/sub" and
    // "cache/sub/deeper" must stay because they hold one.
    for (const char* gone : {"cache/a.bin", "cache/sub/b.bin", "cache/sub/deeper/c.bin",
                             "cache/empty", "cache/locked"}) {
        EXPECT_FALSE(dir.exists(gone)) << gone;
    }

    // Without the flag nothing is kept.
    ASSERT_TRUE(DeleteFolderContents(dir.file("cache"), false));
    EXPECT_FALSE(dir.exists("cache/desktop.ini"));
    // With nothing kept, whole subfolders such as "cache/sub" disappear.
    EXPECT_FALSE(dir.exists("cache/sub"));
    EXPECT_TRUE(dir.exists("cache"));
}

TEST(FolderCleanerTest, NeverFollowsASymbolicLink) {
    TempDir dir;
    dir.writeFile("outside/precious.txt", "p");
    dir.writeFile("outside/data.sol", "s");
    dir.writeFile("cache/x.bin", "x");
    ASSERT_EQ(::symlink(dir.file("outside").c_str(), dir.file("cache/link-to-dir").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("outside/precious.txt").c_str(),
                        dir.file("cache/link-to-file.sol").c_str()),
              0);
    ASSERT_EQ(::symlink(dir.file("outside").c_str(), dir.file("cache-link").c_str()), 0);

    // A link standing for the folder itself is refused.
    EXPECT_FALSE(DeleteFolderContents(dir.file("cache-link"), true));
    EXPECT_FALSE(DeleteFilesWithSuffix(dir.file("cache-link"), ".sol"));
    // Links inside: the .sol rule leaves them; the full clean removes them
    // as links.
    ASSERT_TRUE(DeleteFilesWithSuffix(dir.file("cache"), ".sol"));
    // The link's name ends in ".sol", but it is not a regular file, so the suffix rule leaves it.
    EXPECT_TRUE(dir.exists("cache/link-to-file.sol"));
    ASSERT_TRUE(DeleteFolderContents(dir.file("cache"), true));
    struct stat st {};
    // lstat checks the links themselves; stat would follow them to targets that must remain.
    EXPECT_NE(::lstat(dir.file("cache/link-to-dir").c_str(), &st), 0);
    EXPECT_NE(::lstat(dir.file("cache/link-to-file.sol").c_str(), &st), 0);
    // The targets outside survive both calls.
    EXPECT_EQ(dir.readFile("outside/precious.txt"), "p");
    EXPECT_EQ(dir.readFile("outside/data.sol"), "s");
}

TEST(FolderCleanerTest, SuffixRuleDeletesOnlyMatchingFiles) {
    TempDir dir;
    dir.writeFile("so/game.sol", "1");
    dir.writeFile("so/site/deep/SETTINGS.SOL", "2");
    dir.writeFile("so/site/keep.txt", "3");
    // "sol" without the dot does not end in ".sol", so it stays.
    dir.writeFile("so/site/sol", "4");
    ASSERT_TRUE(DeleteFilesWithSuffix(dir.file("so"), ".sol"));
    EXPECT_FALSE(dir.exists("so/game.sol"));
    EXPECT_FALSE(dir.exists("so/site/deep/SETTINGS.SOL"));
    // Only files are deleted; the emptied folder "deep" remains.
    EXPECT_TRUE(dir.exists("so/site/deep"));
    EXPECT_EQ(dir.readFile("so/site/keep.txt"), "3");
    EXPECT_EQ(dir.readFile("so/site/sol"), "4");
    // A missing folder cannot be listed, so the call returns false.
    EXPECT_FALSE(DeleteFilesWithSuffix(dir.file("missing"), ".sol"));
}

}  // namespace
