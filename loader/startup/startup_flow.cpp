#include "loader/startup/startup_flow.h"

const char kHelperProgram[] = "vornhelper";
const char kUpdaterProgram[] = "updater";

StartupEnd runStartup(IStartupServices& services, IUpdatePrompt& prompt, ILauncherShell& shell) {
    if (!services.loadUrlConfig()) return StartupEnd::NoConfiguration;

    if (services.checkForUpdate() && prompt.runUpdate()) {
        // updater replaces the files and starts a new loader.
        services.startProgram(kUpdaterProgram);
        return StartupEnd::HandedToUpdater;
    }

    if (services.stopRequested()) return StartupEnd::Stopped;

    // Another user's server on the resource port would leave the game's
    // resources failing without a word.
    services.checkResourcePort();
    // A running vornhelper is left as it is; it ends by itself once no
    // loader runs. While the launcher runs, the pages' resources come
    // through it: it is brought back whenever it ends.
    if (!services.isProgramRunning(kHelperProgram)) services.startProgram(kHelperProgram);
    services.keepProgramRunning(kHelperProgram);

    services.startWarmFill();
    shell.runLauncher();
    services.stopWarmFill();
    return StartupEnd::LauncherClosed;
}
