// Which requests are answered from the cache and which download first.

#include <map>

#include "tests/cache/cache_fixture.h"

namespace cachetest {
namespace {

// One row of the table that CachedOrDownloaded walks: whether a copy is seeded under "v6", which
// command and tag are sent, and whether the origin must be asked.
struct ServeCase {
    const char* label;
    bool seeded;          // a cached copy recorded with tag "v6"
    const char* command;  // "getfile" or "regetfile"
    const char* tag;      // the request's tag
    // True when the origin must be asked once and its bytes replace the copy; false when the
    // seeded "cached bytes" are served and the origin sees no request.
    bool downloads;
};

// Each row gets its own name, "case<i>/ui/a.swf", so all rows share one server and one connection
// without their copies or origin counts mixing. Everything is seeded and published before the
// server starts.
TEST_F(CacheServerTest, CachedOrDownloaded) {
    const ServeCase cases[] = {
        {"current copy", true, "getfile", "v6", false},
        {"other tag", true, "getfile", "v7", true},
        {"older tag", true, "getfile", "v5", true},
        {"longer tag", true, "getfile", "v66", true},
        {"other case", true, "getfile", "V6", true},
        {"missing copy", false, "getfile", "v6", true},
        {"regetfile of a current copy", true, "regetfile", "v6", true},
        {"regetfile without copy", false, "regetfile", "v6", true},
    };
    for (int i = 0; i < static_cast<int>(sizeof cases / sizeof cases[0]); ++i) {
        const ServeCase& c = cases[i];
        const std::string name = "case" + std::to_string(i) + "/ui/a.swf";
        if (c.seeded) seedCache(name, "cached bytes", "v6");
        // The published bytes carry the tag, so the reply shows which file was fetched: row 1 is
        // seeded under v6 and asks for v7, so it expects "fresh bytes of v7".
        publish(c.tag, name, std::string("fresh bytes of ") + c.tag);
    }
    startServer();
    auto client = connect();
    for (int i = 0; i < static_cast<int>(sizeof cases / sizeof cases[0]); ++i) {
        const ServeCase& c = cases[i];
        SCOPED_TRACE(c.label);
        const std::string name = "case" + std::to_string(i) + "/ui/a.swf";
        // Only the first row keeps the cached bytes. A regetfile under the very tag of the copy
        // still downloads.
        const std::string expected =
            c.downloads ? std::string("fresh bytes of ") + c.tag : "cached bytes";
        ASSERT_TRUE(client.sendRequest(std::string(c.command) + "," + name + "," + base(c.tag)));
        expectReply(client, name, true, expected);
        EXPECT_EQ(origin.requestCount(originPath(c.tag, name)), c.downloads ? 1 : 0);
        EXPECT_EQ(install.readFile("res/" + name), expected);
        // After a download the recorded tag is the request's. The one row served from the cache is
        // seeded under v6 and asks for v6, so c.tag holds there too. The empty string would only
        // apply to a row neither seeded nor downloaded, and the table has no such row.
        EXPECT_EQ(recordedTag(name), c.downloads || c.seeded ? c.tag : "");
    }
}

// The recorded tag stays while the file is gone, so the record alone must not count as a cached
// copy.
TEST_F(CacheServerTest, DeletedCopyIsDownloadedAgain) {
    seedCache("a.swf", "cached", "v6");
    // std::remove returns 0 on success.
    ASSERT_EQ(std::remove(install.file("res/a.swf").c_str()), 0);
    publish("v6", "a.swf", "fresh");
    startServer();
    auto client = connect();
    ASSERT_TRUE(client.sendRequest(getfile("a.swf", "v6")));
    expectReply(client, "a.swf", true, "fresh");
    EXPECT_EQ(origin.requestCount(originPath("v6", "a.swf")), 1);
}

TEST_F(CacheServerTest, EmptyTagNeverDownloads) {
    // Without a base URL the request has no tag: the copy is served if it
    // exists, whatever it is recorded with, and nothing is fetched.
    install.writeFile("res/ui/present.swf", "present, never recorded");
    publish("v1", "ui/missing.swf", "at the origin");
    startServer();
    auto client = connect();
    ASSERT_TRUE(client.sendRequest("getfile,ui/present.swf"));
    expectReply(client, "ui/present.swf", true, "present, never recorded");
    ASSERT_TRUE(client.sendRequest("getfile,ui/missing.swf"));
    expectReply(client, "ui/missing.swf", false);
    // Neither name reaches the origin, and the missing name does not leave an empty file behind.
    EXPECT_EQ(origin.totalRequests(), 0);
    EXPECT_FALSE(install.exists("res/ui/missing.swf"));
}

TEST_F(CacheServerTest, DeepDirectoriesAreCreated) {
    publish("v1", "a/b/c/d/e.png", "deep");
    startServer();
    auto client = connect();
    ASSERT_TRUE(client.sendRequest(getfile("a/b/c/d/e.png", "v1")));
    expectReply(client, "a/b/c/d/e.png", true, "deep");
    EXPECT_EQ(install.readFile("res/a/b/c/d/e.png"), "deep");
}

TEST_F(CacheServerTest, LargeFileArrivesWhole) {
    // The size, 3 MiB plus 17, is not a round multiple. Each byte depends on its position: i=8
    // gives (8*131)>>3 = 131. A lost, doubled or reordered piece therefore changes the content.
    std::string big(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131) >> 3);
    publish("v1", "big.bin", big);
    startServer();
    auto client = connect();
    ASSERT_TRUE(client.sendRequest(getfile("big.bin", "v1")));
    expectReply(client, "big.bin", true, big);
}

TEST_F(CacheServerTest, TagsSurviveARestart) {
    // Names with quotes are recorded and found again like any other.
    const std::string names[] = {"ui/main.swf", "it's.swf", "a'b/'c'.png"};
    for (const auto& name : names) publish("v3", name, "content of " + name);
    startServer();
    {
        auto client = connect();
        for (const auto& name : names) {
            ASSERT_TRUE(client.sendRequest(getfile(name, "v3")));
            expectReply(client, name, true, "content of " + name);
        }
    }
    stopServer();
    for (const auto& name : names) EXPECT_EQ(recordedTag(name), "v3") << name;

    loader = testsupport::ChildProcess::startStandIn(install.path(), "loader");
    startServer();
    auto client = connect();
    for (const auto& name : names) {
        ASSERT_TRUE(client.sendRequest(getfile(name, "v3")));
        expectReply(client, name, true, "content of " + name);
        // Still one request per name: the restarted server finds each tag and serves from the
        // cache.
        EXPECT_EQ(origin.requestCount(originPath("v3", name)), 1) << name;
    }
}

TEST_F(CacheServerTest, TagsOfDownloadsFinishedTogetherAreStoredBeforeTheirReplies) {
    // Downloads finishing together share one write of their tags; every
    // reply still comes only after its tag is stored, so a crash right after
    // the replies loses none of them.
    const int kFiles = 40;
    auto name = [](int i) { return "g/" + std::to_string(i) + ".bin"; };
    for (int i = 0; i < kFiles; ++i) publish("v1", name(i), "data " + std::to_string(i));
    startServer();
    {
        auto client = connect();
        for (int i = 0; i < kFiles; ++i) ASSERT_TRUE(client.sendRequest(getfile(name(i), "v1")));
        std::map<std::string, std::string> replies;
        for (int i = 0; i < kFiles; ++i) {
            auto reply = client.readReply(30s);
            ASSERT_TRUE(reply.has_value()) << "reply " << i;
            EXPECT_TRUE(reply->ok) << reply->name;
            replies[reply->name] = reply->data;
        }
        EXPECT_EQ(replies.size(), static_cast<std::size_t>(kFiles));
    }
    // A kill rather than a clean stop, so any tag not yet written when its reply went out would be
    // lost.
    server.kill();
    for (int i = 0; i < kFiles; ++i) EXPECT_EQ(recordedTag(name(i)), "v1") << name(i);

    startServer();
    auto client = connect();
    for (int i = 0; i < kFiles; ++i) {
        ASSERT_TRUE(client.sendRequest(getfile(name(i), "v1")));
        expectReply(client, name(i), true, "data " + std::to_string(i));
    }
    // Forty in all: the second round after the kill is served entirely from the cache.
    EXPECT_EQ(origin.totalRequests(), kFiles);
}

TEST_F(CacheServerTest, NewTagReplacesTheOldOneAcrossARestart) {
    seedCache("n.swf", "old", "v1");
    publish("v2", "n.swf", "new");
    startServer();
    {
        auto client = connect();
        ASSERT_TRUE(client.sendRequest(getfile("n.swf", "v2")));
        expectReply(client, "n.swf", true, "new");
    }
    // Killed as well, so "v2" must already be stored when the reply arrives, not written at
    // shutdown.
    server.kill();
    EXPECT_EQ(recordedTag("n.swf"), "v2");
    EXPECT_EQ(install.readFile("res/n.swf"), "new");
}

TEST_F(CacheServerTest, DownloadsReuseConnections) {
    // Each request waits for its reply, so downloads run one after another. Without reuse the
    // origin would accept thirty connections.
    const int kFiles = 30;
    for (int i = 0; i < kFiles; ++i) publish("v1", "f" + std::to_string(i), "x");
    startServer();
    auto client = connect();
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "f" + std::to_string(i);
        ASSERT_TRUE(client.sendRequest(getfile(name, "v1")));
        expectReply(client, name, true, "x");
    }
    EXPECT_EQ(origin.totalRequests(), kFiles);
    // One connection per worker at most.
    EXPECT_LE(origin.connectionsAccepted(), 5);
}

}  // namespace
}  // namespace cachetest
