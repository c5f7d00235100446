// The loader's cache client against the real cache server: answers from
// the cache, failures, many requests in flight on a few kept connections.

#include "loader/browser/cache_client.h"

#include <atomic>
#include <future>
#include <map>
#include <mutex>

#include "tests/cache/cache_fixture.h"

namespace cachetest {
namespace {

BridgeRequest Request(const std::string& base, const std::string& name) {
    return BridgeRequest{name, base, ""};
}

// Fetches synchronously, for tests only.
CacheClient::Result FetchAndWait(CacheClient& client, const BridgeRequest& request) {
    std::promise<CacheClient::Result> promise;
    auto future = promise.get_future();
    client.fetch(request,
                 [&](CacheClient::Result result) { promise.set_value(std::move(result)); });
    EXPECT_EQ(future.wait_for(60s), std::future_status::ready);
    return future.get();
}

class CacheClientTest : public CacheServerTest {
protected:
    // Starts the server and waits until it listens.
    void startListening() {
        startServer();
        connect().close();
    }
};

TEST_F(CacheClientTest, ResourcesComeThroughTheCacheOnce) {
    publish("v1", "ui/hero.png", std::string("\x89PNG\0\xff", 6) + std::string(20000, 'p'));
    publish("v1", "one.bin", "\xff");  // reads like a failure reply, by the protocol
    startListening();
    CacheClient client;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const CacheClient::Result result = FetchAndWait(client, Request(base("v1"), "ui/hero.png"));
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.data, std::string("\x89PNG\0\xff", 6) + std::string(20000, 'p'));
        EXPECT_EQ(origin.requestCount(originPath("v1", "ui/hero.png")), 1);
    }
    EXPECT_FALSE(FetchAndWait(client, Request(base("v1"), "missing.png")).ok);
    EXPECT_FALSE(FetchAndWait(client, Request(base("v1"), "one.bin")).ok);
    // The failure did not put the connection out of step.
    EXPECT_TRUE(FetchAndWait(client, Request(base("v1"), "ui/hero.png")).ok);
}

TEST_F(CacheClientTest, ManyRequestsInFlightOnFewKeptConnections) {
    constexpr int kResources = 200;
    for (int i = 0; i < kResources; ++i) {
        publish("v2", "r/" + std::to_string(i) + ".js", "resource " + std::to_string(i));
    }
    startListening();
    CacheClient client(kResourcePort, 3, 16);
    std::mutex mutex;
    std::map<std::string, CacheClient::Result> results;
    // Every name twice: the second may be answered from the cache or wait
    // for the first one's download.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < kResources; ++i) {
            const std::string name = "r/" + std::to_string(i) + ".js";
            client.fetch(Request(base("v2"), name), [&, name, pass](CacheClient::Result result) {
                std::lock_guard<std::mutex> lock(mutex);
                results[name + "#" + std::to_string(pass)] = std::move(result);
            });
        }
    }
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return results.size() == 2 * kResources;
        },
        60s));
    for (const auto& [key, result] : results) {
        const std::string name = key.substr(0, key.find('#'));
        const std::string index = name.substr(2, name.size() - 5);
        EXPECT_TRUE(result.ok) << key;
        EXPECT_EQ(result.data, "resource " + index) << key;
    }
    EXPECT_LE(client.connectionsOpened(), 3);
    EXPECT_EQ(origin.totalRequests(), kResources);
}

TEST_F(CacheClientTest, NoServerMeansFailedRequestsAtOnce) {
    CacheClient client;
    EXPECT_FALSE(FetchAndWait(client, Request(base("v1"), "a.png")).ok);
}

TEST_F(CacheClientTest, AServerThatEndsFailsOutstandingRequestsAndANewOneIsUsed) {
    publish("v1", "a.png", "A");
    startListening();
    CacheClient client(kResourcePort, 1, 4);
    ASSERT_TRUE(FetchAndWait(client, Request(base("v1"), "a.png")).ok);
    server.kill();
    EXPECT_FALSE(FetchAndWait(client, Request(base("v1"), "a.png")).ok);
    startListening();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return FetchAndWait(client, Request(base("v1"), "a.png")).ok; }, 20s));
}

TEST_F(CacheClientTest, StoppingFailsWhatIsStillQueued) {
    std::atomic<int> failed{0};
    {
        CacheClient client(kResourcePort, 1, 1);
        for (int i = 0; i < 50; ++i) {
            client.fetch(Request(base("v1"), "x.png"), [&](CacheClient::Result result) {
                if (!result.ok) ++failed;
            });
        }
    }
    EXPECT_EQ(failed.load(), 50);
}

}  // namespace
}  // namespace cachetest
