// loader brings the cache server back: the keeper against the real
// vornhelper, killed with SIGKILL during a game; the bridge's client finds
// the new one.
#include "loader/startup/helper_keeper.h"

#include <future>
#include <mutex>
#include <vector>

#include "loader/browser/cache_client.h"
#include "platform/env_wrapper.h"
#include "tests/bridge/fetch_and_wait.h"
#include "tests/cache/cache_fixture.h"

namespace cachetest {
namespace {

// The real system, but programs start from the test's installation
// directory (the test program's own directory holds no vornhelper).
class InstallEnv : public platform::EnvWrapper {
public:
    explicit InstallEnv(testsupport::InstallDir& install)
        : EnvWrapper(platform::Env::get()), m_install(install) {}

    bool startProgram(const std::string& name) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_started.push_back(testsupport::ChildProcess::start(
            m_install.file(name), {}, m_install.path(), m_install.file("stdout.txt"),
            m_install.file("stderr.txt")));
        return true;
    }

private:
    testsupport::InstallDir& m_install;
    std::mutex m_mutex;
    std::vector<testsupport::ChildProcess> m_started;  // ended with the test
};

using HelperRestartTest = CacheServerTest;

TEST_F(HelperRestartTest, AKilledServerIsBroughtBackAndTheNextRequestFindsIt) {
    publish("v1", "ui/a.png", "A");
    publish("v1", "ui/b.png", "B");
    startServer();
    connect().close();
    InstallEnv env(install);
    HelperKeeper keeper(env, "vornhelper");
    CacheClient client(kResourcePort, 2, 16);
    client.setReconnectPatience(30s);
    const BridgeRequest a{"ui/a.png", base("v1"), "v1"};
    ASSERT_TRUE(FetchAndWait(client, a).ok);

    server.kill();  // SIGKILL, as a crash would end it
    const CacheClient::Result result = FetchAndWait(client, {"ui/b.png", base("v1"), "v1"});
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.data, "B");
    EXPECT_EQ(keeper.restarts(), 1);
    // The cache of the first server is the second one's.
    EXPECT_TRUE(FetchAndWait(client, a).ok);
    EXPECT_EQ(origin.requestCount(originPath("v1", "ui/a.png")), 1);
}

}  // namespace
}  // namespace cachetest
