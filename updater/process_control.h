#pragma once
// Stopping the system's programs by executable file name.
#include <string>

#include "platform/env.h"

// Ends the first process named strExeName (exact, case-sensitive file name)
// at once and pauses 100 ms so that its files are free; does nothing (and
// does not pause) when none runs. Never ends the calling process itself.
void StopProcessByName(const std::string& strExeName, platform::Env& env = platform::Env::get());
