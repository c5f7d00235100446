#pragma once
// CTranslucentApp: the application object of loader, one static instance.
// Construction prepares the process; InitInstance runs the start-up (URL
// set, update check and hand-over to updater, vornhelper, the launcher);
// ExitInstance cleans up on every way out.
#include <string>

class CTranslucentApp {
public:
    CTranslucentApp();
    CTranslucentApp(const CTranslucentApp&) = delete;
    CTranslucentApp& operator=(const CTranslucentApp&) = delete;

    // Always false: the program ends when it returns.
    bool InitInstance();
    // The process exit code.
    int ExitInstance();

    // InitInstance, then ExitInstance; the process exit code.
    int Run();
};

// Shows the launcher page until the launcher is closed. No window yet: the
// page's URL goes to standard output and the launcher stays until the
// process is asked to stop (SIGINT, SIGTERM).
void runLauncher(const std::string& strUrl);
