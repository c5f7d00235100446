/*
 * Remembers the current directory with getcwd and switches to the given one, throwing
 * std::runtime_error with the errno text when either step fails; the destructor changes back and
 * ignores failure.
 */
#include "tests/support/working_directory.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <unistd.h>

namespace testsupport {

ScopedWorkingDirectory::ScopedWorkingDirectory(const std::string& dir) {
    // A working directory whose path needs more than 4096 bytes makes getcwd fail, and the
    // constructor throws.
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) {
        throw std::runtime_error(std::string("cannot read the working directory: ") +
                                 std::strerror(errno));
    }
    m_previous = cwd;
    if (::chdir(dir.c_str()) != 0) {
        throw std::runtime_error("cannot change to " + dir + ": " + std::strerror(errno));
    }
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
    if (::chdir(m_previous.c_str()) != 0) {
        // The previous directory is gone; nothing sensible is left to do.
    }
}

}  // namespace testsupport
