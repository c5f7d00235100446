// The clear-cache dialog on a test desktop: the confirmation rule, the log,
// and what the browser and Flash steps delete in real folders.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QWebEngineProfile>

#include "loader/ui/clear_buffer_dlg.h"
#include "tests/gui/gui_test.h"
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

TEST_F(ClearBufferGuiTest, BrowserAndFlashStepsKeepDesktopIniAndNeverFollowLinks) {
    dir.writeFile("cache/Cache/data_1", "d");
    dir.writeFile("cache/desktop.ini", "keep");
    dir.writeFile("cache/a/b/c/desktop.ini", "keep");
    dir.writeFile("cache/a/b/c/entry", "e");
    dir.writeFile("outside/precious.txt", "p");
    ASSERT_EQ(::symlink(dir.file("outside").c_str(), dir.file("cache/link").c_str()), 0);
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
    EXPECT_FALSE(dir.exists("cache/Cache/data_1"));
    EXPECT_FALSE(dir.exists("cache/a/b/c/entry"));
    EXPECT_EQ(dir.readFile("cache/desktop.ini"), "keep");
    EXPECT_EQ(dir.readFile("cache/a/b/c/desktop.ini"), "keep");
    struct stat st {};
    EXPECT_NE(::lstat(dir.file("cache/link").c_str(), &st), 0) << "the link itself goes";
    EXPECT_EQ(dir.readFile("outside/precious.txt"), "p") << "its target stays";
    EXPECT_FALSE(dir.exists("home/.macromedia/Flash_Player/#SharedObjects/X1/site/game.sol"));
    EXPECT_TRUE(dir.exists("home/.macromedia/Flash_Player/#SharedObjects/X1/site/keep.txt"));
    EXPECT_EQ(dir.readFile("work/settings.sol"), "w");
    // The boxes keep their state; the word must be typed again.
    EXPECT_TRUE(box("browserBox")->isChecked());
    EXPECT_TRUE(input()->text().isEmpty());
    EXPECT_FALSE(button()->isEnabled());
}

}  // namespace
