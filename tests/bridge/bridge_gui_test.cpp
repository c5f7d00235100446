// The resource bridge end to end: a page in the game window loads an image,
// a script, a stylesheet (with a relative url()), data through fetch() and
// XMLHttpRequest through the real vornhelper from a test origin; a second
// load asks the origin for nothing; a failure reply fails the request; a
// page of another origin is refused.
#include <gtest/gtest.h>

#include <algorithm>

#include <QBuffer>
#include <QImage>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "loader/browser/bridge_request.h"
#include "loader/ui/browser_profile.h"
#include "loader/ui/html_ctrl.h"
#include "loader/ui/main_game_dlg.h"
#include "loader/ui/resource_scheme_handler.h"
#include "tests/gui/gui_test.h"
#include "tests/support/http_origin.h"
#include "tests/support/install_dir.h"
#include "tests/support/process.h"
#include "tests/support/resource_client.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// The scheme must be known before the application object exists.
const bool g_bSchemeRegistered = (ResourceSchemeHandler::registerScheme(), true);

std::string Png(int nWidth, int nHeight, QRgb colour) {
    QImage image(nWidth, nHeight, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

class BridgeGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(g_bSchemeRegistered);
        loader = testsupport::ChildProcess::startStandIn(install.path(), "loader");
        server = testsupport::ChildProcess::start(install.file("vornhelper"), {}, install.path());
        testsupport::TcpClient probe;
        ASSERT_TRUE(probe.connect(8492, 20s)) << "vornhelper does not listen";
        probe.close();

        publish("ui/pic.png", Png(7, 5, 0xff00ff00));
        publish("ui/app.js", "window.scriptRan = 42;");
        publish("ui/style.css", "#probe { width: 123px; background: url(img/bg.png); }");
        publish("ui/img/bg.png", Png(2, 2, 0xff0000ff));
        publish("ui/level.json", "{\"coins\": 9}");
        publish("ui/data.txt", "plain words");

        handler.install(browserProfile());
        handler.setConfiguredPages({origin.baseUrl() + "/launcher.html"});
        dlg.show();
        ASSERT_TRUE(guitest::waitFor([&] { return dlg.isVisible(); }));
    }

    void TearDown() override {
        browserProfile()->removeUrlSchemeHandler(&handler);
        server.kill();
    }

    void publish(const std::string& name, const std::string& content) {
        originRoot.writeFile("res/v3/" + name, content);
    }
    std::string base() const { return origin.baseUrl() + "/res/v3/"; }
    QString url(const std::string& name) const {
        return QString::fromStdString(MakeBridgeUrl(base(), name));
    }
    int originRequests(const std::string& name) const {
        return origin.requestCount("/res/v3/" + name);
    }

    // Shows a page of `pageOrigin` that loads everything and writes what it
    // got into document.title as "img,script,css,cssImage,fetch,xhr,missing".
    std::string loadPage(const std::string& pageOrigin) {
        const QString html =
            QStringLiteral(R"(<!doctype html><html><head>
<link rel="stylesheet" href="%3">
</head><body><div id="probe"></div><script>
const results = {};
function report(key, value) {
  results[key] = value;
  const keys = ['img', 'script', 'css', 'cssImage', 'fetch', 'xhr', 'missing'];
  if (keys.every((k) => k in results)) document.title = keys.map((k) => results[k]).join(',');
}
const img = new Image();
img.onload = () => report('img', img.naturalWidth + 'x' + img.naturalHeight);
img.onerror = () => report('img', 'failed');
img.src = '%1';
const script = document.createElement('script');
script.onload = () => report('script', String(window.scriptRan));
script.onerror = () => report('script', 'failed');
script.src = '%2';
document.head.appendChild(script);
window.addEventListener('load', () => {
  const sheet = document.styleSheets[0];
  let ok = false;
  try { ok = sheet && sheet.cssRules.length > 0; } catch (e) { ok = document.getElementById('probe').offsetWidth === 123; }
  report('css', ok || document.getElementById('probe').offsetWidth === 123 ? 'ok' : 'failed');
  const bg = new Image();
  bg.onload = () => report('cssImage', 'ok');
  bg.onerror = () => report('cssImage', 'failed');
  bg.src = new URL('img/bg.png', '%3').href;
});
fetch('%4').then((r) => r.json()).then((j) => report('fetch', String(j.coins)))
  .catch(() => report('fetch', 'failed'));
const xhr = new XMLHttpRequest();
xhr.open('GET', '%5');
xhr.onload = () => report('xhr', xhr.responseText);
xhr.onerror = () => report('xhr', 'failed');
xhr.send();
const missing = new Image();
missing.onload = () => report('missing', 'loaded');
missing.onerror = () => report('missing', 'failed');
missing.src = '%6';
</script></body></html>)")
                .arg(url("ui/pic.png"), url("ui/app.js"), url("ui/style.css"), url("ui/level.json"),
                     url("ui/data.txt"), url("ui/missing.png"));
        // A blank page first, so that no title of the page before is read.
        dlg.browser()->page()->setHtml(QStringLiteral("<title>blank</title>"));
        guitest::waitFor([&] { return dlg.browser()->page()->title() == "blank"; }, 20s);
        dlg.browser()->page()->setHtml(html,
                                       QUrl(QString::fromStdString(pageOrigin + "/game.html")));
        std::string title;
        guitest::waitFor(
            [&] {
                title = dlg.browser()->page()->title().toStdString();
                return std::count(title.begin(), title.end(), ',') == 6;
            },
            60s);
        return title;
    }

    testsupport::InstallDir install{"vornhelper"};
    testsupport::TempDir originRoot;
    testsupport::HttpOrigin origin{originRoot.path()};
    testsupport::ChildProcess loader;
    testsupport::ChildProcess server;
    ResourceSchemeHandler handler;
    CMainGameDlg dlg{&handler};
};

TEST_F(BridgeGuiTest, APageLoadsItsResourcesThroughTheCache) {
    EXPECT_EQ(loadPage(origin.baseUrl()), "7x5,42,ok,ok,9,plain words,failed");
    for (const char* name : {"ui/pic.png", "ui/app.js", "ui/style.css", "ui/img/bg.png",
                             "ui/level.json", "ui/data.txt"}) {
        EXPECT_EQ(originRequests(name), 1) << name;
        EXPECT_TRUE(install.exists(std::string("res/") + name)) << name;
    }
    // The second load is served from the cache: no origin request for any
    // of them (only the missing one is asked for again).
    EXPECT_EQ(loadPage(origin.baseUrl()), "7x5,42,ok,ok,9,plain words,failed");
    for (const char* name : {"ui/pic.png", "ui/app.js", "ui/style.css", "ui/img/bg.png",
                             "ui/level.json", "ui/data.txt"}) {
        EXPECT_EQ(originRequests(name), 1) << name;
    }
}

TEST_F(BridgeGuiTest, APageOfAnotherOriginIsRefused) {
    const int nFailedBefore = handler.failedCount();
    EXPECT_EQ(loadPage("http://127.0.0.2:9"), "failed,failed,failed,failed,failed,failed,failed");
    EXPECT_EQ(origin.totalRequests(), 0) << "nothing reached the cache server";
    EXPECT_GE(handler.failedCount() - nFailedBefore, 6);
    // The game page of a client link from the launcher page may use it.
    ASSERT_TRUE(handler.allowance().grant(origin.baseUrl() + "/launcher.html",
                                          "http://127.0.0.2:9/game.html"));
    EXPECT_EQ(loadPage("http://127.0.0.2:9"), "7x5,42,ok,ok,9,plain words,failed");
}

}  // namespace
