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

    // A running vornhelper is left as it is; it ends by itself once no
    // loader runs.
    if (!services.isProgramRunning(kHelperProgram)) services.startProgram(kHelperProgram);

    shell.runLauncher();
    return StartupEnd::LauncherClosed;
}
