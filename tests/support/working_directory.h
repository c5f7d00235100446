#pragma once
// Makes a directory the process's working directory for the lifetime of the
// object, as the programs' own code expects its installation directory to be.
#include <string>

namespace testsupport {

class ScopedWorkingDirectory {
public:
    // Throws std::runtime_error when `dir` cannot become the working directory.
    explicit ScopedWorkingDirectory(const std::string& dir);
    ~ScopedWorkingDirectory();  // back to the previous working directory
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

private:
    std::string m_previous;
};

}  // namespace testsupport
