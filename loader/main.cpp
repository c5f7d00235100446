// loader: the program the user starts.
#include <chrono>
#include <cstdio>
#include <string>

#include <QApplication>

#include "loader/browser/browser_switches.h"
#include "loader/startup/console_launcher_shell.h"
#include "loader/startup/console_update_prompt.h"
#include "loader/startup/translucent_app.h"
#include "loader/ui/browser_profile.h"
#include "loader/ui/page_drawing.h"
#include "loader/ui/windowed_launcher_shell.h"
#include "loader/ui/windowed_update_prompt.h"
#include "loader/ui/resource_scheme_handler.h"
#include "loader/startup/url_config.h"
#include "platform/broken_pipe.h"
#include "platform/desktop_keys.h"

// Constructed before main: the installation directory is the working
// directory and the crash reporter is in place from here on.
CTranslucentApp theApp;

int main(int argc, char** argv) {
    // Before any thread starts (the application object starts some).
    // A resource connection to vornhelper that breaks while loader writes
    // (the server ended, say) fails the request; SIGPIPE would end the game.
    platform::ignoreBrokenPipe();
    theApp.InstallStopSignal();
    const std::string strNoDesktop = DesktopKeys::missingSession();
    if (!strNoDesktop.empty()) {
        std::fprintf(stderr,
                     "loader: no desktop session (%s): the launcher needs one to show its "
                     "windows. Running without windows.\n",
                     strNoDesktop.c_str());
        ConsoleUpdatePrompt prompt;
        ConsoleLauncherShell shell;
        return theApp.Run(prompt, shell);
    }
    // The browser reads its switches when the application starts.
    const std::string strFlags =
        withLoaderBrowserSwitches(qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").toStdString());
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", QByteArray::fromStdString(strFlags));
    PageDrawing drawing(strFlags);
    // The pages' way to the resource cache: known to the browser engine
    // before the application object exists, served once it does.
    ResourceSchemeHandler::registerScheme();
    QApplication app(argc, argv);
    drawing.applicationStarted();
    QApplication::setApplicationName(QStringLiteral("Kestavar"));
    QApplication::setQuitOnLastWindowClosed(false);
    ResourceSchemeHandler resourceBridge;
    resourceBridge.setConfiguredPagesSource([] {
        return std::vector<std::string>{UrlConfig::get().miniUrl(), UrlConfig::get().gameUrl()};
    });
    // vornhelper is started again when it ends (loader/startup/helper_keeper.h): a
    // request meanwhile waits for it rather than failing.
    resourceBridge.setReconnectPatience(std::chrono::seconds(10));
    // Made before the browser's profile, which starts the browser engine:
    // the launcher's pictures are decoded meanwhile.
    WindowedLauncherShell shell(resourceBridge);
    resourceBridge.install(browserProfile());
    WindowedUpdatePrompt prompt;
    return theApp.Run(prompt, shell);
}
