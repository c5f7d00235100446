// OpenFileCache on real files: what it serves always matches what the path
// holds at the moment of the request, and it stays within its bounds.

#include "helper/open_file_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/working_directory.h"

namespace {

class OpenFileCacheTest : public ::testing::Test {
public:
    testsupport::TempDir m_dir;
    testsupport::ScopedWorkingDirectory m_cwd{m_dir.path()};
    helper::OpenFileCache m_cache;

    // The bytes the cache gives for a path now; "<none>" when it gives none.
    std::string served(const std::string& path) {
        auto file = m_cache.open(path);
        if (!file) return "<none>";
        if (file->content()) return *file->content();
        // A large file: its bytes through a descriptor of its own, as a
        // reply would send them.
        const int fd = file->file().duplicateDescriptor();
        std::string bytes(file->size(), '\0');
        const ssize_t got = ::pread(fd, &bytes[0], bytes.size(), 0);
        ::close(fd);
        return got == static_cast<ssize_t>(bytes.size()) ? bytes : "<unreadable>";
    }

    // Gives a file the modification time of another, so only its identity
    // or size can tell them apart.
    void copyTimes(const std::string& from, const std::string& to) {
        struct stat info;
        ASSERT_EQ(::stat(from.c_str(), &info), 0);
        const timespec times[2] = {info.st_atim, info.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, to.c_str(), times, 0), 0);
    }
};

// Each case: a file served once (and so held), then a change on disk, then
// what the next request must get.
TEST_F(OpenFileCacheTest, AChangeOnDiskIsSeenByTheNextRequest) {
    struct Case {
        const char* what;
        std::function<void(OpenFileCacheTest&)> change;
        std::string expected;
    };
    const Case cases[] = {
        {"unchanged", [](OpenFileCacheTest&) {}, "version one"},
        {"a new download moved over it, same size and time",
         [](OpenFileCacheTest& t) {
             t.m_dir.writeFile("res/incoming", "version two");
             t.copyTimes("res/a.bin", "res/incoming");
             ASSERT_EQ(std::rename("res/incoming", "res/a.bin"), 0);
         },
         "version two"},
        {"rewritten in place, another size",
         [](OpenFileCacheTest& t) { t.m_dir.writeFile("res/a.bin", "v3"); }, "v3"},
        {"removed", [](OpenFileCacheTest&) { ASSERT_EQ(std::remove("res/a.bin"), 0); }, "<none>"},
        {"replaced by a link to a readable file",
         [](OpenFileCacheTest& t) {
             t.m_dir.writeFile("elsewhere", "outside");
             ASSERT_EQ(std::remove("res/a.bin"), 0);
             ASSERT_EQ(::symlink("../elsewhere", "res/a.bin"), 0);
         },
         "<none>"},
        {"replaced by a folder",
         [](OpenFileCacheTest&) {
             ASSERT_EQ(std::remove("res/a.bin"), 0);
             ASSERT_EQ(::mkdir("res/a.bin", 0755), 0);
         },
         "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("res");
        m_dir.writeFile("res/a.bin", "version one");
        ASSERT_EQ(served("res/a.bin"), "version one");
        c.change(*this);
        EXPECT_EQ(served("res/a.bin"), c.expected);
        EXPECT_EQ(served("res/a.bin"), c.expected);  // and again, from what is held
    }
}

TEST_F(OpenFileCacheTest, LargeFilesAreHeldOpenButNotInMemory) {
    const std::string big(helper::OpenFileCache::kMaxContentFileSize + 1, 'b');
    m_dir.writeFile("res/big.bin", big);
    auto file = m_cache.open("res/big.bin");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->content(), nullptr);
    EXPECT_EQ(file->size(), big.size());
    EXPECT_EQ(m_cache.contentBytes(), 0u);
    EXPECT_EQ(served("res/big.bin"), big);
}

TEST_F(OpenFileCacheTest, StaysWithinItsBoundsAndServesPastThem) {
    const std::size_t nFiles = helper::OpenFileCache::kMaxFiles + 20;
    for (std::size_t i = 0; i < nFiles; ++i) {
        m_dir.writeFile("res/f" + std::to_string(i), "content " + std::to_string(i));
    }
    for (std::size_t i = 0; i < nFiles; ++i) {
        EXPECT_EQ(served("res/f" + std::to_string(i)), "content " + std::to_string(i));
        EXPECT_LE(m_cache.heldCount(), helper::OpenFileCache::kMaxFiles);
    }
    // Content: many files of the largest size kept in memory.
    const std::string chunk(helper::OpenFileCache::kMaxContentFileSize, 'c');
    const std::size_t nChunks = helper::OpenFileCache::kMaxContentBytes / chunk.size() + 5;
    for (std::size_t i = 0; i < nChunks; ++i) {
        m_dir.writeFile("res/c" + std::to_string(i), chunk);
        EXPECT_EQ(served("res/c" + std::to_string(i)).size(), chunk.size());
        EXPECT_LE(m_cache.contentBytes(), helper::OpenFileCache::kMaxContentBytes);
    }
    EXPECT_EQ(served("res/f0"), "content 0");  // forgotten long ago, opened again
}

TEST_F(OpenFileCacheTest, RefusesWhatTheCacheTreeRefuses) {
    m_dir.writeFile("outside.bin", "x");
    m_dir.writeFile("res/real/a.bin", "x");
    ASSERT_EQ(::symlink("real", "res/linked"), 0);
    for (const char* path :
         {"../outside.bin", "/etc/hostname", "res/missing", "res", "res/linked/a.bin", ""}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(served(path), "<none>");
    }
}

}  // namespace
