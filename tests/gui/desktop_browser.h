#pragma once
// RecordingBrowser: the desktop's default browser for a test. Registers, in
// a temporary XDG configuration, a URL handler for http and https (and for
// "app:", "client:" and "foo:", which nothing may hand it), also the
// desktop's handler for plain text files (the hosts file), that only writes
// each URL it is given to a file. What the program hands to the
// desktop can then be read back with urls().
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace guitest {

class RecordingBrowser {
public:
    RecordingBrowser();
    ~RecordingBrowser();

    std::vector<std::string> urls() const;

private:
    testsupport::TempDir m_dir;
    std::string m_savedConfig;
    std::string m_savedData;
};

}  // namespace guitest
