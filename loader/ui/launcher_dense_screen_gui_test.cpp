// The launcher on a screen of twice the density (QT_SCALE_FACTOR=2 on a
// 3840 x 2160 desktop): the same size on screen, drawn from the denser
// pictures, so it stays sharp.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "loader/ui/bmp_button.h"
#include "loader/ui/loader_standard_dlg.h"
#include "loader/ui/loader_translucent_dlg.h"
#include "loader/ui/resource_image.h"
#include "loader/startup/url_config.h"
#include "tests/gui/gui_test.h"

namespace {

TEST(LauncherDenseScreenGuiTest, SameSizeFromDenserPictures) {
    ASSERT_EQ(qGuiApp->devicePixelRatio(), 2.0);
    QImage picture = LoadResourceImage("launcher.png");
    EXPECT_EQ(picture.size(), QSize(2628, 1726));
    EXPECT_EQ(picture.deviceIndependentSize().toSize(), QSize(1314, 863));

    UrlConfig::get().setMiniUrl("about:blank");
    CLoaderTranslucentDlg launcher;
    launcher.show();
    ASSERT_TRUE(guitest::waitFor([&] { return launcher.standard()->isVisible(); }));
    guitest::settle(std::chrono::milliseconds(300));
    EXPECT_EQ(launcher.size(), QSize(1314, 863));
    EXPECT_EQ(launcher.scale(), 1.0);
    EXPECT_EQ(launcher.standard()->geometry(), launcher.geometry());
    EXPECT_EQ(launcher.standard()->button(CLoaderStandardDlg::kClose)->size(), QSize(39, 39));
    EXPECT_EQ(launcher.standard()->button(CLoaderStandardDlg::kForum)->size(), QSize(111, 29));
    guitest::screenshot("launcher_dense_screen");
    UrlConfig::get().reset();
}

}  // namespace
