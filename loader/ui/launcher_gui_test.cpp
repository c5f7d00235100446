// The launcher on a test desktop (Xvfb, xcompmgr, trayer) with pages of a
// local HTTP server: keys, F9, the tray, the quit confirmation, the page
// buttons and a client link running the game window.
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTimer>

#include "loader/ui/bmp_button.h"
#include "loader/ui/clear_buffer_dlg.h"
#include "loader/ui/global_hot_key.h"
#include "loader/ui/html_ctrl.h"
#include "loader/ui/loader_standard_dlg.h"
#include "loader/ui/loader_translucent_dlg.h"
#include "loader/ui/main_game_dlg.h"
#include "loader/startup/url_config.h"
#include "tests/gui/desktop_browser.h"
#include "tests/gui/gui_test.h"
#include "tests/support/gui_session.h"
#include "tests/support/http_origin.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs `action` on the first window `find` finds visible (from inside its
// own event loop); gives up after a few seconds.
void onWindow(std::function<QWidget*()> find, std::function<void(QWidget*)> action) {
    // The timer has no parent: it deletes itself through deleteLater, either once the action runs
    // or after it gives up. It fires inside whatever event loop is running, such as a modal box's,
    // so callers arm it before the step that opens the window.
    auto* pTimer = new QTimer;
    // In a shared_ptr because the lambda is not mutable but must count across timeouts.
    auto nTicks = std::make_shared<int>(0);
    QObject::connect(pTimer, &QTimer::timeout, [pTimer, nTicks, find, action] {
        QWidget* pWindow = find();
        // find may return a window that exists but is not shown yet; it is tried again on the next
        // tick.
        if (pWindow && pWindow->isVisible()) {
            // Stopped before the action runs: the action may spin event loops (waitFor, clicks),
            // and a live timer would run it again.
            pTimer->stop();
            pTimer->deleteLater();
            action(pWindow);
        } else if (++*nTicks > 400) {
            pTimer->stop();
            pTimer->deleteLater();
        }
    });
    pTimer->start(20);
}

// The same for the first modal window that opens (a confirmation box).
void onModal(std::function<void(QWidget*)> action) {
    // activeModalWidget stays null until a modal window opens, so the action gets the first one.
    onWindow([] { return QApplication::activeModalWidget(); }, std::move(action));
}

// The visible game windows.
std::vector<CMainGameDlg*> gameWindows() {
    std::vector<CMainGameDlg*> windows;
    for (QWidget* pWidget : QApplication::topLevelWidgets())
        if (auto* pGame = qobject_cast<CMainGameDlg*>(pWidget); pGame && pGame->isVisible())
            windows.push_back(pGame);
    return windows;
}

// Counts visible top-level message boxes; used to show that a second quit request opens no second
// box.
int messageBoxes() {
    int nCount = 0;
    for (QWidget* pWidget : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(pWidget) && pWidget->isVisible()) ++nCount;
    return nCount;
}

class LauncherGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The field at the page's top left is autofocused; tests click (40, 12) to give the page
        // keyboard focus before keys such as F5. The play link's game address carries a bar.
        m_site.writeFile("launcher.html",
                         "<!doctype html><body style='background:#203040;color:#fff'>"
                         "<input id='field' autofocus><p>launcher page</p>"
                         "<a id='play' href='client://loadgame|" +
                             gamePage() +
                             "'>play</a>"
                             "</body>");
        m_site.writeFile("game.html", "<!doctype html><body>game</body>");
        UrlConfig& urls = UrlConfig::get();
        // The mini address starts with a UTF-8 byte-order mark, which the launcher must strip. The
        // charge and call addresses are file: and javascript:, so the page-button test can show
        // that only http pages reach the desktop.
        urls.setMiniUrl("\xEF\xBB\xBF" + m_origin.baseUrl() + "/launcher.html");
        urls.setGameUrl(m_origin.baseUrl() + "/game.html");
        urls.setForumUrl(m_origin.baseUrl() + "/forum.html");
        urls.setChargeUrl("file:///etc/passwd");
        urls.setCallUrl("javascript:alert(1)");

        m_launcher = std::make_unique<CLoaderTranslucentDlg>();
        bool bLoaded = false;
        // Connected before show() so the first page load cannot finish unseen.
        auto connection = QObject::connect(browser(), &QWebEngineView::loadFinished,
                                           [&](bool) { bLoaded = true; });
        m_launcher->show();
        bool bShown = guitest::waitFor([&] { return bLoaded && bothVisible(); });
        // Disconnected before the ASSERT, so a failure cannot leave the lambda holding a reference
        // to the dead local bLoaded.
        QObject::disconnect(connection);
        ASSERT_TRUE(bShown);
        guitest::settle(std::chrono::milliseconds(300));
    }
    void TearDown() override {
        // The launcher is destroyed before the shared UrlConfig is reset for the next test.
        m_launcher.reset();
        UrlConfig::get().reset();
    }

    // The bar in the query must survive as part of the game address.
    std::string gamePage() const { return m_origin.baseUrl() + "/game.html?a=1|b"; }
    CLoaderStandardDlg* companion() const { return m_launcher->standard(); }
    CHtmlCtrl* browser() const { return m_launcher->standard()->browser(); }
    bool bothVisible() const { return m_launcher->isVisible() && companion()->isVisible(); }
    bool bothHidden() const { return !m_launcher->isVisible() && !companion()->isVisible(); }
    // What a confirmed quit leaves: an Accepted result and a hidden launcher.
    bool ended() const {
        return m_launcher->result() == QDialog::Accepted && !m_launcher->isVisible();
    }
    QPoint centreOf(QWidget* pWidget) const {
        return pWidget->mapToGlobal(pWidget->rect().center());
    }

    testsupport::TempDir m_site;
    testsupport::HttpOrigin m_origin{m_site.path()};
    std::unique_ptr<CLoaderTranslucentDlg> m_launcher;
};

TEST_F(LauncherGuiTest, OnScreenWithTrayAndHotKey) {
    EXPECT_EQ(m_launcher->windowTitle().toStdString(), "Kestavar极速登录器");
    EXPECT_EQ(companion()->geometry(), m_launcher->geometry());
    // The page's address lost its byte-order mark.
    EXPECT_EQ(browser()->CurrentUrl().toStdString(), m_origin.baseUrl() + "/launcher.html");
    EXPECT_TRUE(m_launcher->hotKey()->registered());
    EXPECT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_TRUE(m_launcher->trayIcon()->isVisible());
    EXPECT_EQ(m_launcher->trayIcon()->toolTip().toStdString(), "启动《Kestavar》");
    QStringList entries;
    for (QAction* pAction : m_launcher->trayMenu()->actions()) entries << pAction->text();
    // Actions joined with '/'; the separator has empty text, hence the "//".
    EXPECT_EQ(entries.join('/').toStdString(), "刷新\tF5/隐藏/显示\tF9/清理缓存/打开HOSTS//退出");
    guitest::screenshot("launcher");
    // A companion button hovered, then pressed; released away from it, it
    // does nothing.
    CBmpButton* pForum = companion()->button(CLoaderStandardDlg::kForum);
    // Button states as the test reads them: 1 hovered, 2 pressed, 0 after a release away from the
    // button.
    guitest::mouseMove(centreOf(pForum));
    EXPECT_TRUE(guitest::waitFor([&] { return pForum->state() == 1; }));
    guitest::settle(std::chrono::milliseconds(150));
    guitest::screenshot("launcher_button_hover");
    guitest::mouseDown();
    EXPECT_TRUE(guitest::waitFor([&] { return pForum->state() == 2; }));
    guitest::settle(std::chrono::milliseconds(150));
    guitest::screenshot("launcher_button_pressed");
    // A point on the launcher picture away from the forum button, so the release must not count as
    // a click.
    guitest::mouseMove(m_launcher->mapToGlobal(QPoint(300, 500)));
    guitest::mouseUp();
    EXPECT_TRUE(guitest::waitFor([&] { return pForum->state() == 0; }));
}

TEST_F(LauncherGuiTest, EnterEscapeAltF4AndCloseEndNothing) {
    // Focuses the page's autofocus field, so the keys go to the page first.
    guitest::click(browser()->mapToGlobal(QPoint(40, 12)));  // into the page's field
    for (const char* keys : {"Return", "Escape", "alt+F4"}) {
        guitest::key(keys);
        EXPECT_TRUE(bothVisible()) << keys;
    }
    // Alt+F4 on the picture itself, and a close request of the window manager.
    guitest::click(m_launcher->mapToGlobal(QPoint(300, 500)));
    guitest::key("alt+F4");
    // Both windows' close() stand in for a close request of the window manager; neither may hide
    // nor end the launcher.
    m_launcher->close();
    companion()->close();
    guitest::settle();
    EXPECT_TRUE(bothVisible());
    EXPECT_NE(m_launcher->result(), QDialog::Accepted);
}

TEST_F(LauncherGuiTest, F5AndTheTrayRefreshThePage) {
    guitest::click(browser()->mapToGlobal(QPoint(40, 12)));
    guitest::key("F5");
    // SetUp's load was request 1, so F5 makes 2 and the tray's first entry (refresh) makes 3.
    EXPECT_TRUE(guitest::waitFor([&] { return m_origin.requestCount("/launcher.html") == 2; }));
    emit m_launcher->trayMenu()->actions().first()->triggered();
    EXPECT_TRUE(guitest::waitFor([&] { return m_origin.requestCount("/launcher.html") == 3; }));
}

// A page that cannot be loaded leaves a notice naming its address, and F5
// or the tray's refresh load that address again.
TEST_F(LauncherGuiTest, AFailedPageShowsANoticeAndF5OrTheTrayRetries) {
    const std::string strPage = m_origin.baseUrl() + "/launcher.html";
    auto bodyText = [&] {
        // Shared with the callback, which may come late.
        auto text = std::make_shared<std::pair<bool, QString>>();
        browser()->page()->toPlainText([text](const QString& strPlain) {
            text->second = strPlain;
            text->first = true;
        });
        guitest::waitFor([&] { return text->first; });
        return text->second.toStdString();
    };
    auto showsNotice = [&] { return browser()->page()->title() == QStringLiteral("页面加载失败"); };
    // The page counts as back only when the notice title is gone, ShowsLoadFailure is false and
    // the body holds the page's own text.
    auto showsPage = [&] {
        return browser()->page()->title() != QStringLiteral("页面加载失败") &&
               !browser()->ShowsLoadFailure() &&
               bodyText().find("launcher page") != std::string::npos;
    };
    const struct {
        testsupport::Behaviour behaviour;
        const char* reason;
        bool bByTray;
    } cases[] = {
        {testsupport::Behaviour::NotFound, "页面不存在（HTTP 404）", false},
        {testsupport::Behaviour::ServerError, "服务器出错（HTTP 500）", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // The retry below expects the real page, so the failure is set for a single request.
        m_origin.setBehaviour("/launcher.html", c.behaviour, 1);
        // Refresh reloads the current address, which now fails.
        browser()->Refresh();
        ASSERT_TRUE(guitest::waitFor(showsNotice));
        ASSERT_TRUE(guitest::waitFor([&] {
            return bodyText().find(c.reason) != std::string::npos;
        })) << bodyText();
        EXPECT_NE(bodyText().find(strPage), std::string::npos);
        EXPECT_NE(bodyText().find("按 F5 重试"), std::string::npos);
        // While the notice shows, CurrentUrl reports the address that failed, not the notice.
        EXPECT_EQ(browser()->CurrentUrl().toStdString(), strPage);
        if (c.behaviour == testsupport::Behaviour::NotFound) {
            guitest::settle(std::chrono::milliseconds(300));
            guitest::screenshot("launcher_load_failure");
        }
        // 404 is retried with F5 from the page, 500 with the tray's refresh.
        if (c.bByTray) {
            emit m_launcher->trayMenu()->actions().first()->triggered();
        } else {
            guitest::click(browser()->mapToGlobal(QPoint(40, 12)));
            guitest::key("F5");
        }
        EXPECT_TRUE(guitest::waitFor(showsPage)) << bodyText();
    }
}

// The server is not there at all.
TEST_F(LauncherGuiTest, AnUnreachableServerShowsANotice) {
    std::string strGone;
    {
        testsupport::TempDir empty;
        testsupport::HttpOrigin gone(empty.path());
        strGone = gone.baseUrl() + "/launcher.html";
    }
    browser()->OpenUrl(QString::fromStdString(strGone));
    ASSERT_TRUE(guitest::waitFor(
        [&] { return browser()->page()->title() == QStringLiteral("页面加载失败"); }));
    EXPECT_EQ(browser()->CurrentUrl().toStdString(), strGone);
    auto text = std::make_shared<QString>();
    ASSERT_TRUE(guitest::waitFor([&] {
        // The text is asked for again on each poll, because the notice may show after the first
        // read.
        browser()->page()->toPlainText([text](const QString& strPlain) { *text = strPlain; });
        guitest::settle(std::chrono::milliseconds(50));
        return text->contains(QStringLiteral("无法连接到服务器"));
    })) << text->toStdString();
    EXPECT_TRUE(text->contains(QString::fromStdString(strGone)));
}

TEST_F(LauncherGuiTest, F9HidesAndRestoresBothWindowsAlsoWithNumLock) {
    guitest::key("F9");
    EXPECT_TRUE(guitest::waitFor([&] { return bothHidden(); }));
    guitest::key("F9");
    EXPECT_TRUE(guitest::waitFor([&] { return bothVisible(); }));
    // The grab matches modifiers exactly: it was made with NumLock too.
    guitest::key("Num_Lock");
    guitest::key("F9");
    EXPECT_TRUE(guitest::waitFor([&] { return bothHidden(); }));
    guitest::key("F9");
    EXPECT_TRUE(guitest::waitFor([&] { return bothVisible(); }));
    guitest::key("Num_Lock");
    // The tray's double-click shows both and counts as shown for F9.
    guitest::key("F9");
    ASSERT_TRUE(guitest::waitFor([&] { return bothHidden(); }));
    // Emitting activated directly stands in for a real double-click on the icon.
    emit m_launcher->trayIcon()->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(guitest::waitFor([&] { return bothVisible(); }));
    guitest::key("F9");
    EXPECT_TRUE(guitest::waitFor([&] { return bothHidden(); }));
}

TEST_F(LauncherGuiTest, CloseButtonAsksAndOnlyOkEnds) {
    CBmpButton* pClose = companion()->button(CLoaderStandardDlg::kClose);
    bool bAsked = false;
    // Armed before the click, it runs inside the box's own loop. While the box is open, the tray's
    // quit entry must not add a second box, and F9 must not hide the windows.
    onModal([&](QWidget* pBox) {
        auto* pMessage = qobject_cast<QMessageBox*>(pBox);
        ASSERT_TRUE(pMessage);
        EXPECT_EQ(pMessage->text().toStdString(), "正在游戏中，是否确认退出游戏《Kestavar》？");
        EXPECT_EQ(pMessage->button(QMessageBox::Ok)->text().toStdString(), "确定");
        EXPECT_EQ(pMessage->button(QMessageBox::Cancel)->text().toStdString(), "取消");
        guitest::settle(std::chrono::milliseconds(200));
        guitest::screenshot("launcher_quit_confirmation");
        // No second box, no hiding while it is open.
        emit m_launcher->trayMenu()->actions().last()->triggered();
        guitest::key("F9");
        EXPECT_EQ(messageBoxes(), 1);
        EXPECT_TRUE(bothVisible());
        bAsked = true;
        pMessage->button(QMessageBox::Cancel)->click();
    });
    guitest::click(centreOf(pClose));
    ASSERT_TRUE(guitest::waitFor([&] { return bAsked && messageBoxes() == 0; }));
    EXPECT_TRUE(bothVisible());

    // A second box, this time accepted with OK, which must end the launcher.
    onModal(
        [](QWidget* pBox) { qobject_cast<QMessageBox*>(pBox)->button(QMessageBox::Ok)->click(); });
    guitest::click(centreOf(pClose));
    EXPECT_TRUE(guitest::waitFor([&] { return ended(); }));
}

// The tray icon's menu as a right click shows it, and "打开HOSTS" from it
// hands the hosts file to the desktop's handler for text.
TEST_F(LauncherGuiTest, TrayMenuOpensOnRightClickAndOpensHosts) {
    if (!guitest::session().trayHost()) GTEST_SKIP() << "no tray host on this desktop";
    guitest::RecordingBrowser desktop;
    QSystemTrayIcon* pTray = m_launcher->trayIcon();
    ASSERT_TRUE(guitest::waitFor([&] { return pTray->geometry().isValid(); }));
    QMenu* pMenu = m_launcher->trayMenu();
    guitest::mouseMove(pTray->geometry().center());
    // Button 3: a right click at the icon's centre.
    ASSERT_EQ(guitest::xdotool("click 3"), 0);
    ASSERT_TRUE(guitest::waitFor([&] { return pMenu->isVisible(); }));
    guitest::settle(std::chrono::milliseconds(300));
    guitest::screenshot("launcher_tray_menu");
    // Entries top to bottom as drawn.
    std::vector<std::pair<int, std::string>> shown;
    for (QAction* pAction : pMenu->actions()) {
        const QRect rect = pMenu->actionGeometry(pAction);
        ASSERT_FALSE(rect.isEmpty()) << pAction->text().toStdString();
        shown.emplace_back(rect.top(),
                           pAction->isSeparator() ? "-" : pAction->text().toStdString());
    }
    std::sort(shown.begin(), shown.end());
    std::string strShown;
    for (const auto& entry : shown) strShown += entry.second + "/";
    EXPECT_EQ(strShown, "刷新\tF5/隐藏/显示\tF9/清理缓存/打开HOSTS/-/退出/");
    // At the icon.
    EXPECT_TRUE(pMenu->geometry().adjusted(-50, -50, 50, 50).contains(pTray->geometry().center()));

    // Index 3 in the order checked above: 打开HOSTS.
    QAction* pHosts = pMenu->actions().at(3);
    guitest::click(pMenu->mapToGlobal(pMenu->actionGeometry(pHosts).center()));
    ASSERT_TRUE(guitest::waitFor([&] { return !desktop.urls().empty(); }));
    const std::string strOpened = desktop.urls().front();
    // A plain path and a file URL are both accepted.
    EXPECT_TRUE(strOpened == "/etc/hosts" || strOpened == "file:///etc/hosts") << strOpened;
    EXPECT_FALSE(pMenu->isVisible());
    EXPECT_TRUE(bothVisible());
}

// As the program runs it (a modal run), with the launcher on screen: the
// tray icon's right click still opens its menu, and an entry of it works.
TEST_F(LauncherGuiTest, TrayMenuOpensOnRightClickWhileTheLauncherRuns) {
    if (!guitest::session().trayHost()) GTEST_SKIP() << "no tray host on this desktop";
    QSystemTrayIcon* pTray = m_launcher->trayIcon();
    QMenu* pMenu = m_launcher->trayMenu();
    ASSERT_TRUE(guitest::waitFor([&] { return pTray->geometry().isValid(); }));
    // Both are hidden first, so their showing again inside DoModal is what the check sees.
    m_launcher->hide();
    companion()->hide();
    bool bSeen = false;
    // Runs inside DoModal's loop. EXPECT rather than ASSERT keeps the lambda going to EndLauncher,
    // so DoModal returns however the checks turn out.
    QTimer::singleShot(0, [&] {
        // Whatever happens, the run ends (a failed check leaves nothing hanging).
        EXPECT_TRUE(guitest::waitFor([&] { return bothVisible(); }));
        guitest::settle(std::chrono::milliseconds(300));
        guitest::mouseMove(pTray->geometry().center());
        EXPECT_EQ(guitest::xdotool("click 3"), 0);
        bSeen = guitest::waitFor([&] { return pMenu->isVisible(); });
        if (bSeen) {
            guitest::settle(std::chrono::milliseconds(300));
            guitest::screenshot("launcher_tray_menu_while_shown");
            // "隐藏/显示" from the menu hides both windows.
            QAction* pToggle = pMenu->actions().at(1);
            guitest::click(pMenu->mapToGlobal(pMenu->actionGeometry(pToggle).center()));
            EXPECT_TRUE(guitest::waitFor([&] { return bothHidden(); }));
        }
        m_launcher->EndLauncher();
    });
    m_launcher->DoModal();
    EXPECT_TRUE(bSeen) << "the tray menu did not open while the launcher was shown";
    EXPECT_FALSE(pMenu->isVisible());
}

// The tray's "清理缓存" with the browser box: the browser engine renews its
// network connections to clear, after which the page shown can load nothing
// more; once the dialog closes the launcher loads its page again.
TEST_F(LauncherGuiTest, ClearingTheBrowserCacheLeavesAWorkingPage) {
    m_site.writeFile("probe.txt", "p");
    // Starts a fetch of `strPath` from the page; its outcome lands in
    // window.fetched ("ok", "failed").
    auto fetchFromPage = [&](const char* pszPath) {
        // window.fetched is set to 'asking' first, so outcome can tell a pending fetch from a
        // finished one.
        browser()->page()->runJavaScript(
            QStringLiteral("window.fetched = 'asking'; fetch('%1').then(() => { window.fetched = "
                           "'ok'; }, () => { window.fetched = 'failed'; });")
                .arg(QString::fromLatin1(pszPath)));
    };
    auto outcome = [&] {
        auto result = std::make_shared<QString>();
        browser()->page()->runJavaScript(
            QStringLiteral("String(window.fetched)"),
            [result](const QVariant& value) { *result = value.toString(); });
        // Waits until the script's answer arrives; a page that never set fetched answers
        // "undefined", which is not empty.
        guitest::waitFor([&] { return !result->isEmpty(); });
        return *result;
    };
    bool bCleared = false;
    onModal([&](QWidget* pDialog) {
        // The dialog's controls are found by object name; "YES" in the confirmation field lets the
        // clear button act.
        auto* pClear = qobject_cast<CClearBufferDlg*>(pDialog);
        ASSERT_TRUE(pClear);
        pClear->findChild<QCheckBox*>("browserBox")->setChecked(true);
        pClear->findChild<QLineEdit*>("confirmInput")->setText("YES");
        pClear->findChild<QPushButton*>("clearButton")->click();
        // The engine has renewed its connections once the page's requests
        // fail.
        bCleared = guitest::waitFor([&] {
            fetchFromPage("/probe.txt");
            guitest::waitFor([&] { return outcome() != "asking"; }, std::chrono::seconds(2));
            return outcome() == "failed";
        });
        // Closing the dialog makes the launcher load its page again: request 2 of launcher.html
        // below.
        pClear->close();
    });
    // Index 2: 清理缓存, emitted directly.
    emit m_launcher->trayMenu()->actions().at(2)->triggered();
    ASSERT_TRUE(bCleared);
    EXPECT_TRUE(guitest::waitFor([&] { return m_origin.requestCount("/launcher.html") == 2; }));
    // Counted after the reload, so a rise proves a later fetch reached the server again.
    const int nProbes = m_origin.requestCount("/probe.txt");
    EXPECT_TRUE(guitest::waitFor([&] {
        fetchFromPage("/probe.txt");
        guitest::waitFor([&] { return outcome() != "asking"; }, std::chrono::seconds(2));
        return outcome() == "ok";
    }));
    EXPECT_GT(m_origin.requestCount("/probe.txt"), nProbes);
}

TEST_F(LauncherGuiTest, TrayQuitAsksAndOkEnds) {
    onModal(
        [](QWidget* pBox) { qobject_cast<QMessageBox*>(pBox)->button(QMessageBox::Ok)->click(); });
    // The last action is 退出, after the separator.
    emit m_launcher->trayMenu()->actions().last()->triggered();
    EXPECT_TRUE(guitest::waitFor([&] { return ended(); }));
}

TEST_F(LauncherGuiTest, PageButtonsOpenOnlyWebPagesOnTheDesktop) {
    guitest::RecordingBrowser desktop;
    // The charge (file:) and call (javascript:) buttons must open nothing. The wait is for the two
    // http pages, and the settle gives any stray third URL time to show up before the sorted
    // comparison.
    for (int nId : {CLoaderStandardDlg::kCharge, CLoaderStandardDlg::kCall,
                    CLoaderStandardDlg::kForum, CLoaderStandardDlg::kGame})
        guitest::click(centreOf(companion()->button(nId)));
    ASSERT_TRUE(guitest::waitFor([&] { return desktop.urls().size() >= 2; }));
    guitest::settle(std::chrono::milliseconds(300));
    std::vector<std::string> urls = desktop.urls();
    std::sort(urls.begin(), urls.end());
    EXPECT_EQ(urls, (std::vector<std::string>{m_origin.baseUrl() + "/forum.html",
                                              m_origin.baseUrl() + "/game.html"}));
}

TEST_F(LauncherGuiTest, ClientLinkRunsTheGameAndTheLauncherComesBack) {
    bool bPlayed = false;
    auto firstGameWindow = []() -> QWidget* {
        const std::vector<CMainGameDlg*> windows = gameWindows();
        return windows.empty() ? nullptr : windows.front();
    };
    // Armed before the click. While the game window shows, the launcher must be hidden, its tray
    // icon gone and F9 unregistered. A second click from the hidden launcher page must leave
    // exactly one game window.
    onWindow(firstGameWindow, [&](QWidget* pGame) {
        EXPECT_TRUE(bothHidden());
        EXPECT_FALSE(m_launcher->trayIcon()->isVisible());
        EXPECT_FALSE(m_launcher->hotKey()->registered());
        EXPECT_TRUE(m_launcher->GameRunning());
        auto* pGameBrowser = pGame->findChild<CHtmlCtrl*>();
        ASSERT_TRUE(pGameBrowser);
        EXPECT_TRUE(pGameBrowser->InGame());
        // The game page is asked for.
        EXPECT_TRUE(guitest::waitFor([&] { return m_origin.requestCount("/game.html") == 1; }));
        // The hidden launcher page cannot start a second game.
        browser()->page()->runJavaScript("document.getElementById('play').click()");
        guitest::settle(std::chrono::milliseconds(300));
        EXPECT_EQ(gameWindows(), std::vector<CMainGameDlg*>{qobject_cast<CMainGameDlg*>(pGame)});
        guitest::settle(std::chrono::milliseconds(200));
        guitest::screenshot("game_window_stand_in");
        bPlayed = true;
        // Ends the game window as a confirmed close does.
        ASSERT_TRUE(qobject_cast<QDialog*>(pGame));
        // Accepting the dialog ends the game window as a confirmed close does; the launcher's
        // state is then checked after it returns.
        qobject_cast<QDialog*>(pGame)->accept();
    });
    browser()->page()->runJavaScript("document.getElementById('play').click()");
    ASSERT_TRUE(guitest::waitFor([&] { return bPlayed; }));
    EXPECT_TRUE(guitest::waitFor([&] { return bothVisible(); }));
    EXPECT_TRUE(m_launcher->trayIcon()->isVisible());
    EXPECT_TRUE(m_launcher->hotKey()->registered());
    EXPECT_FALSE(m_launcher->GameRunning());
    EXPECT_EQ(companion()->geometry(), m_launcher->geometry());
    // The companion is on top again: its buttons take clicks.
    guitest::RecordingBrowser desktop;
    // A click on a companion button only registers if the companion is above the launcher again.
    guitest::click(centreOf(companion()->button(CLoaderStandardDlg::kForum)));
    EXPECT_TRUE(guitest::waitFor([&] { return desktop.urls().size() == 1; }));
}

}  // namespace

#include <X11/Xlib.h>

namespace {

// Another program holds F9: the launcher starts all the same, and F9 does
// nothing for it.
TEST(LauncherHotKeyTakenGuiTest, F9HeldByAnotherProgramDoesNothing) {
    // A separate display connection grabs the key on the root window with no modifiers before the
    // launcher exists, so the launcher's own grab fails.
    Display* pOther = XOpenDisplay(nullptr);
    ASSERT_TRUE(pOther);
    Window root = DefaultRootWindow(pOther);
    KeyCode nF9 = XKeysymToKeycode(pOther, 0xFFC6);
    XGrabKey(pOther, nF9, 0, root, False, GrabModeAsync, GrabModeAsync);
    XSync(pOther, False);

    UrlConfig::get().setMiniUrl("about:blank");
    {
        // In its own scope, so the launcher is destroyed before UrlConfig is reset and before the
        // other connection, which holds the grab, is closed.
        CLoaderTranslucentDlg launcher;
        launcher.show();
        ASSERT_TRUE(guitest::waitFor([&] { return launcher.standard()->isVisible(); }));
        EXPECT_FALSE(launcher.hotKey()->registered());
        guitest::key("F9");
        guitest::settle(std::chrono::milliseconds(200));
        EXPECT_TRUE(launcher.isVisible());
        // F9 must neither hide the launcher nor change its hidden state.
        EXPECT_FALSE(launcher.state().hidden());
    }
    UrlConfig::get().reset();
    XCloseDisplay(pOther);
}

}  // namespace
