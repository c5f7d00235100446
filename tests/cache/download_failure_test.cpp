// Failed transfers: retries, the failure reply, and what stays on disk.

#include <dirent.h>

#include <vector>

#include "tests/cache/cache_fixture.h"

namespace cachetest {
namespace {

using testsupport::Behaviour;

// Names of the files in a directory ("" entries for . and .. left out).
std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    return names;
}

struct FailureCase {
    const char* label;
    Behaviour behaviour;
};

TEST_F(CacheServerTest, SixFailedTransfersThenOneFailureReply) {
    const FailureCase cases[] = {
        {"404", Behaviour::NotFound},
        {"500", Behaviour::ServerError},
        {"reset mid-body", Behaviour::ResetMidBody},
        {"stalled body", Behaviour::Stall},
    };
    for (int i = 0; i < 4; ++i) {
        const std::string name = "f" + std::to_string(i) + "/a.swf";
        publish("v1", name, std::string(64 * 1024, 'b'));
        origin.setBehaviour(originPath("v1", name), cases[i].behaviour);
    }
    startServer();
    auto client = connect();
    // All four at once: they are retried side by side.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(client.sendRequest(getfile("f" + std::to_string(i) + "/a.swf", "v1")));
    }
    std::map<std::string, int> replies;
    for (int i = 0; i < 4; ++i) {
        auto reply = client.readReply(std::chrono::seconds(90));
        ASSERT_TRUE(reply.has_value());
        EXPECT_FALSE(reply->ok) << reply->name;
        ++replies[reply->name];
    }
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].label);
        const std::string name = "f" + std::to_string(i) + "/a.swf";
        EXPECT_EQ(replies[name], 1);
        EXPECT_EQ(origin.requestCount(originPath("v1", name)), 6);
        EXPECT_TRUE(filesIn(install.file("res/f" + std::to_string(i))).empty());
        EXPECT_EQ(recordedTag(name), "");
    }
    // Nothing more arrives.
    EXPECT_EQ(client.readAvailable(std::chrono::milliseconds(300)), "");
}

TEST_F(CacheServerTest, RetriedTransferSucceeds) {
    publish("v1", "a.swf", "finally");
    origin.setBehaviour(originPath("v1", "a.swf"), Behaviour::ServerError, 5);
    startServer();
    auto client = connect();
    ASSERT_TRUE(client.sendRequest(getfile("a.swf", "v1")));
    expectReply(client, "a.swf", true, "finally");
    EXPECT_EQ(origin.requestCount(originPath("v1", "a.swf")), 6);
    EXPECT_EQ(recordedTag("a.swf"), "v1");
}

TEST_F(CacheServerTest, AnOriginSlowToStartIsWaitedFor) {
    // Two silent seconds before the headers are no slow transfer: the
    // first try succeeds.
    publish("v1", "a.swf", "late but whole");
    origin.setBehaviour(originPath("v1", "a.swf"), Behaviour::LateHeaders);
    startServer();
    auto client = connect();
    ASSERT_TRUE(client.sendRequest(getfile("a.swf", "v1")));
    expectReply(client, "a.swf", true, "late but whole", std::chrono::seconds(30));
    EXPECT_EQ(origin.requestCount(originPath("v1", "a.swf")), 1);
    EXPECT_EQ(recordedTag("a.swf"), "v1");
}

TEST_F(CacheServerTest, OldCopyStaysReadableDuringADownload) {
    // The first transfer of the new copy stalls; while it hangs, a reader
    // without a tag gets the old copy whole. The retry then replaces it.
    seedCache("ui/a.swf", "old copy", "v6");
    const std::string fresh(200000, 'n');
    publish("v7", "ui/a.swf", fresh);
    origin.setBehaviour(originPath("v7", "ui/a.swf"), Behaviour::Stall, 1);
    startServer();
    auto downloader = connect();
    ASSERT_TRUE(downloader.sendRequest(getfile("ui/a.swf", "v7")));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return origin.requestCount(originPath("v7", "ui/a.swf")) >= 1; }));

    auto reader = connect();
    ASSERT_TRUE(reader.sendRequest("getfile,ui/a.swf"));
    expectReply(reader, "ui/a.swf", true, "old copy");
    EXPECT_EQ(origin.requestCount(originPath("v7", "ui/a.swf")), 1);

    expectReply(downloader, "ui/a.swf", true, fresh, std::chrono::seconds(60));
    EXPECT_EQ(origin.requestCount(originPath("v7", "ui/a.swf")), 2);
    EXPECT_EQ(filesIn(install.file("res/ui")), std::vector<std::string>{"a.swf"});
    EXPECT_EQ(recordedTag("ui/a.swf"), "v7");
}

TEST_F(CacheServerTest, FailedDownloadKeepsTheOldCopy) {
    seedCache("ui/a.swf", "old copy", "v6");
    publish("v7", "ui/a.swf", "new copy");
    origin.setBehaviour(originPath("v7", "ui/a.swf"), Behaviour::ResetMidBody);
    startServer();
    auto client = connect();
    ASSERT_TRUE(client.sendRequest(getfile("ui/a.swf", "v7")));
    expectReply(client, "ui/a.swf", false);
    EXPECT_EQ(origin.requestCount(originPath("v7", "ui/a.swf")), 6);
    EXPECT_EQ(install.readFile("res/ui/a.swf"), "old copy");
    EXPECT_EQ(filesIn(install.file("res/ui")), std::vector<std::string>{"a.swf"});
    EXPECT_EQ(recordedTag("ui/a.swf"), "v6");
    // Still current for its own tag.
    ASSERT_TRUE(client.sendRequest(getfile("ui/a.swf", "v6")));
    expectReply(client, "ui/a.swf", true, "old copy");
}

TEST_F(CacheServerTest, DroppedJobsAreAnsweredOnce) {
    // A job that cannot start (no base URL and tag, or a cache file that
    // cannot be created) gets one failure reply, and the path does not stay
    // blocked: asking again is answered again.
    install.writeFile("res/blocker", "a file where a directory would go");
    publish("v1", "blocker/a.swf", "unreachable");
    startServer();
    auto client = connect();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(client.sendRequest("regetfile,ui/a.swf"));
        expectReply(client, "ui/a.swf", false);
        ASSERT_TRUE(client.sendRequest(getfile("blocker/a.swf", "v1")));
        expectReply(client, "blocker/a.swf", false);
    }
    EXPECT_EQ(client.readAvailable(std::chrono::milliseconds(300)), "");
    EXPECT_EQ(origin.totalRequests(), 0);
    EXPECT_EQ(install.readFile("res/blocker"), "a file where a directory would go");
}

}  // namespace
}  // namespace cachetest
