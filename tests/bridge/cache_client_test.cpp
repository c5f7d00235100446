// The loader's cache client against the real cache server: answers from
// the cache, failures, many requests in flight on a few kept connections.

#include "loader/browser/cache_client.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "tests/bridge/fetch_and_wait.h"
#include "tests/cache/cache_fixture.h"
#include "tests/support/cut_off_server.h"
#include "transfer/sha256.h"

namespace cachetest {
namespace {

BridgeRequest Request(const std::string& base, const std::string& name) {
    return BridgeRequest{name, base, ""};
}

// A stream that keeps what it is given, and can hold the worker at its
// first bytes until let go.
class KeptStream : public CacheClient::Stream {
public:
    void write(std::string_view bytes) override {
        std::unique_lock<std::mutex> lock(mutex);
        content.append(bytes);
        changed.notify_all();
        changed.wait(lock, [&] { return !holding; });
    }
    void letGo() {
        std::lock_guard<std::mutex> lock(mutex);
        holding = false;
        changed.notify_all();
    }
    bool waitForBytes() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, 60s, [&] { return !content.empty(); });
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::string content;
    bool holding = false;
};

// Fetches with an opener that hands out `stream` (and notes the sizes asked
// for), synchronously.
CacheClient::Result FetchStreamed(CacheClient& client, const BridgeRequest& request,
                                  std::shared_ptr<KeptStream> stream,
                                  std::vector<std::uint32_t>* asked = nullptr) {
    return FetchAndWait(client, request, [stream, asked](std::uint32_t size) {
        if (asked) asked->push_back(size);
        return stream;
    });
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

// A request the manifest lists carries its hash: the server hands out only
// bytes with that hash; a request without one is answered as before.
TEST_F(CacheClientTest, ARequestWithAHashGetsOnlyBytesOfThatHash) {
    const std::string hero = std::string(3000, 'h');
    publish("v3", "ui/hero.png", hero);
    publish("v3", "ui/other.png", "other bytes");
    startListening();
    CacheClient client;
    const struct {
        const char* name;
        std::string sha256;
        bool ok;
    } cases[] = {
        {"ui/other.png", transfer::Sha256Hex("not these bytes"), false},
        {"ui/hero.png", transfer::Sha256Hex(hero), true},
        {"ui/hero.png", transfer::Sha256Hex("other bytes"), false},
        {"ui/other.png", "", true},
    };
    for (const auto& c : cases) {
        BridgeRequest request = Request(base("v3"), c.name);
        request.sha256 = c.sha256;
        const CacheClient::Result result = FetchAndWait(client, request);
        EXPECT_EQ(result.ok, c.ok) << c.name << " " << c.sha256;
    }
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

// Results by key, filled from the client's worker threads.
class Results {
public:
    CacheClient::Callback record(const std::string& key) {
        return [this, key](CacheClient::Result result) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_order.push_back(key);
            m_results[key] = std::move(result);
        };
    }
    bool has(const std::string& key) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_results.count(key) != 0;
    }
    CacheClient::Result get(const std::string& key) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_results.find(key);
        return it == m_results.end() ? CacheClient::Result{} : it->second;
    }
    // How many results so far have keys starting with `prefix`.
    int count(const std::string& prefix) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (const std::string& key : m_order) n += key.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_order;
    std::map<std::string, CacheClient::Result> m_results;
};

// Resources whose origin never answers (the server tries each 6 times, 15 s
// a try) are asked for first, one at a time so that each connection has one
// outstanding; 40 quick ones after them still arrive at once.
TEST_F(CacheClientTest, AStalledResourceHoldsUpNothingElse) {
    constexpr int kStalled = 4;
    constexpr int kQuick = 40;
    for (int i = 0; i < kStalled; ++i) {
        publish("v1", "stalled/" + std::to_string(i) + ".png", "never");
        origin.setBehaviour(originPath("v1", "stalled/" + std::to_string(i) + ".png"),
                            testsupport::Behaviour::Silent);
    }
    for (int i = 0; i < kQuick; ++i) {
        publish("v1", "quick/" + std::to_string(i) + ".js", "quick " + std::to_string(i));
    }
    startListening();
    Results results;  // outlives the client: the stalled ones fail when it ends
    CacheClient client(kResourcePort, 4, 16);
    for (int i = 0; i < kStalled; ++i) {
        const std::string name = "stalled/" + std::to_string(i) + ".png";
        client.fetch(Request(base("v1"), name), results.record(name));
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return origin.requestCount(originPath("v1", name)) > 0; }, 20s));
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kQuick; ++i) {
        const std::string name = "quick/" + std::to_string(i) + ".js";
        client.fetch(Request(base("v1"), name), results.record(name));
    }
    // Generous: they take well under a second; the stalled ones take 90 s.
    ASSERT_TRUE(testsupport::waitUntil([&] { return results.count("quick/") == kQuick; }, 45s))
        << results.count("quick/") << " of " << kQuick << " quick resources arrived";
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(results.count("stalled/"), 0);
    for (int i = 0; i < kQuick; ++i) {
        const std::string name = "quick/" + std::to_string(i) + ".js";
        EXPECT_TRUE(results.get(name).ok) << name;
        EXPECT_EQ(results.get(name).data, "quick " + std::to_string(i)) << name;
    }
    std::printf("%d quick resources behind %d stalled ones: %lld ms\n", kQuick, kStalled,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
}

// On one connection, behind a slow resource: a request the server would cut
// the connection off for, and two of one name under different versions.
TEST_F(CacheClientTest, RequestsSharingAConnectionStayApart) {
    publish("v1", "slow.png", "slow");
    origin.setBehaviour(originPath("v1", "slow.png"), testsupport::Behaviour::LateHeaders);
    publish("v1", "a.png", "A");
    publish("v1", "b.png", "B");
    publish("v1", "same.js", "version 1");
    origin.setBehaviour(originPath("v1", "same.js"), testsupport::Behaviour::LateHeaders);
    publish("v2", "same.js", "version 2");
    startListening();
    Results results;
    CacheClient client(kResourcePort, 1, 16);
    // The one worker is busy with the slow one while the rest queue up
    // behind it, so that they go out together.
    client.fetch(Request(base("v1"), "slow.png"), results.record("slow"));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return origin.requestCount(originPath("v1", "slow.png")) > 0; }, 20s));
    client.fetch(Request(base("v1"), "a.png"), results.record("a"));
    // A 1 MiB base URL: over the server's 64 KiB cap for a request.
    client.fetch(Request(base("v1") + std::string(1024 * 1024, 'x') + "/", "big.png"),
                 results.record("big"));
    client.fetch(Request(base("v1"), "b.png"), results.record("b"));
    client.fetch(Request(base("v1"), "same.js"), results.record("same v1"));
    client.fetch(Request(base("v2"), "same.js"), results.record("same v2"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return results.count("") == 6; }, 60s));
    EXPECT_FALSE(results.get("big").ok);
    for (const auto& [key, data] : std::map<std::string, std::string>{{"slow", "slow"},
                                                                      {"a", "A"},
                                                                      {"b", "B"},
                                                                      {"same v1", "version 1"},
                                                                      {"same v2", "version 2"}}) {
        EXPECT_TRUE(results.get(key).ok) << key;
        EXPECT_EQ(results.get(key).data, data) << key;
    }
    EXPECT_EQ(client.connectionsOpened(), 1) << "no connection was cut off";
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

// With an opener, a data reply's content goes to the stream as it arrives
// and the result says only that all came; a one-byte reply (maybe the
// failure reply) and a failure never open a stream.
TEST_F(CacheClientTest, AStreamedReplyArrivesWholeInItsStream) {
    struct Case {
        const char* name;
        std::string content;  // empty: not published (the failure reply)
        bool streamed;
    };
    const std::vector<Case> cases = {
        {"two.bin", "ab", true},
        {"big.bin", testsupport::CutOffServer::Content(3 * 1024 * 1024 + 17), true},
        {"one.bin", "x", false},
        {"missing.bin", "", false},
    };
    for (const Case& c : cases) {
        if (!c.content.empty()) publish("v1", c.name, c.content);
    }
    startListening();
    CacheClient client;
    for (int round = 0; round < 2; ++round) {  // downloaded, then from the cache
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " round " + std::to_string(round));
            auto stream = std::make_shared<KeptStream>();
            std::vector<std::uint32_t> asked;
            const CacheClient::Result result =
                FetchStreamed(client, Request(base("v1"), c.name), stream, &asked);
            EXPECT_EQ(result.ok, !c.content.empty());
            EXPECT_EQ(result.streamed, c.streamed);
            if (c.streamed) {
                EXPECT_EQ(asked, std::vector<std::uint32_t>{std::uint32_t(c.content.size())});
                EXPECT_TRUE(result.data.empty());
                EXPECT_EQ(stream->content.size(), c.content.size());
                EXPECT_TRUE(stream->content == c.content);
            } else {
                EXPECT_TRUE(asked.empty());
                EXPECT_EQ(result.data, c.content);
            }
        }
    }
    // Streams left the connection in step.
    EXPECT_TRUE(FetchAndWait(client, Request(base("v1"), "two.bin")).ok);
}

// A reply that breaks off after bytes went to a stream fails, and is not
// asked for again (the stream has part of it already); a request whose
// reply had not begun goes once more, as before.
TEST_F(CacheClientTest, AServerThatClosesMidReplyFailsTheStreamedRequest) {
    testsupport::CutOffServer cutting(kResourcePort, 1024 * 1024, 300 * 1024);
    ASSERT_TRUE(cutting.listening());
    CacheClient client(kResourcePort, 1, 4);
    auto stream = std::make_shared<KeptStream>();
    stream->holding = true;
    std::promise<CacheClient::Result> promise;
    auto future = promise.get_future();
    client.fetch(
        Request(base("v1"), "big.bin"),
        [&](CacheClient::Result result) { promise.set_value(std::move(result)); },
        [stream](std::uint32_t) { return stream; });
    ASSERT_TRUE(stream->waitForBytes());
    cutting.cut();
    stream->letGo();
    ASSERT_EQ(future.wait_for(60s), std::future_status::ready);
    const CacheClient::Result result = future.get();
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.streamed);
    EXPECT_LT(stream->content.size(), 1024u * 1024u);
    EXPECT_EQ(stream->content,
              testsupport::CutOffServer::Content(1024 * 1024).substr(0, stream->content.size()));
    EXPECT_EQ(cutting.requests(), 1) << "a broken-off streamed reply was asked for again";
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
