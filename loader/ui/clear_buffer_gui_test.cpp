// The clear-cache dialog on a test desktop: the confirmation rule, the log,
// what the browser and Flash steps delete in real folders, and the browser
// step on the profile the pages run in.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <utility>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "loader/ui/browser_profile.h"
#include "loader/ui/clear_buffer_dlg.h"
#include "loader/ui/html_ctrl.h"
#include "tests/gui/gui_test.h"
#include "tests/support/http_origin.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

class ClearBufferGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        profile.setCachePath(QString::fromStdString(dir.file("cache")));
        profile.setPersistentStoragePath(QString::fromStdString(dir.file("storage")));
        dlg.show();
        ASSERT_TRUE(guitest::waitFor([&] { return dlg.isVisible(); }));
    }

    QLineEdit* input() { return dlg.findChild<QLineEdit*>("confirmInput"); }
    QPushButton* button() { return dlg.findChild<QPushButton*>("clearButton"); }
    QCheckBox* box(const char* name) { return dlg.findChild<QCheckBox*>(name); }
    QStringList log() {
        QStringList lines;
        auto* pLog = dlg.findChild<QListWidget*>("log");
        for (int i = 0; i < pLog->count(); ++i) lines << pLog->item(i)->text();
        return lines;
    }

    testsupport::TempDir dir;
    QWebEngineProfile profile{QStringLiteral("clear-cache-test")};
    CClearBufferDlg dlg{nullptr, &profile};
};

TEST_F(ClearBufferGuiTest, OnlyTheExactWordEnablesTheButton) {
    EXPECT_FALSE(button()->isEnabled());
    input()->setFocus();
    dlg.activateWindow();
    ASSERT_TRUE(guitest::waitFor([&] { return input()->hasFocus(); }));
    guitest::xdotool("type --delay 20 yes");
    ASSERT_TRUE(guitest::waitFor([&] { return input()->text() == "yes"; }));
    EXPECT_FALSE(button()->isEnabled());
    for (const char* text : {" YES", "YES ", "Yes", "YE"}) {
        input()->setText(text);
        EXPECT_FALSE(button()->isEnabled()) << text;
    }
    input()->clear();
    guitest::xdotool("type --delay 20 YES");
    ASSERT_TRUE(guitest::waitFor([&] { return input()->text() == "YES"; }));
    EXPECT_TRUE(button()->isEnabled());
    guitest::settle(200ms);
    guitest::screenshot("clear_cache_dialog");
    guitest::key("BackSpace");
    EXPECT_TRUE(guitest::waitFor([&] { return !button()->isEnabled(); }));
}

TEST_F(ClearBufferGuiTest, WithBothBoxesClearedOnlyTheDnsLineIsLogged) {
    dir.writeFile("cache/kept.bin", "k");
    input()->setText("YES");
    button()->click();
    EXPECT_EQ(log(), QStringList{"清理DNS缓存"});
    EXPECT_TRUE(dir.exists("cache/kept.bin"));
    EXPECT_TRUE(input()->text().isEmpty());
    EXPECT_FALSE(button()->isEnabled());
}

// The browser step leaves the profile's cache folder to the next start (the
// engine holds it open); the Flash step deletes only "*.sol" files where
// Flash players keep them.
TEST_F(ClearBufferGuiTest, BrowserStepLeavesTheFolderToTheNextStartAndFlashStepDeletesSol) {
    dir.writeFile("cache/leftover.bin", "d");
    // Flash shared objects under the home directory, and a "*.sol" file in
    // the working directory that must stay.
    const std::string home = dir.file("home");
    dir.writeFile("home/.macromedia/Flash_Player/#SharedObjects/X1/site/game.sol", "s");
    dir.writeFile("home/.macromedia/Flash_Player/#SharedObjects/X1/site/keep.txt", "t");
    dir.writeFile("work/settings.sol", "w");
    const std::string oldHome = qEnvironmentVariable("HOME").toStdString();
    ::setenv("HOME", home.c_str(), 1);
    char oldCwd[4096];
    ASSERT_TRUE(::getcwd(oldCwd, sizeof oldCwd));
    ASSERT_EQ(::chdir(dir.file("work").c_str()), 0);

    box("browserBox")->setChecked(true);
    box("flashBox")->setChecked(true);
    input()->setText("YES");
    button()->click();

    ASSERT_EQ(::chdir(oldCwd), 0);
    ::setenv("HOME", oldHome.c_str(), 1);
    EXPECT_EQ(log(), (QStringList{"清理浏览器缓存", "清理FLASH缓存", "清理DNS缓存"}));
    EXPECT_TRUE(dir.exists("cache.empty-at-start"));
    EXPECT_TRUE(dir.exists("cache/leftover.bin"));
    EXPECT_FALSE(dir.exists("home/.macromedia/Flash_Player/#SharedObjects/X1/site/game.sol"));
    EXPECT_TRUE(dir.exists("home/.macromedia/Flash_Player/#SharedObjects/X1/site/keep.txt"));
    EXPECT_EQ(dir.readFile("work/settings.sol"), "w");
    // The boxes keep their state; the word must be typed again.
    EXPECT_TRUE(box("browserBox")->isChecked());
    EXPECT_TRUE(input()->text().isEmpty());
    EXPECT_FALSE(button()->isEnabled());
}

// The dialog as the tray opens it (no profile given) clears the profile the
// pages run in: the player's persistent cookies and HTTP cache on disk.
TEST(ClearBufferProfileGuiTest, BrowserStepClearsThePagesProfile) {
    testsupport::TempDir site;
    site.writeFile("page.html",
                   "<!doctype html><body><script>"
                   "document.cookie = 'login=abc; max-age=3600; path=/';"
                   "fetch('/kept.txt');"
                   "</script></body>");
    site.writeFile("kept.txt", "from the origin");
    testsupport::HttpOrigin origin(site.path());
    origin.setHeaders("/kept.txt", "Cache-Control: max-age=3600\r\n");

    CHtmlCtrl view(false, nullptr);
    QWebEngineProfile* pProfile = view.page()->profile();
    ASSERT_EQ(pProfile, browserProfile());
    ASSERT_FALSE(pProfile->isOffTheRecord());
    ASSERT_EQ(pProfile->httpCacheType(), QWebEngineProfile::DiskHttpCache);
    view.resize(400, 300);
    view.show();
    view.OpenUrl(QString::fromStdString(origin.baseUrl() + "/page.html"));
    auto js = [&](const QString& strScript) {
        auto result = std::make_shared<std::pair<bool, QVariant>>();
        view.page()->runJavaScript(strScript, [result](const QVariant& value) {
            result->second = value;
            result->first = true;
        });
        guitest::waitFor([&] { return result->first; });
        return result->second;
    };
    // Whether the text is in the HTTP cache, without asking the origin:
    // "hit", or "failed" when it is not (or the request failed).
    auto cached = [&] {
        js("window.probe = 'asking'; fetch('/kept.txt', {cache: 'only-if-cached', mode: "
           "'same-origin'}).then(() => { window.probe = 'hit'; }, () => { window.probe = "
           "'failed'; });");
        QString strAnswer;
        guitest::waitFor(
            [&] {
                strAnswer = js("window.probe").toString();
                return strAnswer != "asking";
            },
            std::chrono::seconds(2));
        return strAnswer;
    };
    ASSERT_TRUE(guitest::waitFor([&] { return origin.requestCount("/kept.txt") == 1; }));
    ASSERT_TRUE(guitest::waitFor([&] { return js("document.cookie").toString() == "login=abc"; }));
    ASSERT_TRUE(guitest::waitFor([&] { return cached() == "hit"; }));
    const std::string strCache = pProfile->cachePath().toStdString();
    ASSERT_FALSE(strCache.empty());

    CClearBufferDlg dlg;
    dlg.findChild<QCheckBox*>("browserBox")->setChecked(true);
    dlg.findChild<QLineEdit*>("confirmInput")->setText("YES");
    dlg.findChild<QPushButton*>("clearButton")->click();

    EXPECT_TRUE(guitest::waitFor([&] { return js("document.cookie").toString().isEmpty(); }));
    // The engine renews its network connections to clear; the page's
    // requests fail from then on, until it is loaded again.
    EXPECT_TRUE(guitest::waitFor([&] { return cached() == "failed"; }));
    // The page loaded again asks the origin: nothing is left in the cache.
    view.Refresh();
    EXPECT_TRUE(guitest::waitFor([&] { return origin.requestCount("/kept.txt") == 2; }));
    // The folder's remains go at the next start.
    EXPECT_EQ(::access((strCache + ".empty-at-start").c_str(), F_OK), 0);
}

}  // namespace
