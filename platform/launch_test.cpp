#include "platform/launch.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace platform {
namespace {

// A notify-send of the test's own, first on PATH: it writes its arguments,
// one a line, and ends with the given status.
class NotifyTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        m_savedPath = path ? path : "";
        ::setenv("PATH", dir.path().c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", m_savedPath.c_str(), 1); }
    void installNotifier(int nExitStatus) {
        dir.writeFile("notify-send", "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + dir.file("args") +
                                         "\necho complaint >&2\nexit " +
                                         std::to_string(nExitStatus) + "\n");
        std::filesystem::permissions(dir.file("notify-send"), std::filesystem::perms::owner_all);
    }

    testsupport::TempDir dir;

private:
    std::string m_savedPath;
};

TEST_F(NotifyTest, PassesSummaryAndBodyAsTheyStand) {
    installNotifier(0);
    EXPECT_TRUE(notifyDesktop("Kestavar cannot start", "a body with 'quotes' and $HOME"));
    EXPECT_EQ(dir.readFile("args"),
              "--app-name=Kestavar\n--icon=kestavar\nKestavar cannot start\n"
              "a body with 'quotes' and $HOME\n");
}

TEST_F(NotifyTest, NoNotificationIsReported) {
    installNotifier(1);  // no notification service answered
    EXPECT_FALSE(notifyDesktop("summary", "body"));
    std::filesystem::remove(dir.file("notify-send"));  // not installed
    EXPECT_FALSE(notifyDesktop("summary", "body"));
}

}  // namespace
}  // namespace platform
