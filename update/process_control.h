#pragma once
// Stopping the system's programs by executable file name.
#include <string>

#include "platform/env.h"

// Ends the first process of ours named strExeName (exact, case-sensitive
// file name) whose executable lies in the program directory: a program of
// this installation, run by this user. It ends at once; then the call
// pauses 100 ms so that its files are free. Does nothing (and does not
// pause) when none runs. Never ends the calling process itself.
void StopProcessByName(const std::string& strExeName, platform::Env& env = platform::Env::get());
