#pragma once
// The windowed front end of the start-up: the update dialog and the
// launcher, each ending early when the process is asked to stop.
#include <string>

#include "loader/startup/startup_flow.h"

class WindowedUpdatePrompt : public IUpdatePrompt {
public:
    bool runUpdate() override;
};

class IResourceBridge;

class WindowedLauncherShell : public ILauncherShell {
public:
    // `bridge`: the resource bridge the launcher's pages and game window use.
    explicit WindowedLauncherShell(IResourceBridge& bridge) : m_bridge(bridge) {}
    void runLauncher() override;

private:
    IResourceBridge& m_bridge;
};

// Why no desktop session is there to show windows on, or an empty text when
// there is one: DISPLAY must name an X11 display that accepts a connection
// (the windowing set-up of the application object aborts the process
// otherwise).
std::string missingDesktopSession();
