// The server out of descriptors: connections it cannot take are closed at
// once instead of waiting forever in the listener's queue, and it serves
// again once descriptors are free.

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "tests/cache/cache_fixture.h"

namespace cachetest {
namespace {

std::size_t openDescriptors(int pid) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        ++count;
    }
    return count;
}

TEST_F(CacheServerTest, ConnectionsBeyondTheDescriptorLimitAreClosedNotLeftWaiting) {
    install.writeFile("res/a.txt", "cached bytes");
    startServer();
    {
        auto probe = connect();
        ASSERT_TRUE(probe.sendRequest("getfile,a.txt"));
        expectReply(probe, "a.txt", true, "cached bytes");
    }
    // A few descriptors to spare, far fewer than the clients below. Counted
    // once: the probe's connection may be let go between two counts, and a
    // soft limit above the hard one is refused.
    const rlim_t limit = openDescriptors(server.pid()) + 4;
    const rlimit lowered{limit, limit};
    ASSERT_EQ(::prlimit(server.pid(), RLIMIT_NOFILE, &lowered, nullptr), 0);

    std::vector<testsupport::TcpClient> clients(40);
    for (auto& client : clients) {
        ASSERT_TRUE(client.connect(kResourcePort, 5s));
        // A refused connection may be closed already.
        client.sendRequest("getfile,a.txt");
    }
    // Each is answered (a reply, whole or the failure form, when the file
    // cannot be opened either) or closed; none is left waiting.
    int answered = 0, closed = 0;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    auto left = [&] {
        return std::max(std::chrono::milliseconds(100),
                        std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now()));
    };
    for (auto& client : clients) {
        if (client.readReply(left())) {
            ++answered;
        } else if (client.waitPeerClosed(100ms)) {
            ++closed;
        }
    }
    EXPECT_EQ(answered + closed, static_cast<int>(clients.size()));
    EXPECT_GT(closed, 0);
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return install.log("helper").find("out of descriptors") != std::string::npos; }));

    // Descriptors free again: served as before.
    const std::size_t busy = openDescriptors(server.pid());
    clients.clear();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return openDescriptors(server.pid()) + static_cast<std::size_t>(answered) <= busy;
    }));
    auto next = connect();
    ASSERT_TRUE(next.sendRequest("getfile,a.txt"));
    expectReply(next, "a.txt", true, "cached bytes");
}

}  // namespace
}  // namespace cachetest
