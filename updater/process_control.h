#pragma once
// Finding and stopping the system's programs by executable file name.
#include <string>

#include "platform/env.h"

// The first running process whose executable file name is exactly
// strExeName (case-sensitive, no directory), 0 when there is none.
platform::ProcessId FindProcessByName(const std::string& strExeName);

// Ends the first process named strExeName at once and pauses 100 ms so that
// its files are free; does nothing (and does not pause) when none runs.
// Never ends the calling process itself.
void StopProcessByName(const std::string& strExeName);
