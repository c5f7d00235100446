#pragma once
// The windowed front end of the start-up: the update dialog and the
// launcher, each ending early when the process is asked to stop.
#include "loader/startup_flow.h"

class WindowedUpdatePrompt : public IUpdatePrompt {
public:
    bool runUpdate() override;
};

class WindowedLauncherShell : public ILauncherShell {
public:
    void runLauncher() override;
};

// Whether a desktop session to show windows on is there (an X11 display).
bool desktopSessionAvailable();
