// The game window on a test desktop: frame and caption buttons, maximise
// and restore, F9 from another window, F5, the close confirmation, a client
// link inside the game page, the tray menu.
#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWidget>
#include <QWindow>

#include "loader/layout/game_window_layout.h"
#include "loader/ui/clear_buffer_dlg.h"
#include "loader/ui/html_ctrl.h"
#include "loader/ui/main_game_dlg.h"
#include "tests/gui/desktop_browser.h"
#include "tests/gui/gui_test.h"
#include "tests/support/gui_session.h"
#include "tests/support/skip.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// Answers the next modal box that opens with `answer`, recording what it
// asked. Polls from the event loop, so it also works inside the box's own
// modal loop.
class BoxAnswerer : public QObject {
public:
    explicit BoxAnswerer(QMessageBox::StandardButton answer) : m_answer(answer) {
        auto* pTimer = new QTimer(this);
        connect(pTimer, &QTimer::timeout, this, [this, pTimer] {
            auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!pBox) return;
            ++boxes;
            text = pBox->text();
            pBox->button(m_answer)->click();
            pTimer->stop();
        });
        pTimer->start(30);
    }
    int boxes = 0;
    QString text;

private:
    QMessageBox::StandardButton m_answer;
};

// Only web pages are game pages; nothing needs to answer there.
const char* const kOtherGame = "http://127.0.0.1:9/game2.html?server=2|x";

QString FileUrl(const testsupport::TempDir& dir, const std::string& name) {
    return QUrl::fromLocalFile(QString::fromStdString(dir.file(name))).toString();
}

class MainGameGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        pages.writeFile("selection.html",
                        "<html><head><title>selection</title></head><body>servers</body></html>");
        pages.writeFile("game2.html",
                        "<html><head><title>game2</title></head><body>two</body></html>");
        pages.writeFile("game.html",
                        "<html><head><title>game</title></head><body style='background:#000'>"
                        "<a id='switch' href='client://loadgame|" +
                            std::string(kOtherGame) + "'>server 2</a></body></html>");
        dlg.SetPages(FileUrl(pages, "game.html"), FileUrl(pages, "selection.html"));
        dlg.show();
        ASSERT_TRUE(
            guitest::waitFor([&] { return dlg.isVisible() && dlg.windowHandle()->isExposed(); }));
        ASSERT_TRUE(
            guitest::waitFor([&] { return dlg.browser()->page()->title() == "game"; }, 30s));
        dlg.activateWindow();
        guitest::settle();
    }

    QRect workArea() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
    QPoint buttonCentre(int nCommand) const {
        const LayoutRect r = CaptionButtonRect(nCommand, dlg.width());
        return dlg.mapToGlobal(QPoint(r.x + r.width / 2, r.y + r.height / 2));
    }
    QRect expected(const LayoutRect& r) const { return QRect(r.x, r.y, r.width, r.height); }

    testsupport::TempDir pages;
    CMainGameDlg dlg;
};

TEST_F(MainGameGuiTest, FrameAndCaptionButtons) {
    EXPECT_EQ(dlg.geometry(), workArea());
    guitest::mouseMove(buttonCentre(kCloseCommand));  // the close button shows its hover frame
    guitest::screenshot("game_window");
    const QImage shot = dlg.grab().toImage();
    // The frame is painted: the caption band is not the page's black, and
    // the bottom edge carries the frame's edge colour on both sides.
    const QColor caption = shot.pixelColor(dlg.width() / 2, 12);
    EXPECT_NE(caption, QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(1, dlg.height() / 2),
              shot.pixelColor(dlg.width() - 2, dlg.height() / 2));
    // The page fills the rest, black here.
    EXPECT_EQ(shot.pixelColor(dlg.width() / 2, dlg.height() / 2), QColor(Qt::black));
    EXPECT_EQ(dlg.browser()->geometry(), expected(PageRect(dlg.width(), dlg.height())));
    // Each caption button shows its sprite: not the plain caption band.
    for (const CaptionButtonInfo& info : CaptionButtons()) {
        const LayoutRect r = CaptionButtonRect(info.command, dlg.width());
        EXPECT_NE(shot.pixelColor(r.x + r.width / 2, r.y + 2), caption) << info.command;
    }
}

// The window's own pointer over its frame and caption buttons; sizing arrows
// on the borders of the restored window.
TEST_F(MainGameGuiTest, FramePointer) {
    ASSERT_EQ(dlg.gameCursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(dlg.gameCursor().pixmap().deviceIndependentSize().toSize(), QSize(32, 32));
    EXPECT_EQ(dlg.gameCursor().hotSpot(), QPoint(1, 1));
    auto pointerAt = [&](QPoint local) {
        guitest::mouseMove(dlg.mapToGlobal(local));
        guitest::settle(std::chrono::milliseconds(150));
        return dlg.cursor().shape();
    };
    EXPECT_EQ(pointerAt(QPoint(dlg.width() / 3, 12)), Qt::BitmapCursor);
    EXPECT_EQ(pointerAt(dlg.mapFromGlobal(buttonCentre(kCloseCommand))), Qt::BitmapCursor);
    dlg.ToggleMaximise();  // restored: borders to pull
    ASSERT_TRUE(guitest::waitFor([&] { return !dlg.isMaximisedToWorkArea(); }));
    guitest::settle(std::chrono::milliseconds(300));
    EXPECT_EQ(pointerAt(QPoint(1, dlg.height() / 2)), Qt::SizeHorCursor);
    EXPECT_EQ(pointerAt(QPoint(dlg.width() - 2, dlg.height() - 2)), Qt::SizeFDiagCursor);
    EXPECT_EQ(pointerAt(QPoint(dlg.width() / 3, 12)), Qt::BitmapCursor);
    guitest::screenshot("game_window_restored");
}

TEST_F(MainGameGuiTest, MaximiseFillsTheWorkAreaAndRestoreReturnsToTheLastRectangle) {
    const LayoutRect area{workArea().x(), workArea().y(), workArea().width(), workArea().height()};
    guitest::click(buttonCentre(kMaximiseCommand));
    ASSERT_TRUE(guitest::waitFor([&] {
        return dlg.geometry() == expected(InitialRestoredRect(area));
    })) << "first restore: the centred rectangle";
    const QRect moved(40, 50, 800, 600);
    dlg.setGeometry(moved);
    ASSERT_TRUE(guitest::waitFor([&] { return dlg.geometry() == moved; }));
    guitest::click(buttonCentre(kMaximiseCommand));
    ASSERT_TRUE(guitest::waitFor([&] { return dlg.geometry() == workArea(); }));
    guitest::click(buttonCentre(kMaximiseCommand));
    EXPECT_TRUE(guitest::waitFor([&] { return dlg.geometry() == moved; }));
}

TEST_F(MainGameGuiTest, F9HidesAndShowsFromAnotherWindow) {
    if (!dlg.hotKeyRegistered())
        SKIP_HERE_FAIL_IN_CI("F9 is held by another program on this desktop");
    QWidget other;
    other.setWindowTitle("another program");
    other.setGeometry(100, 100, 300, 200);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(guitest::waitFor([&] { return other.isActiveWindow(); }));
    guitest::key("F9");
    ASSERT_TRUE(guitest::waitFor([&] { return !dlg.isVisible(); }));
    EXPECT_TRUE(dlg.isHiddenByUser());
    guitest::key("F9");
    ASSERT_TRUE(guitest::waitFor([&] { return dlg.isVisible(); }));
    EXPECT_FALSE(dlg.isHiddenByUser());
}

TEST_F(MainGameGuiTest, HidingDoesNotEndTheModalRun) {
    bool bHiddenSeen = false;
    QTimer::singleShot(50, &dlg, [&] {
        dlg.ToggleHidden();
        QTimer::singleShot(300, &dlg, [&] {
            bHiddenSeen = !dlg.isVisible();
            dlg.ToggleHidden();
            QTimer::singleShot(300, &dlg, [&] { dlg.done(QDialog::Accepted); });
        });
    });
    EXPECT_EQ(dlg.DoModal(), QDialog::Accepted);
    EXPECT_TRUE(bHiddenSeen);
}

// Counts the presses of one key that reach a widget.
class KeyPresses : public QObject {
public:
    KeyPresses(QWidget& widget, int nKey) : m_key(nKey) { widget.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* pEvent) override {
        if (pEvent->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(pEvent)->key() == m_key)
            ++count;
        return false;
    }

private:
    int m_key;
};

TEST_F(MainGameGuiTest, F5GoesBackToTheSelectionPageOnlyWhileActive) {
    QWidget other;
    other.setGeometry(100, 100, 300, 200);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(guitest::waitFor([&] { return other.isActiveWindow(); }));
    KeyPresses otherF5(other, Qt::Key_F5);
    guitest::key("F5");
    // The key reached the active window: the game window's F5 would have
    // taken it on the way.
    ASSERT_TRUE(guitest::waitFor([&] { return otherF5.count == 1; }));
    EXPECT_EQ(dlg.browser()->page()->title(), "game")
        << "F5 in another program is that program's own";
    other.hide();
    dlg.activateWindow();
    ASSERT_TRUE(guitest::waitFor([&] { return dlg.isActiveWindow(); }));
    guitest::key("F5");
    EXPECT_TRUE(
        guitest::waitFor([&] { return dlg.browser()->page()->title() == "selection"; }, 20s));
}

// A game page that cannot be loaded shows the notice; F5 goes back to the
// selection page, as the notice says.
TEST_F(MainGameGuiTest, AFailedGamePageShowsANoticeAndF5LeadsBack) {
    const QString strMissing = FileUrl(pages, "missing.html");
    dlg.LoadGamePage(strMissing, FileUrl(pages, "selection.html"));
    ASSERT_TRUE(guitest::waitFor([&] { return dlg.browser()->page()->title() == "页面加载失败"; }));
    auto text = std::make_shared<QString>();
    ASSERT_TRUE(guitest::waitFor([&] {
        dlg.browser()->page()->toPlainText([text](const QString& strPlain) { *text = strPlain; });
        guitest::settle(50ms);
        return text->contains(QStringLiteral("页面不存在"));
    })) << text->toStdString();
    EXPECT_TRUE(text->contains(strMissing));
    EXPECT_TRUE(text->contains(QStringLiteral("按 F5 返回选服页面重试")));
    EXPECT_EQ(dlg.browser()->CurrentUrl(), strMissing);
    guitest::settle(200ms);
    guitest::screenshot("game_window_load_failure");
    dlg.activateWindow();
    ASSERT_TRUE(guitest::waitFor([&] { return dlg.isActiveWindow(); }));
    guitest::key("F5");
    EXPECT_TRUE(
        guitest::waitFor([&] { return dlg.browser()->page()->title() == "selection"; }, 20s));
    EXPECT_TRUE(guitest::waitFor([&] { return !dlg.browser()->ShowsLoadFailure(); }));
}

TEST_F(MainGameGuiTest, CloseConfirmationCancelChangesNothing) {
    {
        BoxAnswerer cancel(QMessageBox::Cancel);
        guitest::click(buttonCentre(kCloseCommand));
        ASSERT_TRUE(guitest::waitFor([&] { return cancel.boxes == 1; }));
        EXPECT_EQ(cancel.text,
                  QStringLiteral("正在游戏中，是否确认退出游戏《Kestavar》，进入选服页面？"));
    }
    guitest::settle();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), 0);
    {
        // A close from the window manager asks the same question.
        BoxAnswerer cancel(QMessageBox::Cancel);
        dlg.close();
        ASSERT_TRUE(guitest::waitFor([&] { return cancel.boxes == 1; }));
    }
    guitest::settle();
    EXPECT_TRUE(dlg.isVisible());
    {
        // While the box is open, hot keys and tray entries open nothing more.
        BoxAnswerer ok(QMessageBox::Ok);
        QTimer::singleShot(0, &dlg, [&] {
            QTimer::singleShot(100, &dlg, [&] {
                dlg.ToggleHidden();
                dlg.CloseWithConfirmation();
                dlg.RunClearCache();
            });
        });
        dlg.CloseWithConfirmation();
        EXPECT_EQ(ok.boxes, 1);
    }
    EXPECT_FALSE(dlg.isHiddenByUser());
    EXPECT_TRUE(guitest::waitFor([&] { return !dlg.isVisible(); }));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST_F(MainGameGuiTest, EnterAndEscapeReachTheGameAndNeverEndTheWindow) {
    dlg.browser()->page()->runJavaScript(
        "window.keys = []; window.addEventListener('keydown', (e) => keys.push(e.key));");
    ASSERT_TRUE(guitest::waitFor([&] { return dlg.isActiveWindow(); }));
    dlg.browser()->setFocus();
    guitest::settle(100ms);
    guitest::key("Escape");
    guitest::key("Return");
    // Asked again until both keys have reached the page.
    auto strKeys = std::make_shared<QString>();
    EXPECT_TRUE(guitest::waitFor([&] {
        dlg.browser()->page()->runJavaScript(
            "keys.join(',')", [strKeys](const QVariant& value) { *strKeys = value.toString(); });
        guitest::settle(50ms);
        return *strKeys == "Escape,Enter";
    })) << strKeys->toStdString();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), 0);
}

TEST_F(MainGameGuiTest, ClientLinkInsideTheGameSwitchesTheGamePage) {
    const QString strGame = FileUrl(pages, "game.html");
    QStringList started;  // the loads the game page's browser starts
    QObject::connect(dlg.browser()->page(), &QWebEnginePage::loadingChanged,
                     [&](const QWebEngineLoadingInfo& info) {
                         if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
                             started << info.url().toString();
                     });
    dlg.browser()->page()->runJavaScript("document.getElementById('switch').click()");
    ASSERT_TRUE(guitest::waitFor([&] { return dlg.gameUrl() == kOtherGame; }, 20s));
    // Nothing listens on port 9, so the load that starts is followed by the
    // load-failure notice: look for the game's load among all of them.
    EXPECT_TRUE(guitest::waitFor([&] {
        return std::any_of(started.begin(), started.end(), [](const QString& url) {
            return url.startsWith("http://127.0.0.1:9/game2.html");
        });
    })) << started.join(' ').toStdString();
    EXPECT_EQ(dlg.selectionUrl(), strGame) << "the page that held the link";
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(MainGameGuiTest, TrayEntries) {
    QStringList texts;
    for (QAction* pAction : dlg.trayMenu()->actions()) texts << pAction->text();
    EXPECT_EQ(texts,
              (QStringList{"刷新\tF5", "隐藏/显示\tF9", "清理缓存", "打开HOSTS", "", "退出"}));
    if (guitest::session().trayHost()) {
        EXPECT_TRUE(guitest::waitFor([&] { return dlg.trayIcon()->isVisible(); }));
        EXPECT_EQ(dlg.trayIcon()->toolTip(), QStringLiteral("启动《Kestavar》"));
    }
    auto action = [&](int n) { return dlg.trayMenu()->actions().at(n); };
    action(1)->trigger();
    ASSERT_TRUE(guitest::waitFor([&] { return !dlg.isVisible(); }));
    action(1)->trigger();
    ASSERT_TRUE(guitest::waitFor([&] { return dlg.isVisible(); }));
    action(0)->trigger();
    ASSERT_TRUE(
        guitest::waitFor([&] { return dlg.browser()->page()->title() == "selection"; }, 20s));
    {
        // The clear-cache dialog opens modally; closed here unused.
        bool bSeen = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (auto* pDialog = qobject_cast<CClearBufferDlg*>(QApplication::activeModalWidget())) {
                bSeen = true;
                pDialog->reject();
            }
        });
        timer.start(30);
        action(2)->trigger();
        EXPECT_TRUE(bSeen);
    }
    {
        BoxAnswerer cancel(QMessageBox::Cancel);
        action(5)->trigger();
        EXPECT_EQ(cancel.boxes, 1);
    }
    EXPECT_TRUE(dlg.isVisible());
}

// As the launcher runs it (a modal run), with the window on screen: the
// tray icon's right click opens its menu. Restored, not maximised: the test
// desktop has no window manager to keep the tray above a window that covers
// the whole screen.
TEST_F(MainGameGuiTest, TrayMenuOpensOnRightClickWhileTheWindowRuns) {
    if (!guitest::session().trayHost()) GTEST_SKIP() << "no tray host on this desktop";
    QSystemTrayIcon* pTray = dlg.trayIcon();
    QMenu* pMenu = dlg.trayMenu();
    ASSERT_TRUE(guitest::waitFor([&] { return pTray->geometry().isValid(); }));
    dlg.ToggleMaximise();
    ASSERT_FALSE(dlg.geometry().contains(pTray->geometry().center()));
    dlg.hide();
    bool bSeen = false;
    QTimer::singleShot(0, [&] {
        // Whatever happens, the run ends (a failed check leaves nothing hanging).
        EXPECT_TRUE(guitest::waitFor([&] { return dlg.isVisible(); }));
        guitest::settle(300ms);
        guitest::mouseMove(pTray->geometry().center());
        EXPECT_EQ(guitest::xdotool("click 3"), 0);
        bSeen = guitest::waitFor([&] { return pMenu->isVisible(); });
        if (bSeen) {
            guitest::settle(300ms);
            guitest::screenshot("game_window_tray_menu_while_shown");
            guitest::key("Escape");
            EXPECT_TRUE(guitest::waitFor([&] { return !pMenu->isVisible(); }));
        }
        dlg.accept();
    });
    dlg.DoModal();
    EXPECT_TRUE(bSeen) << "the tray menu did not open while the game window was shown";
}

// The caption's menu button shows the tray menu at the pointer; its
// "打开HOSTS" hands the hosts file to the desktop's handler for text.
TEST_F(MainGameGuiTest, CaptionMenuButtonShowsTheTrayMenuAndOpensHosts) {
    guitest::RecordingBrowser desktop;
    QMenu* pMenu = dlg.trayMenu();
    guitest::click(buttonCentre(kTrayMenuCommand));
    ASSERT_TRUE(guitest::waitFor([&] { return pMenu->isVisible(); }));
    EXPECT_TRUE(pMenu->geometry().adjusted(-4, -4, 4, 4).contains(buttonCentre(kTrayMenuCommand)));
    guitest::settle(200ms);
    guitest::screenshot("game_window_tray_menu");
    QAction* pHosts = pMenu->actions().at(3);
    ASSERT_EQ(pHosts->text(), QStringLiteral("打开HOSTS"));
    guitest::click(pMenu->mapToGlobal(pMenu->actionGeometry(pHosts).center()));
    ASSERT_TRUE(guitest::waitFor([&] { return !desktop.urls().empty(); }));
    const std::string strOpened = desktop.urls().front();
    EXPECT_TRUE(strOpened == "/etc/hosts" || strOpened == "file:///etc/hosts") << strOpened;
    EXPECT_TRUE(dlg.isVisible());
}

}  // namespace
