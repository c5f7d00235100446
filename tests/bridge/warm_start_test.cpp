// The warm start's fill against the real cache server: a fill stopped
// part-way (loader ends) keeps a record of what it fetched, leaves no
// temporary file, and the next start fetches only the rest; the origin
// serves each resource once.
#include "loader/startup/warm_start.h"

#include "platform/env.h"
#include "tests/cache/cache_fixture.h"
#include "transfer/sha256.h"

namespace cachetest {
namespace {

TEST_F(CacheServerTest, AStoppedFillGoesOnAtTheNextStart) {
    constexpr int kResources = 40;
    manifest::Manifest listed;
    listed.baseUrl = base("w1");
    for (int i = 0; i < kResources; ++i) {
        const std::string name = "r/" + std::to_string(i) + ".bin";
        const std::string bytes = "resource " + std::to_string(i);
        publish("w1", name, bytes);
        listed.entries.push_back({name, bytes.size(), transfer::Sha256Hex(bytes)});
        // Slow from the fifth on: the fill is still running when stopped.
        if (i >= 4) origin.setBehaviour(originPath("w1", name), testsupport::Behaviour::Slow, 1);
    }
    startServer();
    connect().close();
    // The record is kept in loader's working directory.
    ASSERT_TRUE(platform::Env::get().setCurrentDirectory(install.path()).ok());

    {
        loader::WarmStart warm;
        warm.startWith(listed, kResourcePort);
        ASSERT_TRUE(testsupport::waitUntil([&] { return warm.progress().done >= 4; }, 30s));
        warm.stop();
        EXPECT_FALSE(warm.progress().ended);
    }
    EXPECT_TRUE(install.exists(loader::kWarmFillRecordFile));
    EXPECT_FALSE(install.exists(std::string(loader::kWarmFillRecordFile) + ".tmp"));
    const int nFetchedBefore = origin.totalRequests();

    loader::WarmStart again;
    again.startWith(listed, kResourcePort);
    ASSERT_TRUE(testsupport::waitUntil([&] { return again.progress().ended; }, 120s));
    again.stop();
    EXPECT_LE(again.progress().total, std::size_t(kResources - 4));
    EXPECT_EQ(again.progress().text, "资源 " + std::to_string(again.progress().total) + "/" +
                                         std::to_string(again.progress().total) + " 已就绪");
    EXPECT_GE(nFetchedBefore, 4);
    // A resource asked for when the first fill stopped may have been
    // downloaded then; none is downloaded twice.
    for (const manifest::Entry& entry : listed.entries)
        EXPECT_EQ(origin.requestCount(originPath("w1", entry.name)), 1) << entry.name;

    // Everything fetched: the third start has nothing to do.
    loader::WarmStart third;
    third.startWith(listed, kResourcePort);
    ASSERT_TRUE(testsupport::waitUntil([&] { return third.progress().ended; }, 20s));
    EXPECT_EQ(third.progress().total, 0u);
    EXPECT_EQ(third.progress().text, "");
}

}  // namespace
}  // namespace cachetest
