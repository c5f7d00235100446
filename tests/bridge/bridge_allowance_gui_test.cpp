// Who gets the resource bridge through a client link, with the real
// launcher and game window: a page of an origin nobody configured, reached by
// a link or by an advertisement frame that sends the top window elsewhere
// after a click, cannot hand the bridge to itself; the grant of a client link
// ends with its game window.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "loader/browser/bridge_request.h"
#include "loader/ui/html_ctrl.h"
#include "loader/ui/loader_standard_dlg.h"
#include "loader/ui/loader_translucent_dlg.h"
#include "loader/ui/resource_scheme_handler.h"
#include "loader/startup/url_config.h"
#include "tests/gui/gui_test.h"
#include "tests/support/http_origin.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// The scheme must be known before the application object exists.
const bool g_bSchemeRegistered = (ResourceSchemeHandler::registerScheme(), true);

// The game window once it shows. It runs in an event loop of its own but
// is not modal (the tray icon's menu must open while it shows).
QWidget* shownGameWindow() {
    for (QWidget* pWidget : QApplication::topLevelWidgets())
        if (pWidget->objectName() == QLatin1String("mainGameDlg") && pWidget->isVisible())
            return pWidget;
    return nullptr;
}

// Runs `action` on the game window once it shows (from inside its own
// event loop); gives up after a few seconds.
void onGameWindow(std::function<void(QWidget*)> action) {
    auto* pTimer = new QTimer;
    auto nTicks = std::make_shared<int>(0);
    QObject::connect(pTimer, &QTimer::timeout, [pTimer, nTicks, action] {
        QWidget* pModal = shownGameWindow();
        if (pModal) {
            pTimer->stop();
            pTimer->deleteLater();
            action(pModal);
        } else if (++*nTicks > 1000) {
            pTimer->stop();
            pTimer->deleteLater();
        }
    });
    pTimer->start(20);
}

// A site: a directory served by a test origin of its own (its own port,
// so its own origin).
struct Site {
    testsupport::TempDir root;
    testsupport::HttpOrigin origin{root.path()};
    std::string url(const std::string& path) const { return origin.baseUrl() + path; }
};

class BridgeAllowanceGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g_bSchemeRegistered);
        // The configured pages (launcher and game page) on one site; the
        // game page of the servers' client links on another; pages nobody
        // configured on a third, among them an advertisement shown in a
        // frame of the launcher page that takes the top window to its
        // landing page when clicked.
        m_launcherSite.root.writeFile(
            "launcher.html",
            "<!doctype html><body style='margin:0'>"
            "<iframe id='ad' src='" +
                m_otherSite.url("/ad.html") +
                "' style='display:block;border:0;width:300px;height:200px'></iframe>"
                "<a id='play' href='client://loadgame|" +
                gamePage() + "'>play</a> <a id='other' href='" + otherPage() +
                "'>other</a> <a id='former' href='" + m_gameSite.url("/news.html") +
                "'>news of the server</a></body>");
        m_launcherSite.root.writeFile("game.html", "<!doctype html>configured game page");
        m_gameSite.root.writeFile(
            "game.html", "<!doctype html><a id='other' href='" + otherPage() + "'>other</a>");
        m_gameSite.root.writeFile("news.html", "<!doctype html>news");
        m_otherSite.root.writeFile(
            "ad.html",
            "<!doctype html><body style='margin:0;background:#c33;height:200px' "
            "onclick=\"top.location = '" +
                otherPage() + "'\">advertisement</body>");
        m_otherSite.root.writeFile("page.html", "<!doctype html>landing page");

        UrlConfig& urls = UrlConfig::get();
        urls.setMiniUrl(m_launcherSite.url("/launcher.html"));
        urls.setGameUrl(m_launcherSite.url("/game.html"));
        m_bridge.setConfiguredPagesSource([] {
            return std::vector<std::string>{UrlConfig::get().miniUrl(), UrlConfig::get().gameUrl()};
        });
        m_launcher = std::make_unique<CLoaderTranslucentDlg>(&m_bridge);
        // Served on the profile the windows' pages use.
        m_pProfile = launcherBrowser()->page()->profile();
        m_bridge.install(m_pProfile);
        m_launcher->show();
        ASSERT_TRUE(guitest::waitFor([&] {
            return m_launcher->standard()->isVisible() &&
                   m_launcherSite.origin.requestCount("/launcher.html") == 1;
        }));
        ASSERT_TRUE(waitForPage(launcherBrowser(), m_launcherSite.url("/launcher.html")));
    }

    void TearDown() override {
        m_launcher.reset();
        if (m_pProfile) m_pProfile->removeUrlSchemeHandler(&m_bridge);
        UrlConfig::get().reset();
    }

    std::string gamePage() const { return m_gameSite.url("/game.html"); }
    std::string otherPage() const { return m_otherSite.url("/page.html"); }
    CHtmlCtrl* launcherBrowser() const { return m_launcher->standard()->browser(); }

    // Runs a script in the top document of `pBrowser` (the page's own world).
    static void run(CHtmlCtrl* pBrowser, const std::string& strScript) {
        pBrowser->page()->runJavaScript(QString::fromStdString(strScript));
    }

    // Waits until `pBrowser` shows `strUrl` and the page's script channel
    // is up (client links travel over it).
    static bool waitForPage(CHtmlCtrl* pBrowser, const std::string& strUrl) {
        if (!guitest::waitFor([&] { return pBrowser->CurrentUrl().toStdString() == strUrl; }, 30s))
            return false;
        auto bReady = std::make_shared<bool>(false);
        return guitest::waitFor(
            [&] {
                pBrowser->page()->runJavaScript(
                    QStringLiteral(
                        "document.readyState === 'complete' && !!window.__kvClientLinks"),
                    [bReady](const QVariant& value) { *bReady = value.toBool(); });
                guitest::settle(50ms);
                return *bReady;
            },
            30s);
    }

    // The page of `pBrowser` asks the bridge for a picture: "refused" when
    // the handler turned it away for the page's origin, "asked" when it went
    // on to the cache server (none runs here: it then fails).
    std::string bridgeAnswer(CHtmlCtrl* pBrowser) {
        std::string strAnswer;
        auto refused = QObject::connect(&m_bridge, &ResourceSchemeHandler::requestRefused,
                                        [&](const QString&) { strAnswer = "refused"; });
        auto finished = QObject::connect(&m_bridge, &ResourceSchemeHandler::requestFinished,
                                         [&](const QString& strName, bool) {
                                             if (!strName.isEmpty()) strAnswer = "asked";
                                         });
        const std::string strUrl =
            MakeBridgeUrl(m_gameSite.url("/res/v1/"), "ui/" + std::to_string(++m_nAsked) + ".png");
        run(pBrowser, "new Image().src = '" + strUrl + "'");
        guitest::waitFor([&] { return !strAnswer.empty(); }, 30s);
        QObject::disconnect(refused);
        QObject::disconnect(finished);
        return strAnswer;
    }

    // Waits for `pBrowser` to ignore a client link; its sender.
    static bool waitForRefusal(CHtmlCtrl* pBrowser, const std::function<void()>& follow) {
        bool bRefused = false;
        auto connection =
            QObject::connect(pBrowser, &CHtmlCtrl::clientLinkRefused,
                             [&](const QString&, const QString&) { bRefused = true; });
        follow();
        const bool bSeen = guitest::waitFor([&] { return bRefused; }, 30s);
        QObject::disconnect(connection);
        return bSeen;
    }

    Site m_launcherSite;
    Site m_gameSite;
    Site m_otherSite;
    ResourceSchemeHandler m_bridge;
    std::unique_ptr<CLoaderTranslucentDlg> m_launcher;
    QWebEngineProfile* m_pProfile = nullptr;
    int m_nAsked = 0;
};

TEST_F(BridgeAllowanceGuiTest, APageNobodyConfiguredCannotGrantItselfTheBridge) {
    EXPECT_EQ(bridgeAnswer(launcherBrowser()), "asked") << "the launcher page may use it";
    const struct {
        const char* way;
        bool bAdvertisement;  // a click on the launcher page's advertisement frame
    } cases[] = {
        {"a link of the launcher page", false},
        {"a click on an advertisement that navigates the top window", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        CHtmlCtrl* pBrowser = launcherBrowser();
        pBrowser->OpenUrl(QString::fromStdString(m_launcherSite.url("/launcher.html")));
        ASSERT_TRUE(waitForPage(pBrowser, m_launcherSite.url("/launcher.html")));
        if (c.bAdvertisement) {
            const int nAdLoads = m_otherSite.origin.requestCount("/ad.html");
            run(pBrowser,
                "document.getElementById('ad').src = '" + m_otherSite.url("/ad.html?again") + "'");
            ASSERT_TRUE(guitest::waitFor(
                [&] { return m_otherSite.origin.requestCount("/ad.html") > nAdLoads; }, 30s));
            // Clicked until the top window goes (the frame may not be on
            // the screen yet at the first click; a click beside it does
            // nothing).
            for (int nClick = 0; nClick < 20; ++nClick) {
                guitest::click(pBrowser->mapToGlobal(QPoint(150, 100)));
                if (guitest::waitFor(
                        [&] { return pBrowser->CurrentUrl().toStdString() == otherPage(); }, 1s))
                    break;
            }
        } else {
            // Clicked until the page goes: the launcher page opened again
            // above may still be replacing the one already shown, and a
            // click on that one is lost with it.
            for (int nClick = 0; nClick < 20; ++nClick) {
                run(pBrowser, "document.getElementById('other').click()");
                if (guitest::waitFor(
                        [&] { return pBrowser->CurrentUrl().toStdString() == otherPage(); }, 1s))
                    break;
            }
        }
        // The advertiser's page, in the launcher's own window, follows a
        // client link to itself.
        ASSERT_TRUE(waitForPage(pBrowser, otherPage()));
        EXPECT_EQ(bridgeAnswer(pBrowser), "refused");
        EXPECT_TRUE(waitForRefusal(pBrowser, [&] {
            run(pBrowser, "location.href = 'client://loadgame|' + location.href");
        }));
        EXPECT_FALSE(m_launcher->GameRunning()) << "no game window for it";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(m_bridge.allowance().grantedPage(), "");
        // Where it was: the page still cannot use the bridge.
        EXPECT_EQ(bridgeAnswer(pBrowser), "refused");
    }
    guitest::screenshot("bridge_allowance_refused");
}

TEST_F(BridgeAllowanceGuiTest, TheGrantOfAClientLinkEndsWithItsGameWindow) {
    bool bPlayed = false;
    onGameWindow([&](QWidget* pGame) {
        auto* pGameBrowser = pGame->findChild<CHtmlCtrl*>();
        ASSERT_TRUE(pGameBrowser);
        ASSERT_TRUE(waitForPage(pGameBrowser, gamePage()));
        EXPECT_EQ(m_bridge.allowance().grantedPage(), gamePage());
        EXPECT_EQ(bridgeAnswer(pGameBrowser), "asked") << "the game page of the link may use it";
        // A page the game page links to cannot take the grant over.
        run(pGameBrowser, "document.getElementById('other').click()");
        ASSERT_TRUE(waitForPage(pGameBrowser, otherPage()));
        EXPECT_EQ(bridgeAnswer(pGameBrowser), "refused");
        EXPECT_TRUE(waitForRefusal(pGameBrowser, [&] {
            run(pGameBrowser, "location.href = 'client://loadgame|' + location.href");
        }));
        EXPECT_EQ(m_bridge.allowance().grantedPage(), gamePage());
        EXPECT_EQ(bridgeAnswer(pGameBrowser), "refused");
        bPlayed = true;
        qobject_cast<QDialog*>(pGame)->accept();  // as a confirmed close does
    });
    run(launcherBrowser(), "document.getElementById('play').click()");
    ASSERT_TRUE(guitest::waitFor([&] { return bPlayed; }, 120s));
    ASSERT_TRUE(guitest::waitFor([&] { return !m_launcher->GameRunning(); }));
    EXPECT_EQ(m_bridge.allowance().grantedPage(), "");
    // A page of the former game origin, reached from the launcher page.
    run(launcherBrowser(), "document.getElementById('former').click()");
    ASSERT_TRUE(waitForPage(launcherBrowser(), m_gameSite.url("/news.html")));
    EXPECT_EQ(bridgeAnswer(launcherBrowser()), "refused");
}

}  // namespace
