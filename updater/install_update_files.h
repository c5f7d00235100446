#pragma once
// InstallUpdateFiles: moves every "<name>.update" file of the current
// directory over its existing target, listing the directory on standard
// output as it goes.
#include <string>

#include "platform/env.h"

// The target of an update file: its name with every ".update" removed.
std::string UpdateTargetName(const std::string& strFileName);

// Whether the name's extension (from its last ".") is exactly ".update".
bool HasUpdateExtension(const std::string& strFileName);

void InstallUpdateFiles(platform::Env& env = platform::Env::get());
