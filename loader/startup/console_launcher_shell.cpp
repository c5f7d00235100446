/*
 * Prints the launcher page address taken from UrlConfig's miniUrl and cleaned by cleanPageUrl,
 * then blocks until a stop is signalled.
 */
#include "loader/startup/console_launcher_shell.h"

#include <cstdio>

#include "loader/browser/page_url.h"
#include "loader/startup/url_config.h"
#include "platform/stop_signal.h"

void ConsoleLauncherShell::runLauncher() {
    std::printf("%s\n", cleanPageUrl(UrlConfig::get().miniUrl()).c_str());
    std::fflush(stdout);
    StopSignal::get().wait();
}
