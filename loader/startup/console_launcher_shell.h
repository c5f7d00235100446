#pragma once
// ConsoleLauncherShell: the start-up's launcher step without a desktop, the
// launcher page's address printed, then waiting until the process is asked
// to stop (SIGINT, SIGTERM).
#include "loader/startup/startup_flow.h"

class ConsoleLauncherShell : public ILauncherShell {
public:
    void runLauncher() override;
};
