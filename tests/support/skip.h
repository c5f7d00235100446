#pragma once
// For tests that need a helper of the test desktop or a tool (the tray host,
// F9 free for us, lldb): without it such a test is skipped on a developer's
// machine with the reason printed, but fails in CI (CI=true), where the test
// command installs every helper and a quiet skip would hide a lost check.
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace testsupport {

inline bool inCi() {
    const char* pszCi = std::getenv("CI");
    return pszCi && (std::strcmp(pszCi, "true") == 0 || std::strcmp(pszCi, "1") == 0);
}

}  // namespace testsupport

// Ends the test: skipped here, failed in CI. `reason` says what is missing.
#define SKIP_HERE_FAIL_IN_CI(reason)                                       \
    do {                                                                   \
        if (testsupport::inCi()) GTEST_FAIL() << (reason) << " (CI=true)"; \
        GTEST_SKIP() << (reason);                                          \
    } while (0)
