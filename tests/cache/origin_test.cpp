// A cached copy answers only requests whose base URL names the server it was
// downloaded from: any local process may ask the cache for any name under
// any base URL, and what it gets cached must never reach the game.

#include "tests/cache/cache_fixture.h"

namespace cachetest {
namespace {

constexpr char kHero[] = "ui/hero.png";

class OriginScopedCache : public CacheServerTest {
protected:
    // Restarts the server and asks for the game's copy: recorded under
    // tag v1 for the real origin, it is served from the cache, not downloaded again. The
    // connection stays open for more requests.
    testsupport::TcpClient restartAndFetchCachedHero(const std::string& realPath) {
        stopServer();
        EXPECT_EQ(recordedTag(kHero), "v1");
        EXPECT_EQ(recordedOrigin(kHero), origin.baseUrl());
        restartServer();
        auto client = connect();
        EXPECT_TRUE(client.sendRequest(getfile(kHero, "v1")));
        expectReply(client, kHero, true, "real bytes");
        EXPECT_EQ(origin.requestCount(realPath), 1);
        return client;
    }
};

// A second origin on another port: another server as far as the cache can
// tell.
class TwoOrigins : public OriginScopedCache {
protected:
    // The poisoning request: the game's name and tag under another host's
    // base URL.
    std::string evilGetfile() const { return std::string("getfile,") + kHero + "," + evilBase(); }
    std::string evilBase() const { return evil.baseUrl() + "/x/v1/"; }

    testsupport::TempDir evilRoot;
    testsupport::HttpOrigin evil{evilRoot.path()};
};

TEST_F(TwoOrigins, ACopyFromAnotherHostIsNeverServedForTheGame) {
    evilRoot.writeFile(std::string("x/v1/") + kHero, "evil bytes");
    publish("v1", kHero, "real bytes");
    const std::string realPath = originPath("v1", kHero);
    startServer();
    {
        auto client = connect();
        ASSERT_TRUE(client.sendRequest(evilGetfile()));
        expectReply(client, kHero, true, "evil bytes");
    }
    EXPECT_EQ(recordedOrigin(kHero), evil.baseUrl());

    // Across a restart too: the game's request is a miss, and the real bytes
    // come from the real origin.
    stopServer();
    restartServer();
    {
        auto client = connect();
        ASSERT_TRUE(client.sendRequest(getfile(kHero, "v1")));
        expectReply(client, kHero, true, "real bytes");
        EXPECT_EQ(origin.requestCount(realPath), 1);
        EXPECT_EQ(install.readFile(std::string("res/") + kHero), "real bytes");
        // Now cached for the game, under any spelling of its origin.
        ASSERT_TRUE(client.sendRequest(getfile(kHero, "v1")));
        expectReply(client, kHero, true, "real bytes");
        const std::string shouted = "HTTP://127.0.0.1:0" + std::to_string(origin.port()) + "/v1/";
        ASSERT_TRUE(client.sendRequest(std::string("getfile,") + kHero + "," + shouted));
        expectReply(client, kHero, true, "real bytes");
        EXPECT_EQ(origin.requestCount(realPath), 1);
    }
    auto client = restartAndFetchCachedHero(realPath);
    // The other host's request is a miss in turn.
    ASSERT_TRUE(client.sendRequest(evilGetfile()));
    expectReply(client, kHero, true, "evil bytes");
    EXPECT_EQ(evil.requestCount(std::string("/x/v1/") + kHero), 2);
}

// A request that waits behind another host's download of its name does not
// get that host's bytes.
TEST_F(TwoOrigins, AGameRequestParkedBehindAnotherHostsDownload) {
    evilRoot.writeFile(std::string("x/v1/") + kHero, "evil bytes");
    evil.setBehaviour(std::string("/x/v1/") + kHero, testsupport::Behaviour::Slow);
    publish("v1", kHero, "real bytes");
    startServer();
    auto attacker = connect();
    auto game = connect();
    ASSERT_TRUE(attacker.sendRequest(evilGetfile()));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return evil.requestCount(std::string("/x/v1/") + kHero) == 1; }));
    ASSERT_TRUE(game.sendRequest(getfile(kHero, "v1")));
    expectReply(attacker, kHero, true, "evil bytes");
    auto reply = game.readReply(30s);
    ASSERT_TRUE(reply.has_value());
    EXPECT_NE(reply->data, "evil bytes");
}

// resdata.s3db of an installation from before origins were recorded: its
// copies are downloaded once more, then served, also after a restart.
class OlderInstallation : public OriginScopedCache, public ::testing::WithParamInterface<bool> {};

TEST_P(OlderInstallation, DownloadsEachCopyOnceMore) {
    const bool bWithoutTable = GetParam();
    if (bWithoutTable) install.dropResourceOrigins();
    install.writeFile(std::string("res/") + kHero, "bytes of unknown origin");
    install.addResourceVersion(std::string("res/") + kHero, "v1");
    publish("v1", kHero, "real bytes");
    const std::string realPath = originPath("v1", kHero);
    startServer();
    {
        auto client = connect();
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(client.sendRequest(getfile(kHero, "v1")));
            expectReply(client, kHero, true, "real bytes");
        }
        EXPECT_EQ(origin.requestCount(realPath), 1);
    }
    restartAndFetchCachedHero(realPath);
}

INSTANTIATE_TEST_SUITE_P(Database, OlderInstallation, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithoutOriginTable" : "WithoutOriginRow";
                         });

}  // namespace
}  // namespace cachetest
