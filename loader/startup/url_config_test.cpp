/*
 * Tests UrlConfig's initial values and LoadUrlConfig in an installation directory made the working
 * directory, against a local HTTP origin serving a site directory. The fixture fills the
 * configuration keys and serves a platform INI file under /api. Each test then changes one input
 * (a miniurl.ini, the served file, the origin's behaviour or a key) and checks the URLs, the
 * request counts and that no downloaded file is left. UrlConfig is one process-wide instance, so
 * it is reset around each test and before each table case.
 */
#include "loader/startup/url_config.h"

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/http_origin.h"
#include "tests/support/install_dir.h"
#include "tests/support/working_directory.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::Behaviour;

// The path the platform file is requested at: url_api's "/api" followed by the file name built
// from info_op_platform plus ".ini"; that same name is the local file the tests expect gone
// afterwards.
const char kPlatformPath[] = "/api/kestavar.ini";  // shipped info_op_platform

// An installation directory as the working directory, and a configuration
// server for it.
class LoadUrlConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("KV_STAGE_DIR", KV_TEST_STAGE_DIR, 0);
        m_install = std::make_unique<testsupport::InstallDir>(std::initializer_list<std::string>{});
        // LoadUrlConfig reads miniurl.ini and writes the platform file relative to the working
        // directory, so the installation directory must be current before any test runs.
        m_cwd = std::make_unique<testsupport::ScopedWorkingDirectory>(m_install->path());
        UrlConfig::get().reset();

        // Points the configuration server at the local origin; the database URLs are distinct so
        // expectDatabaseUrls can tell them from "about:blank".
        m_install->setConfigStr("url_api", m_origin.baseUrl() + "/api");
        m_install->setConfigStr("url_mini", "http://db/mini");
        m_install->setConfigStr("url_game", "http://db/game");
        m_install->setConfigStr("url_charge", "http://db/charge");
        m_install->setConfigStr("url_call", "http://db/call");
        m_install->setConfigStr("url_forum", "http://db/forum");
        m_site.writeFile("api/kestavar.ini",
                         "[URL]\nurl_update = http://upd/base ; comment\n"
                         "url_manifest = http://op/res/v7.manifest\n");
    }
    void TearDown() override {
        // Leaves the installation directory before the fixture's members are destroyed.
        m_cwd.reset();
        UrlConfig::get().reset();
    }

    void expectDatabaseUrls() const {
        const UrlConfig& config = UrlConfig::get();
        EXPECT_EQ(config.miniUrl(), "http://db/mini");
        EXPECT_EQ(config.gameUrl(), "http://db/game");
        EXPECT_EQ(config.chargeUrl(), "http://db/charge");
        EXPECT_EQ(config.callUrl(), "http://db/call");
        EXPECT_EQ(config.forumUrl(), "http://db/forum");
    }

    // Declared before m_origin, which is built from m_site.path(); member order makes that path
    // exist first.
    testsupport::TempDir m_site;
    testsupport::HttpOrigin m_origin{m_site.path()};
    std::unique_ptr<testsupport::InstallDir> m_install;
    std::unique_ptr<testsupport::ScopedWorkingDirectory> m_cwd;
};

TEST(UrlConfigTest, StartsWithTheInitialValues) {
    UrlConfig& config = UrlConfig::get();
    config.setUpdateUrl("x");
    config.setForumUrl("y");
    config.reset();
    EXPECT_EQ(config.updateUrl(), "");
    for (const std::string& url : {config.miniUrl(), config.gameUrl(), config.chargeUrl(),
                                   config.callUrl(), config.forumUrl()})
        EXPECT_EQ(url, "about:blank");
}

TEST_F(LoadUrlConfigTest, MiniUrlFileSwitchesToLocalMode) {
    struct Case {
        const char* content;
        const char* url;
    };
    // readMiniUrl strips only a trailing '\n', yet the CRLF case expects the '\r' gone too; only
    // the first line counts, and a file without a line end still gives its text.
    const Case cases[] = {
        {"http://local/page\n", "http://local/page"},
        {"http://local/crlf\r\n", "http://local/crlf"},
        {"first\nsecond\n", "first"},
        {"no-line-end", "no-line-end"},
    };
    for (const Case& c : cases) {
        UrlConfig::get().reset();
        m_install->writeFile("miniurl.ini", c.content);
        ASSERT_TRUE(LoadUrlConfig());
        const UrlConfig& config = UrlConfig::get();
        EXPECT_EQ(config.miniUrl(), c.url);
        EXPECT_EQ(config.updateUrl(), "");
        EXPECT_EQ(config.gameUrl(), "about:blank");
        EXPECT_EQ(config.forumUrl(), "about:blank");
    }
    // Zero requests over all four cases: local mode never contacts the configuration server.
    EXPECT_EQ(m_origin.totalRequests(), 0);
}

TEST_F(LoadUrlConfigTest, PlatformFileGivesTheUpdateUrlAndIsNotLeftBehind) {
    ASSERT_TRUE(LoadUrlConfig());
    EXPECT_EQ(UrlConfig::get().updateUrl(), "http://upd/base");
    EXPECT_EQ(UrlConfig::get().manifestUrl(), "http://op/res/v7.manifest");
    expectDatabaseUrls();
    EXPECT_EQ(m_origin.requestCount(kPlatformPath), 1);
    // The fetched platform file is deleted once its URLs are read.
    EXPECT_FALSE(m_install->exists("kestavar.ini"));
}

TEST_F(LoadUrlConfigTest, BeforeFetchRunsOnceBeforeThePlatformFileAndNeverInLocalMode) {
    int calls = 0, requestsAtCall = -1;
    auto beforeFetch = [&] {
        ++calls;
        requestsAtCall = m_origin.totalRequests();
    };
    ASSERT_TRUE(LoadUrlConfig(platform::Env::get(), beforeFetch));
    EXPECT_EQ(calls, 1);
    // Zero requests seen inside the hook shows it ran before the platform file was requested.
    EXPECT_EQ(requestsAtCall, 0);
    EXPECT_EQ(m_origin.requestCount(kPlatformPath), 1);

    UrlConfig::get().reset();
    calls = 0;
    m_install->writeFile("miniurl.ini", "http://local/page\n");
    ASSERT_TRUE(LoadUrlConfig(platform::Env::get(), beforeFetch));
    EXPECT_EQ(calls, 0);
}

// An empty file gives no first line, so loading takes the platform path as if the file were
// absent.
TEST_F(LoadUrlConfigTest, EmptyMiniUrlFileCountsAsAbsent) {
    m_install->writeFile("miniurl.ini", "");
    ASSERT_TRUE(LoadUrlConfig());
    EXPECT_EQ(UrlConfig::get().updateUrl(), "http://upd/base");
    expectDatabaseUrls();
}

// The second [URL] block replaces the first, and it has no url_update, so the update URL stays
// empty.
TEST_F(LoadUrlConfigTest, RepeatedUrlSectionKeepsOnlyTheLastBlock) {
    m_site.writeFile("api/kestavar.ini",
                     "[URL]\nurl_update=http://first\n[Other]\nx=1\n[URL]\nurl_other=y\n");
    ASSERT_TRUE(LoadUrlConfig());
    EXPECT_EQ(UrlConfig::get().updateUrl(), "");
    expectDatabaseUrls();
}

TEST_F(LoadUrlConfigTest, FailedFetchLeavesNoUpdateUrlAndNoFile) {
    struct Case {
        const char* name;
        Behaviour behaviour;
    };
    const Case cases[] = {
        {"not found", Behaviour::NotFound},
        {"server error", Behaviour::ServerError},
        {"reset mid body", Behaviour::ResetMidBody},
    };
    for (const Case& c : cases) {
        UrlConfig::get().reset();
        // An error page that looks like a platform file is still an error.
        m_origin.setBehaviour(kPlatformPath, c.behaviour);
        // Still true: only a platform file that cannot be created makes LoadUrlConfig fail; a
        // failed fetch just leaves the two platform URLs empty.
        ASSERT_TRUE(LoadUrlConfig()) << c.name;
        EXPECT_EQ(UrlConfig::get().updateUrl(), "") << c.name;
        EXPECT_EQ(UrlConfig::get().manifestUrl(), "") << c.name;
        expectDatabaseUrls();
        EXPECT_FALSE(m_install->exists("kestavar.ini")) << c.name;
    }
}

TEST_F(LoadUrlConfigTest, UnreachableOrEmptyServerStillLoadsTheDatabaseUrls) {
    // Neither an empty api base nor a refused connection stops the load; the database keys are
    // read all the same.
    for (const std::string& api : {std::string(""), std::string("http://127.0.0.1:1/api")}) {
        UrlConfig::get().reset();
        m_install->setConfigStr("url_api", api);
        ASSERT_TRUE(LoadUrlConfig()) << api;
        EXPECT_EQ(UrlConfig::get().updateUrl(), "") << api;
        expectDatabaseUrls();
        EXPECT_FALSE(m_install->exists("kestavar.ini")) << api;
    }
}

// Without cfgdata.s3db every key reads empty, so miniUrl becomes "" rather than "about:blank"
// (LoadUrlConfig sets it unconditionally) and the platform file name is just ".ini". Reading must
// not create the database, and that file must not be left.
TEST_F(LoadUrlConfigTest, MissingKeysGiveEmptyUrls) {
    ::unlink("cfgdata.s3db");
    ASSERT_TRUE(LoadUrlConfig());
    EXPECT_EQ(UrlConfig::get().updateUrl(), "");
    EXPECT_EQ(UrlConfig::get().miniUrl(), "");
    EXPECT_EQ(UrlConfig::get().gameUrl(), "");
    EXPECT_FALSE(m_install->exists("cfgdata.s3db"));
    EXPECT_FALSE(m_install->exists(".ini"));
}

// A platform file inside a missing directory yields cannotCreate; no request reaches the origin.
TEST_F(LoadUrlConfigTest, FailsWhenThePlatformFileCannotBeCreated) {
    m_install->setConfigStr("info_op_platform", "no-such-dir/kestavar");
    EXPECT_FALSE(LoadUrlConfig());
    EXPECT_EQ(m_origin.totalRequests(), 0);
}

}  // namespace
