// What the cache keeps out of its tree: files reached through symbolic
// links, transfers in progress, and folders of downloads that failed.

#include <unistd.h>

#include "tests/cache/cache_fixture.h"

namespace cachetest {
namespace {

TEST_F(CacheServerTest, SymbolicLinksInsideTheCacheAreNeverFollowed) {
    testsupport::TempDir outside;
    outside.writeFile("secret.txt", "outside the cache");
    outside.writeFile("x.bin", "must stay");
    // Gives res/ a file so the folder is there before the links below are made inside it.
    install.writeFile("res/keep.txt", "");
    ASSERT_EQ(::symlink(outside.path().c_str(), install.file("res/d").c_str()), 0);
    ASSERT_EQ(::symlink(outside.file("secret.txt").c_str(), install.file("res/link.txt").c_str()),
              0);
    // Both link paths are recorded as current for v1, so only the link itself can make these reads
    // fail.
    install.addResourceVersion("res/d/secret.txt", "v1", origin.baseUrl());
    install.addResourceVersion("res/link.txt", "v1", origin.baseUrl());
    // The origin has something to serve, so a download that got through would show in the origin's
    // request count.
    publish("v1", "d/x.bin", "from the origin");
    publish("v2", "link.txt", "from the origin");
    startServer();
    auto client = connect();
    const struct {
        const char* what;
        std::string request;
        std::string name;
    } cases[] = {
        {"read through a folder link", "getfile,d/secret.txt", "d/secret.txt"},
        {"read through a folder link, current tag", getfile("d/secret.txt", "v1"), "d/secret.txt"},
        {"read through a file link", "getfile,link.txt", "link.txt"},
        {"download through a folder link", getfile("d/x.bin", "v1"), "d/x.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(client.sendRequest(c.request));
        expectReply(client, c.name, false);
    }
    // The download through the folder link must not have written through it, and the origin must
    // have seen no request at all.
    EXPECT_EQ(outside.readFile("x.bin"), "must stay");
    EXPECT_EQ(outside.readFile("secret.txt"), "outside the cache");
    EXPECT_EQ(origin.totalRequests(), 0);

    // A download for a file link replaces the link, never its target.
    ASSERT_TRUE(client.sendRequest(getfile("link.txt", "v2")));
    // Tag v2 differs from the recorded v1, so the server downloads; the bytes arrive while the
    // link's target keeps its text.
    expectReply(client, "link.txt", true, "from the origin");
    EXPECT_EQ(outside.readFile("secret.txt"), "outside the cache");
}

TEST_F(CacheServerTest, TransfersInProgressAreOutOfReachAndLeftoversGo) {
    // Left by a server that was killed mid-transfer.
    install.writeFile("res-downloading/0.part", "partial");
    // Each worker writes into a folder of its own.
    install.writeFile("res-downloading/3/7.part", "partial");
    publish("v1", "a.bin", "the whole file");
    startServer();
    auto client = connect();
    ASSERT_TRUE(client.sendRequest(getfile("a.bin", "v1")));
    expectReply(client, "a.bin", true, "the whole file");
    // Leftovers from a killed run, including those in a worker's own folder, are gone once the
    // server has served a download.
    EXPECT_FALSE(install.exists("res-downloading/0.part"));
    EXPECT_FALSE(install.exists("res-downloading/3/7.part"));
    // No request name reaches a transfer's file.
    ASSERT_TRUE(client.sendRequest("getfile,a.bin.part-0"));
    expectReply(client, "a.bin.part-0", false);
    ASSERT_TRUE(client.sendRequest("getfile,../res-downloading/0.part"));
    expectReply(client, "../res-downloading/0.part", false);
    ASSERT_TRUE(client.sendRequest("getfile,../res-downloading/3/8.part"));
    expectReply(client, "../res-downloading/3/8.part", false);
}

TEST_F(CacheServerTest, FailedDownloadLeavesNoFolders) {
    std::string name;
    // Thirty nested folders, "l0/" to "l29/", then "missing.bin".
    for (int i = 0; i < 30; ++i) name += "l" + std::to_string(i) + "/";
    name += "missing.bin";
    startServer();
    auto client = connect();
    ASSERT_TRUE(client.sendRequest(getfile(name, "v1")));
    // The longer timeout allows for the retries the server makes before it sends the failure
    // reply.
    expectReply(client, name, false, "", std::chrono::seconds(60));
    // Checking only the top folder "l0" is enough, since none of the nested folders can exist
    // without it.
    EXPECT_FALSE(install.exists("res/l0"));
}

}  // namespace
}  // namespace cachetest
