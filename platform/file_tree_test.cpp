#include "platform/file_tree.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace platform {
namespace {

// Files in the swapped folder, enough that the walk spends its time there.
// The folder outside holds files of the same names: a walk that went
// through the link would find them.
constexpr int kFiles = 100;
constexpr int kTries = 150;

std::string fileName(int i) {
    return "f" + std::to_string(i) + ".dat";
}

int countOutsideFiles(const testsupport::TempDir& dir) {
    int count = 0;
    for (int i = 0; i < kFiles; ++i) {
        if (dir.exists("outside/" + fileName(i))) ++count;
    }
    return count;
}

// While the walk runs, another program keeps swapping a folder of the tree
// for a link to a folder outside it, and back. Whatever the walk meets, it
// never deletes anything outside: for the full clean and for the rule that
// takes only some files (the outside files match it).
TEST(FileTree, DeletionNeverLeavesItsFolderWhileTheTreeChanges) {
    testsupport::TempDir dir;
    for (int i = 0; i < kFiles; ++i) dir.writeFile("outside/" + fileName(i), "precious");
    const std::string tree = dir.file("tree");
    const std::string swapped = tree + "/sub";
    const std::string parked = tree + "/sub.parked";
    const std::string outside = dir.file("outside");

    const struct {
        const char* name;
        TreeDeletion rule;
    } rules[] = {
        {"everything", {[](const std::string&) { return true; }, true}},
        {"files ending in .dat",
         {[](const std::string& name) {
              return name.size() > 4 && name.compare(name.size() - 4, 4, ".dat") == 0;
          },
          false}},
    };
    for (const auto& r : rules) {
        SCOPED_TRACE(r.name);
        for (int attempt = 0; attempt < kTries; ++attempt) {
            std::filesystem::remove_all(tree);  // never follows a link
            for (int i = 0; i < kFiles; ++i) {
                dir.writeFile("tree/sub/" + fileName(i), "x");
                dir.writeFile("tree/sub/deeper/" + fileName(i), "x");
            }
            std::atomic<bool> stop{false};
            std::thread swapper([&] {
                while (!stop) {
                    // Each step may fail once the walk has removed its part.
                    std::rename(swapped.c_str(), parked.c_str());
                    ::symlink(outside.c_str(), swapped.c_str());
                    std::this_thread::yield();
                    ::unlink(swapped.c_str());
                    std::rename(parked.c_str(), swapped.c_str());
                }
            });
            const bool done = deleteInTree(tree, r.rule);
            stop = true;
            swapper.join();
            EXPECT_TRUE(done);
            const int left = countOutsideFiles(dir);
            ASSERT_EQ(left, kFiles)
                << "try " << attempt << " deleted " << kFiles - left << " files outside";
        }
    }
    std::filesystem::remove_all(tree);
}

}  // namespace
}  // namespace platform
