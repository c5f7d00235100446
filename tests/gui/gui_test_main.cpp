// main() of every GUI test: a desktop of its own (Xvfb, xcompmgr, trayer),
// fresh user data and cache folders, then the application object, then the
// tests.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include <QApplication>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include "loader/ui/page_drawing.h"
#include "tests/gui/gui_test.h"
#include "tests/support/gui_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // KV_GUI_SCREEN=WxH: another screen size (a laptop's, for example);
    // KV_GUI_NO_TRAY=1: a desktop without a tray host.
    int nWidth = 1920, nHeight = 1080;
    if (const char* pszScreen = std::getenv("KV_GUI_SCREEN"))
        std::sscanf(pszScreen, "%dx%d", &nWidth, &nHeight);
    std::unique_ptr<testsupport::GuiSession> session;
    try {
        session = std::make_unique<testsupport::GuiSession>(
            nWidth, nHeight, std::getenv("KV_GUI_NO_TRAY") == nullptr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "no test desktop: %s\n", e.what());
        return 1;
    }
    testsupport::setWebEngineTestEnvironment();
    // The windows draw their pages as loader has them drawn under these switches.
    PageDrawing drawing(qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").toStdString());
    // The browser keeps cookies and its cache in the user's data and cache
    // folders: fresh ones for this process (and the programs it starts),
    // never the user's own or another test's. Outlives the application.
    testsupport::TempDir userFolders;
    ::setenv("XDG_DATA_HOME", userFolders.file("data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", userFolders.file("cache").c_str(), 1);
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    drawing.applicationStarted();
    // The tray host registers itself shortly after it starts.
    if (session->trayHost())
        testsupport::waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); },
                               std::chrono::seconds(5));
    guitest::setSession(session.get());
    int nResult = RUN_ALL_TESTS();
    guitest::setSession(nullptr);
    return nResult;
}
