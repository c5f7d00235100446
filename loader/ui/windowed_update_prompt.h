#pragma once
// WindowedUpdatePrompt: the start-up's update step on a desktop, the update
// dialog, ending early when the process is asked to stop.
#include "loader/startup/startup_flow.h"

class WindowedUpdatePrompt : public IUpdatePrompt {
public:
    bool runUpdate() override;
};
