// The warm start on a test desktop, against the real vornhelper and a test
// origin: while the launcher shows, a manifest of 200 resources fills the
// cache (the origin serves each once) with its progress on the launcher; a
// game page opened mid-fill gets its resource before the fill ends; the
// next start fetches nothing and shows nothing.
#include <gtest/gtest.h>

#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "loader/browser/bridge_request.h"
#include "loader/startup/url_config.h"
#include "loader/startup/warm_start.h"
#include "loader/ui/browser_profile.h"
#include "loader/ui/fill_progress_line.h"
#include "loader/ui/html_ctrl.h"
#include "loader/ui/loader_standard_dlg.h"
#include "loader/ui/loader_translucent_dlg.h"
#include "loader/ui/main_game_dlg.h"
#include "loader/ui/resource_scheme_handler.h"
#include "platform/env.h"
#include "tests/gui/gui_test.h"
#include "tests/support/http_origin.h"
#include "tests/support/install_dir.h"
#include "tests/support/process.h"
#include "tests/support/resource_client.h"
#include "tests/support/temp_dir.h"
#include "transfer/sha256.h"

namespace {

using namespace std::chrono_literals;

const bool g_bSchemeRegistered = (ResourceSchemeHandler::registerScheme(), true);

constexpr int kResources = 200;
// The first ones are held by the origin until the game has its answer: the
// fill is still running when the game asks, however slow the machine.
constexpr int kHeldResources = 3;

std::string Name(int i) {
    return "r/" + std::to_string(i) + ".js";
}

class WarmStartGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g_bSchemeRegistered);
        // The record of the fill is kept in the installation directory,
        // loader's working directory.
        ASSERT_TRUE(platform::Env::get().setCurrentDirectory(install.path()).ok());
        loader = testsupport::ChildProcess::startStandIn(install.path(), "loader");
        server = testsupport::ChildProcess::start(install.file("vornhelper"), {}, install.path());
        testsupport::TcpClient probe;
        ASSERT_TRUE(probe.connect(8492, 20s)) << "vornhelper does not listen";
        probe.close();

        listed.baseUrl = origin.baseUrl() + "/res/w1/";
        for (int i = 0; i < kResources; ++i) {
            const std::string bytes = "window.r" + std::to_string(i) + " = '" +
                                      std::string(20000, char('a' + i % 26)) + "';";
            site.writeFile("res/w1/" + Name(i), bytes);
            listed.entries.push_back({Name(i), bytes.size(), transfer::Sha256Hex(bytes)});
            if (i < kHeldResources) origin.setBehaviour("/res/w1/" + Name(i), Behaviour::Held);
        }
        site.writeFile("launcher.html", "<!doctype html><body style='background:#203040'></body>");

        UrlConfig::get().setMiniUrl(origin.baseUrl() + "/launcher.html");
        UrlConfig::get().setGameUrl(origin.baseUrl() + "/game.html");
        handler.install(browserProfile());
        handler.setConfiguredPages({origin.baseUrl() + "/game.html"});
        launcher = std::make_unique<CLoaderTranslucentDlg>(&handler);
        line = new FillProgressLine(launcher.get(), &handler, warm);
        launcher->show();
        ASSERT_TRUE(guitest::waitFor([&] { return launcher->isVisible(); }));
    }

    void TearDown() override {
        warm.stop();
        launcher.reset();
        browserProfile()->removeUrlSchemeHandler(&handler);
        UrlConfig::get().reset();
        server.kill();
    }

    using Behaviour = testsupport::Behaviour;

    testsupport::InstallDir install{"vornhelper"};
    testsupport::TempDir site;
    testsupport::HttpOrigin origin{site.path()};
    testsupport::ChildProcess loader;
    testsupport::ChildProcess server;
    manifest::Manifest listed;
    loader::WarmStart warm;
    ResourceSchemeHandler handler;
    std::unique_ptr<CLoaderTranslucentDlg> launcher;
    FillProgressLine* line = nullptr;
};

TEST_F(WarmStartGuiTest, TheLauncherFillsTheCacheAndTheGameIsServedMidFill) {
    warm.startWith(listed, 8492);
    // The progress is on screen while the fill runs.
    ASSERT_TRUE(
        guitest::waitFor([&] { return line->isVisible() && warm.progress().total > 0; }, 20s));
    EXPECT_EQ(warm.progress().total, std::size_t(kResources));
    EXPECT_EQ(line->text().left(3).toStdString(), "资源 ");
    guitest::settle(300ms);
    guitest::screenshot("warm_start_progress");

    // The game, started meanwhile, asks for a resource the fill has not
    // reached yet and gets it before the fill ends.
    handler.setManifest(std::make_shared<const manifest::Manifest>(listed));
    CMainGameDlg game(&handler);
    game.show();
    ASSERT_TRUE(guitest::waitFor([&] { return game.isVisible(); }));
    const std::string wanted = Name(kResources - 1);
    const QString html = QStringLiteral(
                             "<!doctype html><script>fetch('%1').then((r) => r.text())"
                             ".then((t) => { document.title = 'got ' + t.length; })"
                             ".catch(() => { document.title = 'failed'; });</script>")
                             .arg(QString::fromStdString(MakeBridgeUrl(listed.baseUrl, wanted)));
    game.browser()->page()->setHtml(html,
                                    QUrl(QString::fromStdString(origin.baseUrl() + "/game.html")));
    bool bEndedBefore = true;
    ASSERT_TRUE(guitest::waitFor(
        [&] {
            if (!game.browser()->page()->title().startsWith("got")) return false;
            bEndedBefore = warm.progress().ended;
            return true;
        },
        60s))
        << game.browser()->page()->title().toStdString();
    EXPECT_FALSE(bEndedBefore) << "the game's request waited for the whole fill";
    game.hide();
    for (int i = 0; i < kHeldResources; ++i) origin.release("/res/w1/" + Name(i));

    // The fill ends with every resource fetched once.
    ASSERT_TRUE(guitest::waitFor([&] { return warm.progress().ended; }, 120s));
    EXPECT_EQ(warm.progress().text, "资源 200/200 已就绪");
    EXPECT_TRUE(guitest::waitFor([&] { return line->text() == "资源 200/200 已就绪"; }));
    guitest::screenshot("warm_start_end");
    // None is fetched twice; a held one is asked again when its first ask
    // timed out on a very slow machine.
    for (int i = kHeldResources; i < kResources; ++i)
        EXPECT_EQ(origin.requestCount("/res/w1/" + Name(i)), 1) << Name(i);
    for (int i = 0; i < kResources; ++i) {
        EXPECT_TRUE(install.exists("res/" + Name(i))) << Name(i);
    }
    warm.stop();

    // The next start has nothing to fetch and shows nothing.
    const int nRequests = origin.totalRequests();
    loader::WarmStart again;
    auto* pAgainLine = new FillProgressLine(launcher.get(), &handler, again);
    again.startWith(listed, 8492);
    ASSERT_TRUE(guitest::waitFor([&] { return again.progress().ended; }, 20s));
    guitest::settle(500ms);
    EXPECT_EQ(again.progress().total, 0u);
    EXPECT_FALSE(pAgainLine->isVisible());
    EXPECT_EQ(origin.totalRequests(), nRequests);
    again.stop();
}

}  // namespace
