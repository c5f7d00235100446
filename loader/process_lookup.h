#pragma once
// Finding a running program by its executable file name.
#include <string>

#include "platform/env.h"

// The process identifier of a running process whose executable file name is
// exactly strExeName (whole name, case-sensitive, no directory), 0 when
// there is none.
platform::ProcessId FindProcessByName(const std::string& strExeName);
