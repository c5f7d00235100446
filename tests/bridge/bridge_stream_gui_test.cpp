// A large resource reaches the page while it still arrives: the page sees
// the first bytes before the cache server has sent the rest, then all of
// them; a page that gives up on it meanwhile leaves the rest harmless; a
// reply cut off mid-way fails the page's request. The cache server here
// sends each reply's first part at once and the rest (or nothing) when the
// test says so.
#include <gtest/gtest.h>

#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "loader/browser/bridge_request.h"
#include "loader/ui/resource_scheme_handler.h"
#include "tests/gui/gui_test.h"
#include "tests/support/cut_off_server.h"

namespace {

using namespace std::chrono_literals;

// The scheme must be known before the application object exists.
const bool g_bSchemeRegistered = (ResourceSchemeHandler::registerScheme(), true);

constexpr std::uint32_t kSize = 1024 * 1024;
constexpr std::uint32_t kFirst = 300 * 1024;
const std::string kPageOrigin = "http://127.0.0.1:9";
const std::string kBase = "http://127.0.0.1:9/res/v1/";

// FNV-1a over the bytes, as the page computes it.
std::uint32_t Fnv(const std::string& bytes) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : bytes) hash = (hash ^ c) * 16777619u;
    return hash;
}

class BridgeStreamGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g_bSchemeRegistered);
        ASSERT_TRUE(server.listening());
        profile.setHttpCacheType(QWebEngineProfile::NoCache);
        handler.install(&profile);
        handler.setConfiguredPages({kPageOrigin + "/game.html"});
        page.setHtml(QStringLiteral(R"(<!doctype html><title>ready</title><script>
// Asks for `url`; the title tells: "progress" at the first bytes (and the
// request is given up there when `abandon`), then "done <length> <fnv>",
// "failed" or "aborted".
function load(url, abandon) {
  const xhr = new XMLHttpRequest();
  let told = false;
  xhr.open('GET', url);
  xhr.responseType = 'arraybuffer';
  xhr.onprogress = (e) => {
    if (told || e.loaded === 0 || e.loaded === e.total) return;
    told = true;
    document.title = 'progress';
    if (abandon) xhr.abort();
  };
  xhr.onload = () => {
    const bytes = new Uint8Array(xhr.response);
    let hash = 2166136261;
    for (const b of bytes) hash = Math.imul(hash ^ b, 16777619) >>> 0;
    document.title = 'done ' + bytes.length + ' ' + hash;
  };
  xhr.onerror = () => { document.title = 'failed'; };
  xhr.onabort = () => { document.title = 'aborted'; };
  xhr.send();
}
</script>)"),
                     QUrl(QString::fromStdString(kPageOrigin + "/game.html")));
        ASSERT_TRUE(guitest::waitFor([&] { return page.title() == "ready"; }, 30s));
    }

    void TearDown() override { profile.removeUrlSchemeHandler(&handler); }

    void load(const std::string& name, bool abandon = false) {
        page.runJavaScript(QStringLiteral("document.title = ''; load('%1', %2);")
                               .arg(QString::fromStdString(MakeBridgeUrl(kBase, name)),
                                    abandon ? QStringLiteral("true") : QStringLiteral("false")));
    }
    bool titleBecomes(const QString& title) {
        return guitest::waitFor([&] { return page.title() == title; }, 60s);
    }
    static QString Done() {
        const std::string content = testsupport::CutOffServer::Content(kSize);
        return QStringLiteral("done %1 %2").arg(content.size()).arg(Fnv(content));
    }

    testsupport::CutOffServer server{CacheClient::kDefaultPort, kSize, kFirst};
    QWebEngineProfile profile;  // in memory
    ResourceSchemeHandler handler;
    QWebEnginePage page{&profile};
};

TEST_F(BridgeStreamGuiTest, ThePageGetsTheFirstBytesBeforeTheRestAndThenAllOfThem) {
    load("big.bin");
    ASSERT_TRUE(titleBecomes("progress")) << page.title().toStdString();
    server.finish();
    EXPECT_TRUE(titleBecomes(Done())) << page.title().toStdString();
}

// The page's request job, and with it the device the engine reads, goes
// while the worker still writes the rest of the reply.
TEST_F(BridgeStreamGuiTest, APageThatGivesUpMidReplyLeavesTheRestHarmless) {
    const int nServedBefore = handler.servedCount();
    load("big.bin", true);
    ASSERT_TRUE(titleBecomes("aborted")) << page.title().toStdString();
    server.finish();
    ASSERT_TRUE(guitest::waitFor([&] { return handler.servedCount() > nServedBefore; }, 60s));
    // The page goes on: the next large resource arrives whole.
    load("other.bin");
    EXPECT_TRUE(titleBecomes(Done())) << page.title().toStdString();
}

TEST_F(BridgeStreamGuiTest, AReplyCutOffMidWayFailsThePagesRequest) {
    const int nFailedBefore = handler.failedCount();
    load("big.bin");
    ASSERT_TRUE(titleBecomes("progress")) << page.title().toStdString();
    server.cut();
    EXPECT_TRUE(titleBecomes("failed")) << page.title().toStdString();
    EXPECT_TRUE(guitest::waitFor([&] { return handler.failedCount() > nFailedBefore; }, 20s));
    EXPECT_EQ(server.requests(), 1) << "a broken-off streamed reply was asked for again";
}

}  // namespace
