// CHtmlCtrl against pages of a local HTTP server: client links in every way
// a page can follow one, window.external, new windows and the desktop.
#include <algorithm>

#include <gtest/gtest.h>

#include <QVariant>
#include <QWebEngineView>

#include "loader/ui/game_host.h"
#include "loader/ui/html_ctrl.h"
#include "loader/ui/html_page.h"
#include "loader/ui/resource_scheme_handler.h"
#include "tests/gui/desktop_browser.h"
#include "tests/gui/gui_test.h"
#include "tests/support/http_origin.h"
#include "tests/support/temp_dir.h"

namespace {

// Bars, a query, an escaped bar and a second marker: all of it is handed on.
const char kGameUrl[] = "http://game.example/play.html?a=1|b&c=%7C&d=client://loadgame|x";

// Stands in for the window that acts on client links. It records each RunGame and LoadGamePage
// call with its game and page address, and which of the two was called, so a test can check
// exactly what CHtmlCtrl handed over. GameRunning and Bridge answer from the public fields a test
// sets.
class RecordingHost : public QWidget, public IGameHost {
public:
    struct Call {
        std::string game;
        std::string page;
        // False for a RunGame call, true for LoadGamePage.
        bool inGame;
    };
    void RunGame(const QString& strGame, const QString& strPage) override {
        calls.push_back({strGame.toStdString(), strPage.toStdString(), false});
    }
    void LoadGamePage(const QString& strGame, const QString& strPage) override {
        calls.push_back({strGame.toStdString(), strPage.toStdString(), true});
    }
    // IgnoredClientLinks sets gameRunning to make the page's running query report an open game
    // window.
    bool GameRunning() const override { return gameRunning; }
    IResourceBridge* Bridge() const override { return bridge; }
    std::vector<Call> calls;
    bool gameRunning = false;
    // Null until SetUp points it at the fixture's ResourceSchemeHandler.
    IResourceBridge* bridge = nullptr;
};

// Builds the page every test starts on. It has a client link to kGameUrl as a 200 x 40 block at
// the top left (body margin 0), so a real click at (20, 20) hits it. It also has an http link
// whose query merely contains the marker, three target=_blank anchors (same origin, a file URL, a
// client link), a frame with its own client link, and a global LINK that scripts navigate to.
std::string linksPage() {
    std::string strGame = kGameUrl;
    std::string strLink = "client://loadgame|" + strGame;
    return "<!doctype html><html><body style='margin:0'>"
           "<a id='anchor' href='" +
           strLink +
           "' style='display:block;width:200px;height:40px'>play</a>"
           "<a id='embedded' href='http://portal.example/?go=" +
           strLink +
           "'>embedded</a>"
           "<a id='blank' target='_blank' href='/news.html'>news</a>"
           "<a id='blankfile' target='_blank' href='file:///etc/hostname'>file</a>"
           "<a id='blankclient' target='_blank' href='" +
           strLink +
           "'>new window game</a>"
           "<iframe id='frame' src='/frame.html'></iframe>"
           "<script>var LINK = '" +
           strLink +
           "';</script>"
           "</body></html>";
}

class HtmlCtrlGuiTest : public ::testing::Test {
protected:
    // The pages are written before anything loads them. SetHost comes before the first load, so
    // every client link of the links page already has a host to go to.
    void SetUp() override {
        m_site.writeFile("links.html", linksPage());
        m_site.writeFile("frame.html", "<!doctype html><a id='inner' href='client://loadgame|" +
                                           std::string(kGameUrl) + "'>inner</a>");
        m_site.writeFile("news.html", "<!doctype html>news");
        // With the resource bridge in place: the links page may follow
        // client links, a page of another origin may not.
        m_bridge.setConfiguredPages({m_origin.baseUrl() + "/"});
        // The bridge is reached through the host's Bridge(); only pages under the origin's base
        // address are configured, so the links page and its frame belong to it.
        m_host.bridge = &m_bridge;
        m_host.resize(800, 600);
        // bExternalLinks false: ordinary navigations stay in this control; only the last test
        // builds one with true.
        m_ctrl = new CHtmlCtrl(false, &m_host);
        m_ctrl->SetHost(&m_host);
        m_ctrl->setGeometry(0, 0, 800, 600);
        m_host.show();
        load("/links.html");
    }

    // ASSERT_TRUE in this void helper returns only from the helper, so a failed load is reported
    // but the calling test goes on. The wait for window.__kvClientLinks makes sure links clicked
    // afterwards meet the injected script.
    void load(const std::string& strPath) {
        bool bDone = false;
        // The connection is removed before returning, because the lambda holds a reference to the
        // local bDone, which later loads would otherwise write to.
        auto connection =
            QObject::connect(m_ctrl, &QWebEngineView::loadFinished, [&](bool) { bDone = true; });
        m_ctrl->OpenUrl(QString::fromStdString(m_origin.baseUrl() + strPath));
        ASSERT_TRUE(guitest::waitFor([&] { return bDone; }));
        QObject::disconnect(connection);
        // The channel to the client connects right after the document.
        ASSERT_TRUE(guitest::waitFor([&] { return js("!!window.__kvClientLinks").toBool(); }));
        guitest::settle(std::chrono::milliseconds(200));
    }

    // Runs a script in the main frame and returns what its callback delivered; if waitFor gives up
    // first, the result is an invalid QVariant.
    QVariant js(const std::string& strScript) {
        QVariant result;
        bool bDone = false;
        m_ctrl->page()->runJavaScript(QString::fromStdString(strScript),
                                      [&](const QVariant& value) {
                                          result = value;
                                          bDone = true;
                                      });
        guitest::waitFor([&] { return bDone; });
        return result;
    }

    // The address each client link should report as its page, and the one the control must still
    // show after a link.
    std::string pageUrl() const { return m_origin.baseUrl() + "/links.html"; }

    testsupport::TempDir m_site;
    testsupport::HttpOrigin m_origin{m_site.path()};
    ResourceSchemeHandler m_bridge;
    RecordingHost m_host;
    CHtmlCtrl* m_ctrl = nullptr;
};

TEST_F(HtmlCtrlGuiTest, EveryWayOfFollowingAClientLinkHandsOverTheExactUrl) {
    // The 'embedded' way is an ordinary http link whose query only contains the marker, yet the
    // expectation is the same: exactly one RunGame carrying kGameUrl unchanged.
    const struct {
        const char* way;
        const char* script;
    } ways[] = {
        {"anchor click", "document.getElementById('anchor').click()"},
        {"link to a page with the marker", "document.getElementById('embedded').click()"},
        {"location.href", "location.href = LINK"},
        {"location assignment", "window.location = LINK"},
        {"location.assign", "location.assign(LINK)"},
        {"location.replace", "location.replace(LINK)"},
        {"window.open", "window.open(LINK)"},
        {"window.open in a new window", "document.getElementById('blankclient').click()"},
        {"anchor in a frame",
         "document.getElementById('frame').contentDocument.getElementById('inner').click()"},
    };
    // Calls are cleared for each way. The settle after the first call gives a second delivery of
    // the same link time to arrive before the size is checked to be 1.
    for (const auto& way : ways) {
        m_host.calls.clear();
        js(way.script);
        ASSERT_TRUE(
            guitest::waitFor([&] { return !m_host.calls.empty(); }, std::chrono::seconds(5)))
            << way.way;
        guitest::settle();
        ASSERT_EQ(m_host.calls.size(), 1u) << way.way;
        EXPECT_EQ(m_host.calls[0].game, kGameUrl) << way.way;
        // Also for the frame's anchor, whose own document is frame.html: the expected page is the
        // links page.
        EXPECT_EQ(m_host.calls[0].page, pageUrl()) << way.way;
        EXPECT_FALSE(m_host.calls[0].inGame);
        // The page stays where it was.
        EXPECT_EQ(m_ctrl->CurrentUrl().toStdString(), pageUrl()) << way.way;
    }

    // A real click of the mouse.
    m_host.calls.clear();
    // Inside the 200 x 40 'anchor' block, because the body has no margin and the control fills the
    // host from (0, 0).
    guitest::click(m_ctrl->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(guitest::waitFor([&] { return !m_host.calls.empty(); }));
    EXPECT_EQ(m_host.calls[0].game, kGameUrl);
    guitest::screenshot("html_ctrl_links_page");

    // In the game window the same link loads another game page.
    m_ctrl->SetInGame(true);
    // After SetInGame(true) the same anchor must reach LoadGamePage instead, which the inGame flag
    // of the call records.
    m_host.calls.clear();
    js("document.getElementById('anchor').click()");
    ASSERT_TRUE(guitest::waitFor([&] { return !m_host.calls.empty(); }));
    EXPECT_TRUE(m_host.calls[0].inGame);
    EXPECT_EQ(m_host.calls[0].game, kGameUrl);
}

TEST_F(HtmlCtrlGuiTest, IgnoredClientLinks) {
    // Not http(s), or the game window is open already: nothing reaches the host.
    guitest::LogWatch log("loader");
    // The first link is valid and is dropped only because a game window counts as open. The flag
    // is cleared only after that drop is logged, so it still holds when the page asks the running
    // query. The two later links are dropped for their scheme: 1 + 2 = 3 drops in all.
    m_host.gameRunning = true;
    js("document.getElementById('anchor').click()");
    ASSERT_TRUE(guitest::waitFor([&] { return log.count("dropped navigation") == 1; }));
    m_host.gameRunning = false;
    js("location.href = 'client://loadgame|file:///etc/passwd'");
    js("window.open('client://loadgame|javascript:alert(1)')");
    EXPECT_TRUE(guitest::waitFor([&] { return log.count("dropped navigation") == 3; }));
    EXPECT_EQ(log.count("the game window is already open"), 1);
    EXPECT_EQ(log.count("game URL is not http or https"), 2);
    EXPECT_TRUE(m_host.calls.empty());
    EXPECT_EQ(m_ctrl->CurrentUrl().toStdString(), pageUrl());
}

TEST_F(HtmlCtrlGuiTest, AppLinksStayInsideInAnyLetterCase) {
    // 'APP:refresh' has an upper-case scheme and must still arrive as the command "refresh".
    std::vector<QString> commands;
    QMetaObject::Connection connection =
        QObject::connect(m_ctrl->htmlPage(), &HtmlPage::appCommand,
                         [&](const QString& strCommand) { commands.push_back(strCommand); });
    // Any URL handed to the desktop while it exists is recorded; the empty list below shows that
    // none of these went there.
    guitest::RecordingBrowser desktop;
    js("location.href = 'APP:refresh'");
    ASSERT_TRUE(guitest::waitFor([&] { return !commands.empty(); }));
    EXPECT_EQ(commands[0].toStdString(), "refresh");
    // Unknown schemes and client links that are not game links go nowhere.
    // The browser stops the first two itself; the window of the last is
    // dropped by the page, after the first two were handled.
    guitest::LogWatch log("loader");
    js("location.href = 'foo:bar'");
    js("location.href = 'client://other|x'");
    js("window.open('foo:baz')");
    EXPECT_TRUE(guitest::waitFor([&] { return log.count("dropped navigation to foo:baz") == 1; }));
    EXPECT_TRUE(desktop.urls().empty());
    EXPECT_EQ(m_ctrl->CurrentUrl().toStdString(), pageUrl());
    QObject::disconnect(connection);
}

// The frame's window must have window.external as well; HtmlPage injects its script with
// runs-on-subframes set.
TEST_F(HtmlCtrlGuiTest, WindowExternalAnswersTrueEverywhere) {
    EXPECT_EQ(js("window.external.getGsName('s1') === true && "
                 "window.external.getNewMsg('m') === true")
                  .toBool(),
              true);
    EXPECT_EQ(js("var w = document.getElementById('frame').contentWindow;"
                 "w.external.getGsName('s1') === true && w.external.getNewMsg('') === true")
                  .toBool(),
              true);
}

// Four new-window requests: two same-origin http pages, a javascript: URL and a file URL. Only the
// two http ones may reach the desktop and emit openedOnDesktop.
TEST_F(HtmlCtrlGuiTest, NewWindowsGoToTheDesktopBrowser) {
    guitest::RecordingBrowser browser;
    guitest::LogWatch log("loader");
    std::vector<QString> opened;
    QMetaObject::Connection connection =
        QObject::connect(m_ctrl->htmlPage(), &HtmlPage::openedOnDesktop,
                         [&](const QString& strUrl) { opened.push_back(strUrl); });
    js("document.getElementById('blank').click()");
    // Relative addresses arrive resolved against the origin, as the expected list shows.
    js("window.open('/news.html?from=script')");
    js("window.open('javascript:alert(1)')");
    js("document.getElementById('blankfile').click()");
    const std::vector<std::string> expected = {m_origin.baseUrl() + "/news.html",
                                               m_origin.baseUrl() + "/news.html?from=script"};
    ASSERT_TRUE(guitest::waitFor([&] { return browser.urls().size() >= 2; }))
        << browser.urls().size();
    // The file link, the last, is dropped (the browser blocks it first):
    // every window asked for before it has been handled.
    EXPECT_TRUE(guitest::waitFor([&] { return log.count("not an http or https URL") == 1; }));
    // Each goes through its own xdg-open: in either order.
    std::vector<std::string> urls = browser.urls();
    std::sort(urls.begin(), urls.end());
    EXPECT_EQ(urls, expected);
    // Two emissions: only the two http URLs took the desktop branch of HtmlPage::handleNavigation.
    EXPECT_EQ(opened.size(), 2u);
    // No window of ours opened, and the page stayed.
    EXPECT_EQ(m_ctrl->CurrentUrl().toStdString(), pageUrl());
    QObject::disconnect(connection);
}

// With bExternalLinks true, even the control's own OpenUrl goes to the desktop. A request count of
// 0 for news.html shows the control itself never fetched it, and the file URL is dropped with a
// log line.
TEST_F(HtmlCtrlGuiTest, ExternalLinksControlSendsEverythingToTheDesktop) {
    guitest::RecordingBrowser browser;
    CHtmlCtrl external(true, &m_host);
    external.SetHost(&m_host);
    external.OpenUrl(QString::fromStdString(m_origin.baseUrl() + "/news.html"));
    ASSERT_TRUE(guitest::waitFor([&] { return browser.urls().size() == 1; }));
    EXPECT_EQ(browser.urls()[0], m_origin.baseUrl() + "/news.html");
    guitest::LogWatch log("loader");
    external.OpenUrl("file:///etc/hostname");
    EXPECT_TRUE(guitest::waitFor([&] { return log.count("not an http or https URL") == 1; }));
    EXPECT_EQ(browser.urls().size(), 1u);
    EXPECT_EQ(m_origin.requestCount("/news.html"), 0);
}

}  // namespace
