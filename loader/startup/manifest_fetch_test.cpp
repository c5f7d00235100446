/*
 * Tests FetchManifest against a local HTTP origin that serves files from a temporary site
 * directory, with a fresh installation directory as the working directory. A case table covers
 * whether the update key is installed, which signature is published and whether the text is well
 * formed. For each case it checks the accepted manifest, the reason logged, and that no fetched
 * file is left behind. Further tests cover an empty URL, failing and silent servers, a caller that
 * gives up, and a key file that cannot be read.
 */
#include "loader/startup/manifest_fetch.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>

#include <gtest/gtest.h>

#include "update/fetch_file.h"
#include "update/update_signature.h"
#include "tests/support/http_origin.h"
#include "tests/support/install_dir.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/support/working_directory.h"

namespace {

using testsupport::Behaviour;

// Three lines: the header, a base URL, and one entry of 64 'c' characters, 4 and ui/a.png; the
// accepted cases check the base and the entry name.
const std::string kText = "kestavar-manifest 1\nbase http://game.example/res/v7/\n" +
                          std::string(64, 'c') + " 4 ui/a.png\n";

// An installation directory as the working directory, and an operator
// serving the manifest at /res/v7.manifest.
class FetchManifestTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("KV_STAGE_DIR", KV_TEST_STAGE_DIR, 0);
        m_install = std::make_unique<testsupport::InstallDir>(std::initializer_list<std::string>{});
        // Relative paths such as the key file and manifest.txt resolve inside the installation;
        // TearDown restores the working directory first.
        m_cwd = std::make_unique<testsupport::ScopedWorkingDirectory>(m_install->path());
    }
    void TearDown() override { m_cwd.reset(); }

    std::string url() const { return m_origin.baseUrl() + "/res/v7.manifest"; }

    // m_publisher's public key is the one installed; m_other only signs the wrong-key case.
    updatesig::KeyPair m_publisher = *updatesig::MakeKeyPair();
    updatesig::KeyPair m_other = *updatesig::MakeKeyPair();
    testsupport::TempDir m_site;
    // Declared after m_site, so the site directory exists before the origin serves it.
    testsupport::HttpOrigin m_origin{m_site.path()};
    std::unique_ptr<testsupport::InstallDir> m_install;
    std::unique_ptr<testsupport::ScopedWorkingDirectory> m_cwd;
};

TEST_F(FetchManifestTest, TakesTheManifestOnlyWhenTheKeyAllows) {
    struct Case {
        const char* name;
        std::string text;
        bool keyInstalled;
        std::optional<std::string> signature;  // published beside it; nothing: none
        bool accepted;
        const char* logged;  // the reason in log/loader.log when ignored
    };
    // An empty `logged` matches any log, because find("") returns 0, so the accepted cases check
    // no reason.
    const Case cases[] = {
        {"no key, unsigned", kText, false, std::nullopt, true, ""},
        {"key, signed", kText, true, updatesig::Sign(m_publisher.strPrivatePem, kText), true, ""},
        {"key, no signature", kText, true, std::nullopt, false, "ignored: no signature"},
        {"key, signed by another key", kText, true, updatesig::Sign(m_other.strPrivatePem, kText),
         false, "ignored: the signature does not verify"},
        {"key, signature of other bytes", kText + "\n", true,
         updatesig::Sign(m_publisher.strPrivatePem, kText), false,
         "ignored: the signature does not verify"},
        {"no key, malformed", "kestavar-manifest 1\n", false, std::nullopt, false,
         "ignored: malformed at line 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so the reason found was written by this case.
        m_install->writeFile("log/loader.log", "");
        if (c.keyInstalled) {
            m_install->writeFile(updatesig::kPublicKeyFile, m_publisher.strPublicPem);
        } else {
            ::unlink(updatesig::kPublicKeyFile);
        }
        m_site.writeFile("res/v7.manifest", c.text);
        ::unlink(m_site.file("res/v7.manifest.sig").c_str());
        if (c.signature) m_site.writeFile("res/v7.manifest.sig", *c.signature);

        const std::optional<manifest::Manifest> fetched = loader::FetchManifest(url());
        EXPECT_EQ(fetched.has_value(), c.accepted);
        if (c.accepted && fetched) {
            EXPECT_EQ(fetched->baseUrl, "http://game.example/res/v7/");
            ASSERT_EQ(fetched->entries.size(), 1u);
            EXPECT_EQ(fetched->entries[0].name, "ui/a.png");
        }
        EXPECT_NE(m_install->log("loader").find(c.logged), std::string::npos)
            << m_install->log("loader");
        // Both fetched files are deleted whether the manifest was accepted or not.
        EXPECT_FALSE(m_install->exists(loader::kManifestFile));
        EXPECT_FALSE(m_install->exists(std::string(loader::kManifestFile) + ".sig"));
    }
    // Only the four cases with a key ask for the signature.
    EXPECT_EQ(m_origin.requestCount("/res/v7.manifest.sig"), 4);
}

TEST_F(FetchManifestTest, AManifestThatDoesNotComeIsNone) {
    // An empty URL returns before any request is made.
    EXPECT_FALSE(loader::FetchManifest("").has_value());
    EXPECT_EQ(m_origin.totalRequests(), 0);
    for (Behaviour behaviour : {Behaviour::NotFound, Behaviour::ServerError}) {
        m_site.writeFile("res/v7.manifest", kText);
        m_origin.setBehaviour("/res/v7.manifest", behaviour);
        EXPECT_FALSE(loader::FetchManifest(url()).has_value());
        EXPECT_FALSE(m_install->exists(loader::kManifestFile));
    }
    EXPECT_NE(m_install->log("loader").find("not fetched"), std::string::npos);
}

// An operator that never answers holds nobody: the caller that gives up (a
// launcher closed meanwhile) gets none at once, and without one the fetch
// ends when the server has been silent for the silence limit.
TEST_F(FetchManifestTest, AnOperatorThatNeverAnswersHoldsNobody) {
    m_site.writeFile("res/v7.manifest", kText);
    m_origin.setBehaviour("/res/v7.manifest", Behaviour::Silent);
    std::atomic<bool> giveUp{false};
    // Run on another thread so this one can set giveUp while the fetch is blocked.
    auto fetched = std::async(std::launch::async, [&] {
        return loader::FetchManifest(url(), platform::Env::get(), &giveUp);
    });
    // Giving up only once the request has reached the server tests a transfer in progress.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return m_origin.requestCount("/res/v7.manifest") == 1; }));
    giveUp = true;
    ASSERT_EQ(fetched.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "held until the silence limit";
    EXPECT_FALSE(fetched.get().has_value());
    EXPECT_FALSE(m_install->exists(loader::kManifestFile));

    for (Behaviour behaviour : {Behaviour::Silent, Behaviour::StallAfterHeaders}) {
        m_origin.setBehaviour("/res/v7.manifest", behaviour);
        // With no give-up flag only the server's behaviour ends the fetch; both a server that
        // never answers and one that stalls after its headers fail, and no file is left.
        EXPECT_EQ(FetchUntilStopped(url(), "silent.txt", platform::Env::get(), nullptr, 1),
                  FetchOutcome::failed);
        EXPECT_FALSE(m_install->exists("silent.txt"));
    }
}

TEST_F(FetchManifestTest, AKeyFileThatCannotBeReadTakesNoManifest) {
    m_site.writeFile("res/v7.manifest", kText);
    m_site.writeFile("res/v7.manifest.sig", *updatesig::Sign(m_publisher.strPrivatePem, kText));
    // A directory where the key file belongs cannot be read as one.
    m_install->writeFile(std::string(updatesig::kPublicKeyFile) + "/x", "");
    EXPECT_FALSE(loader::FetchManifest(url()).has_value());
    EXPECT_NE(m_install->log("loader").find("the update key cannot be read"), std::string::npos);
}

}  // namespace
