#pragma once
// The start-up of loader after the process is prepared: the URL set, the
// update check with its dialog and the hand-over to updater, vornhelper, and
// the launcher. The windows and the system are reached through three small
// interfaces, so a test drives the flow with stand-ins.

// What the start-up asks of the system.
class IStartupServices {
public:
    virtual ~IStartupServices() = default;
    virtual bool loadUrlConfig() = 0;
    virtual bool checkForUpdate() = 0;
    // A process of this user with exactly this executable name runs.
    virtual bool isProgramRunning(const char* pszName) = 0;
    // Starts a program of the installation directory, not waited for.
    virtual void startProgram(const char* pszName) = 0;
    // Starts the program again whenever it ends, until the start-up returns.
    virtual void keepProgramRunning(const char* pszName) { (void)pszName; }
    // The user asked the process to stop (SIGINT, SIGTERM).
    virtual bool stopRequested() = 0;
    // Says so, in the log and on the error output, when the resource port
    // is held by a server this user cannot use (another user's).
    virtual void checkResourcePort() = 0;
    // The warm start: fills the cache from the operator's manifest while
    // the launcher shows, and ends with it.
    virtual void startWarmFill() {}
    virtual void stopWarmFill() {}
};

// The update dialog: true when every file was downloaded and the version
// handed to updater.
class IUpdatePrompt {
public:
    virtual ~IUpdatePrompt() = default;
    virtual bool runUpdate() = 0;
};

// The launcher: returns when the user has ended it.
class ILauncherShell {
public:
    virtual ~ILauncherShell() = default;
    virtual void runLauncher() = 0;
};

enum class StartupEnd {
    NoConfiguration,  // the URL set could not be loaded: nothing shown
    HandedToUpdater,  // a complete update: updater takes over
    Stopped,          // asked to stop before the launcher
    LauncherClosed,   // the launcher ran and was ended
};

extern const char kHelperProgram[];   // "vornhelper"
extern const char kUpdaterProgram[];  // "updater"

StartupEnd runStartup(IStartupServices& services, IUpdatePrompt& prompt, ILauncherShell& shell);
