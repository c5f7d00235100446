#pragma once
// Copies one file byte for byte with the given permission bits. The copy is
// written through a close-on-exec descriptor, so a program copied here can be
// executed at once even while other threads start child processes.
#include <string>
#include <sys/types.h>

namespace testsupport {

// Throws std::runtime_error naming the file when the copy fails.
void copyFile(const std::string& from, const std::string& to, mode_t mode);

}  // namespace testsupport
