#pragma once
// What a starter program needs from the system beyond Env: handing its
// process over to the program it starts, and telling the user about a
// failure on the desktop when there is no terminal to read.
#include <string>
#include <vector>

#include "platform/status.h"

namespace platform {

// Replaces the calling process by the program at `path`, started in
// `workingDirectory` with the arguments `args` (args[0] is the program's
// name) and the current environment. Returns only on failure, with the
// reason.
Status replaceProcess(const std::string& path, const std::vector<std::string>& args,
                      const std::string& workingDirectory);

// Shows a desktop notification through notify-send, when it is installed
// and a notification service answers; waits until notify-send ends. False
// when none could be shown.
bool notifyDesktop(const std::string& summary, const std::string& body);

}  // namespace platform
