#pragma once
// InstallUpdateFiles: moves every "<name>.update" file of the current
// directory to its target, replacing the target when there is one and
// creating it when the update adds a file, listing the directory on
// standard output as it goes. A replacing file takes the permissions of the
// file it replaces; an added program (update/program_file.h) is made
// runnable.
#include <string>

#include "platform/env.h"

// The target of an update file: its name with every ".update" removed.
std::string UpdateTargetName(const std::string& strFileName);

// Whether the name's extension (from its last ".") is exactly ".update".
bool HasUpdateExtension(const std::string& strFileName);

// True when every ".update" file was put in place (also when there was
// none); false when one of them could not be, or the directory could not be
// listed. A file that fails is left under its ".update" name and the others
// are still installed.
bool InstallUpdateFiles(platform::Env& env = platform::Env::get());
