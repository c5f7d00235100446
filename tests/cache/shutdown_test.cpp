// The server ends once no loader runs and no download is queued; downloads
// still queued or running when loader goes are finished first.

#include "tests/cache/cache_fixture.h"

namespace cachetest {
namespace {

using testsupport::Behaviour;

TEST_F(CacheServerTest, QueuedDownloadsFinishBeforeTheServerEnds) {
    // Eight slow downloads for five workers: three wait in the queue when
    // loader goes away.
    const int kFiles = 8;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "q/" + std::to_string(i) + ".swf";
        publish("v1", name, "bytes " + std::to_string(i));
        origin.setBehaviour(originPath("v1", name), Behaviour::Slow);
    }
    startServer();
    auto client = connect();
    for (int i = 0; i < kFiles; ++i) {
        ASSERT_TRUE(client.sendRequest(getfile("q/" + std::to_string(i) + ".swf", "v1")));
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return origin.totalRequests() >= 5; }));
    loader.kill();

    auto code = server.waitExit(std::chrono::seconds(60));
    ASSERT_TRUE(code.has_value()) << "server did not end";
    EXPECT_EQ(*code, 1);
    // Without loader nothing is answered; the server ended with the replies
    // still unsent.
    EXPECT_EQ(client.readAvailable(std::chrono::milliseconds(500)), "");
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "q/" + std::to_string(i) + ".swf";
        EXPECT_EQ(install.readFile("res/" + name), "bytes " + std::to_string(i)) << name;
        EXPECT_EQ(recordedTag(name), "v1") << name;
    }
}

TEST_F(CacheServerTest, IdleServerEndsWithLoader) {
    startServer();
    auto client = connect();
    EXPECT_TRUE(server.running());
    stopServer();
}

TEST_F(CacheServerTest, AProcessNamedOtherwiseIsNotLoader) {
    loader.kill();
    auto lookalike = testsupport::ChildProcess::startStandIn(install.path(), "Loader");
    auto lookalike2 = testsupport::ChildProcess::startStandIn(install.path(), "loader2");
    startServer();
    auto code = server.waitExit(std::chrono::seconds(30));
    ASSERT_TRUE(code.has_value()) << "server kept running without loader";
    EXPECT_EQ(*code, 1);
}

}  // namespace
}  // namespace cachetest
