#pragma once
// ConsoleUpdatePrompt: the start-up's update step without a desktop, the
// update dialog's lines on standard output; it ends early when the process
// is asked to stop (SIGINT, SIGTERM).
#include "loader/startup/startup_flow.h"

class ConsoleUpdatePrompt : public IUpdatePrompt {
public:
    bool runUpdate() override;
};
