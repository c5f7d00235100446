// Requests that wait for a running download, and connections that go away
// before their answer.

#include "tests/cache/cache_fixture.h"

namespace cachetest {
namespace {

using testsupport::Behaviour;
using testsupport::encodeFrame;

TEST_F(CacheServerTest, WaitingRequestsGetTheDownloadsOutcome) {
    // Three requests for one path in one chunk: one download; the two that
    // waited get the data when the copy is the one they asked for.
    publish("v2", "ui/a.swf", "version two");
    origin.setBehaviour(originPath("v2", "ui/a.swf"), Behaviour::Slow);
    startServer();
    auto client = connect();
    ASSERT_TRUE(client.sendRaw(encodeFrame(getfile("ui/a.swf", "v2")) +
                               encodeFrame(getfile("ui/a.swf", "v2")) +
                               encodeFrame(regetfile("ui/a.swf", "v2"))));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        expectReply(client, "ui/a.swf", true, "version two");
    }
    EXPECT_EQ(origin.requestCount(originPath("v2", "ui/a.swf")), 1);
}

TEST_F(CacheServerTest, WaitingRequestForAnotherTagFails) {
    publish("v2", "ui/a.swf", "version two");
    publish("v3", "ui/a.swf", "version three");
    origin.setBehaviour(originPath("v2", "ui/a.swf"), Behaviour::Slow);
    startServer();
    auto client = connect();
    ASSERT_TRUE(client.sendRaw(encodeFrame(getfile("ui/a.swf", "v2")) +
                               encodeFrame(getfile("ui/a.swf", "v3"))));
    std::map<bool, int> outcomes;
    for (int i = 0; i < 2; ++i) {
        auto reply = client.readReply(std::chrono::seconds(30));
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->name, "ui/a.swf");
        if (reply->ok) {
            EXPECT_EQ(reply->data, "version two");
        }
        ++outcomes[reply->ok];
    }
    EXPECT_EQ(outcomes[true], 1);
    EXPECT_EQ(outcomes[false], 1);
    EXPECT_EQ(origin.totalRequests(), 1);
}

TEST_F(CacheServerTest, WaitingRequestsOfAFailedDownloadFail) {
    publish("v2", "ui/a.swf", "never");
    origin.setBehaviour(originPath("v2", "ui/a.swf"), Behaviour::NotFound);
    startServer();
    auto client = connect();
    ASSERT_TRUE(client.sendRaw(encodeFrame(getfile("ui/a.swf", "v2")) +
                               encodeFrame(getfile("ui/a.swf", "v2"))));
    expectReply(client, "ui/a.swf", false);
    expectReply(client, "ui/a.swf", false);
    // Six tries for the download; six more only if the second request came
    // in a later chunk, after the first had already been answered.
    const int tries = origin.requestCount(originPath("v2", "ui/a.swf"));
    EXPECT_TRUE(tries == 6 || tries == 12) << tries;
}

TEST_F(CacheServerTest, ClosedConnectionGetsNoReplyButTheDownloadCompletes) {
    publish("v4", "ui/slow.swf", "slow bytes");
    origin.setBehaviour(originPath("v4", "ui/slow.swf"), Behaviour::Slow);
    publish("v1", "ui/other.swf", "other bytes");
    install.setConfigInt("log_resdetail_open", 1);
    startServer();
    {
        auto leaving = connect();
        ASSERT_TRUE(leaving.sendRequest(getfile("ui/slow.swf", "v4")));
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return origin.requestCount(originPath("v4", "ui/slow.swf")) == 1; }));
    }
    // Once the server has dropped the closed connection, a new one may well
    // get its address inside the server; the reply meant for the closed one
    // must not reach it.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return install.log("helper_debug").find("delete socket from port 8492") !=
               std::string::npos;
    }));
    auto next = connect();
    ASSERT_TRUE(testsupport::waitUntil([&] { return recordedTag("ui/slow.swf") == "v4"; }));
    EXPECT_EQ(install.readFile("res/ui/slow.swf"), "slow bytes");
    ASSERT_TRUE(next.sendRequest(getfile("ui/other.swf", "v1")));
    expectReply(next, "ui/other.swf", true, "other bytes");
    // Served from the cache now.
    ASSERT_TRUE(next.sendRequest(getfile("ui/slow.swf", "v4")));
    expectReply(next, "ui/slow.swf", true, "slow bytes");
    EXPECT_EQ(origin.requestCount(originPath("v4", "ui/slow.swf")), 1);
}

TEST_F(CacheServerTest, RepliesGoToTheirOwnConnections) {
    const int kClients = 6;
    for (int i = 0; i < kClients; ++i)
        publish("v1", "c" + std::to_string(i), "data " + std::to_string(i));
    startServer();
    std::vector<testsupport::TcpClient> clients;
    for (int i = 0; i < kClients; ++i) clients.push_back(connect());
    for (int i = 0; i < kClients; ++i) {
        ASSERT_TRUE(clients[i].sendRequest(getfile("c" + std::to_string(i), "v1")));
    }
    for (int i = 0; i < kClients; ++i) {
        expectReply(clients[i], "c" + std::to_string(i), true, "data " + std::to_string(i));
    }
}

}  // namespace
}  // namespace cachetest
