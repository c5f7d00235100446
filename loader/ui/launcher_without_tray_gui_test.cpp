// The launcher on a desktop without a tray host: it works all the same.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTimer>

#include "loader/ui/bmp_button.h"
#include "loader/ui/loader_standard_dlg.h"
#include "loader/ui/loader_translucent_dlg.h"
#include "loader/startup/url_config.h"
#include "tests/gui/gui_test.h"

namespace {

TEST(LauncherWithoutTrayGuiTest, ShowsHidesAndEnds) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    UrlConfig::get().setMiniUrl("about:blank");
    CLoaderTranslucentDlg launcher;
    launcher.show();
    ASSERT_TRUE(guitest::waitFor([&] { return launcher.standard()->isVisible(); }));
    guitest::settle(std::chrono::milliseconds(500));
    guitest::screenshot("launcher_without_tray");

    guitest::key("F9");
    EXPECT_TRUE(guitest::waitFor([&] { return !launcher.isVisible(); }));
    guitest::key("F9");
    EXPECT_TRUE(guitest::waitFor([&] { return launcher.isVisible(); }));

    // The close button still ends it after confirmation.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [] {
        if (auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            pBox->button(QMessageBox::Ok)->click();
    });
    poll.start(50);
    CBmpButton* pClose = launcher.standard()->button(CLoaderStandardDlg::kClose);
    guitest::click(pClose->mapToGlobal(pClose->rect().center()));
    EXPECT_TRUE(guitest::waitFor([&] { return launcher.result() == QDialog::Accepted; }));
    UrlConfig::get().reset();
}

}  // namespace
