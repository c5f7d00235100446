#pragma once
// The cache's test of whether a file is there to be served.

#include <string>

namespace helper {

// True when the file at strPath can be opened for reading.
bool canOpenForReading(const std::string& strPath);

}  // namespace helper
