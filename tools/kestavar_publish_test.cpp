// kestavar-publish as the operator runs it: a folder in, a manifest (and
// its signature) out that the loader's rule takes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "update/update_signature.h"
#include "manifest/acceptance.h"
#include "tests/support/install_dir.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "transfer/sha256.h"

namespace {

// An http URL ending in "/", so it passes the tool's base URL check; the refusal cases change it
// on purpose.
const std::string kBase = "http://game.example/res/v7/";

class PublishTest : public ::testing::Test {
protected:
    // The last argument 0 keeps a KV_STAGE_DIR already set in the environment; the built-in stage
    // folder is used only when none is set.
    void SetUp() override { ::setenv("KV_STAGE_DIR", KV_TEST_STAGE_DIR, 0); }

    // The tool's exit code; nothing when it did not end.
    std::optional<int> publish(const std::vector<std::string>& args) {
        // The temporary folder is the working directory, so relative operands such as "site" and
        // "publisher.pem" name files inside it; err.txt is shown when an exit-code assertion
        // fails.
        auto process = testsupport::ChildProcess::start(
            testsupport::stageDir() + "/kestavar-publish", args, m_dir.path(),
            m_dir.file("out.txt"), m_dir.file("err.txt"));
        return process.waitExit();
    }

    testsupport::TempDir m_dir;
};

TEST_F(PublishTest, ListsEveryFileAndSignsTheExactText) {
    m_dir.writeFile("site/ui/hero.png", "hero");
    m_dir.writeFile("site/level one.json", "{}");
    m_dir.writeFile("site/empty", "");
    const updatesig::KeyPair keys = *updatesig::MakeKeyPair();
    m_dir.writeFile("publisher.pem", keys.strPrivatePem);
    // Written inside the folder, the manifest does not list itself.
    ASSERT_EQ(publish({"site", kBase, "site/v7.manifest", "publisher.pem"}), 0)
        << m_dir.readFile("err.txt");

    const std::string text = m_dir.readFile("site/v7.manifest");
    // The loader's own acceptance rule, given the public key as present and the written signature,
    // must take the text exactly as the tool wrote it.
    const manifest::Acceptance acceptance =
        manifest::accept(text, manifest::Key{manifest::Key::State::Present, keys.strPublicPem},
                         m_dir.readFile("site/v7.manifest.sig"));
    ASSERT_EQ(acceptance.verdict, manifest::Verdict::Accepted) << acceptance.reason;
    const manifest::Manifest& listed = *acceptance.manifest;
    EXPECT_EQ(listed.baseUrl, kBase);
    // Sorted by name: "empty" < "level one.json" < "ui/hero.png"; the sizes 0, 2 and 4 are the
    // content lengths, and subfolders are joined with "/". v7.manifest lies inside site/ yet is
    // not listed.
    const std::vector<manifest::Entry> expected = {
        {"empty", 0, transfer::Sha256Hex("")},
        {"level one.json", 2, transfer::Sha256Hex("{}")},
        {"ui/hero.png", 4, transfer::Sha256Hex("hero")},
    };
    EXPECT_EQ(listed.entries, expected);

    // Published again without a key: the old signature goes.
    ASSERT_EQ(publish({"site", kBase, "site/v7.manifest"}), 0);
    EXPECT_FALSE(m_dir.exists("site/v7.manifest.sig"));
}

TEST_F(PublishTest, RefusesWhatNoManifestCanHold) {
    struct Case {
        const char* name;
        std::string file;  // below site/
        std::string base;
    };
    // Each case must end with exit code 1 (a refusal), not 2 (usage): the names fail the resource
    // name check, the URLs fail the base URL check.
    const Case cases[] = {
        {"a comma in a name", "a,b.png", kBase},
        {"a control byte in a name", "a\tb.png", kBase},
        {"a base URL without a trailing slash", "a.png", "http://game.example/res/v7"},
        {"a base URL of another scheme", "a.png", "file:///res/v7/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own per case, so a bad file left by one case cannot make a later case
        // fail.
        m_dir.writeFile("site-" + std::string(c.name) + "/" + c.file, "x");
        EXPECT_EQ(publish({"site-" + std::string(c.name), c.base, "out.manifest"}), 1);
        // Every refusal comes before the manifest is written, so no file is left behind.
        EXPECT_FALSE(m_dir.exists("out.manifest"));
    }
}

}  // namespace
