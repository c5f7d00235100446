// A download that fills the disk: every further try would pull the file
// over the network again only to fail alike, so it fails at once.

#include <unistd.h>

#include <filesystem>

#include "tests/cache/cache_fixture.h"

namespace cachetest {
namespace {

std::uintmax_t bytesUnder(const std::string& dir) {
    std::uintmax_t total = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) total += entry.file_size();
    }
    return total;
}

TEST_F(CacheServerTest, ADownloadThatFillsTheDiskFailsWithoutRetries) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    const std::string big(8 * 1024 * 1024, 'f');
    publish("v1", "big.bin", big);

    // The installation is copied into a file system with 2 MiB to spare,
    // mounted in a mount namespace of the server's own.
    testsupport::TempDir small;
    const std::uintmax_t size = bytesUnder(install.path()) + 2 * 1024 * 1024;
    const std::string script =
        "mount -t tmpfs -o size=\"$3\" kv-small \"$2\" && cp -a \"$1\"/. \"$2\"/ && cd \"$2\" && "
        "exec ./vornhelper";
    server = testsupport::ChildProcess::start(
        "/usr/bin/unshare",
        {"--mount", "--propagation", "private", "sh", "-c", script, "sh", install.path(),
         small.path(), std::to_string(size)},
        install.path(), install.file("stdout.txt"), install.file("stderr.txt"));

    auto client = connect();
    ASSERT_TRUE(client.sendRequest(getfile("big.bin", "v1")));
    expectReply(client, "big.bin", false, std::string(), 60s);
    EXPECT_EQ(origin.requestCount(originPath("v1", "big.bin")), 1);
}

}  // namespace
}  // namespace cachetest
