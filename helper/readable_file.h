#pragma once
// The cache's test of whether a file is there to be served.

#include <string>

namespace helper {

// True when the regular file at strPath (below the working directory) can
// be opened for reading without following a symbolic link.
bool canOpenForReading(const std::string& strPath);

}  // namespace helper
