#pragma once
// CTranslucentApp: the application object of loader, one static instance.
// Construction prepares the process (working directory, crash reporter);
// InitInstance runs the start-up (loader/startup/startup_flow.h) with the front end
// it is given; ExitInstance cleans up on every way out.
#include <string>

#include "loader/startup/startup_flow.h"

class CTranslucentApp {
public:
    CTranslucentApp();
    CTranslucentApp(const CTranslucentApp&) = delete;
    CTranslucentApp& operator=(const CTranslucentApp&) = delete;

    // Blocks SIGINT and SIGTERM for every thread to come and starts their
    // watcher. Before any other thread starts.
    void InstallStopSignal();

    // Always false: the program ends when it returns.
    bool InitInstance(IUpdatePrompt& prompt, ILauncherShell& shell);
    // The process exit code.
    int ExitInstance();

    // InitInstance, then ExitInstance; the process exit code.
    int Run(IUpdatePrompt& prompt, ILauncherShell& shell);
};
