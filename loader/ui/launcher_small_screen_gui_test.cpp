// The launcher on a laptop's screen (1366 x 768, smaller than the picture):
// scaled to fit, the companion and its controls with it.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "loader/ui/bmp_button.h"
#include "loader/ui/html_ctrl.h"
#include "loader/ui/loader_standard_dlg.h"
#include "loader/ui/loader_translucent_dlg.h"
#include "loader/startup/url_config.h"
#include "tests/gui/gui_test.h"

namespace {

TEST(LauncherSmallScreenGuiTest, ScaledToFitWithItsControls) {
    QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_LT(work.height(), 863);
    UrlConfig::get().setMiniUrl("about:blank");
    CLoaderTranslucentDlg launcher;
    launcher.show();
    ASSERT_TRUE(guitest::waitFor([&] { return launcher.standard()->isVisible(); }));
    guitest::settle(std::chrono::milliseconds(300));

    EXPECT_TRUE(work.contains(launcher.geometry()));
    EXPECT_LT(launcher.scale(), 1.0);
    EXPECT_EQ(launcher.standard()->geometry(), launcher.geometry());
    // The controls sit where the template puts them on the scaled picture.
    const double scale = launcher.scale();
    CBmpButton* pClose = launcher.standard()->button(CLoaderStandardDlg::kClose);
    EXPECT_NEAR(pClose->x(), 1121 * scale, 2);
    EXPECT_NEAR(pClose->width(), 39 * scale, 1);
    QRect page = launcher.standard()->browser()->geometry();
    EXPECT_NEAR(page.x(), 503 * scale, 2);
    EXPECT_NEAR(page.width(), 668 * scale, 2);
    guitest::screenshot("launcher_small_screen");
}

}  // namespace
