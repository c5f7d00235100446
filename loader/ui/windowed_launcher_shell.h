#pragma once
// WindowedLauncherShell: the start-up's launcher step on a desktop, the
// launcher window with its fill-progress line, ending early when the
// process is asked to stop.
#include "loader/startup/startup_flow.h"

class IResourceBridge;

class WindowedLauncherShell : public ILauncherShell {
public:
    // `bridge`: the resource bridge the launcher's pages and game window use.
    // The launcher's pictures are decoded from here on, meanwhile.
    explicit WindowedLauncherShell(IResourceBridge& bridge);
    void runLauncher() override;

private:
    IResourceBridge& m_bridge;
};
