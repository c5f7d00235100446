#include "net/event_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace net {
namespace {

bool waitForReport(const std::atomic<int>& reports, int atLeast) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (reports.load() < atLeast) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A send on the caller's thread that finds the peer gone notes the end of
// the connection there; no event of that connection will follow, so the
// report must reach the user all the same (a server sleeping until told
// would otherwise keep the dead connection for good).
TEST(EventLoopTest, ActivityNotedOnAnotherThreadIsReported) {
    EventLoop loop;
    std::atomic<int> reports{0};
    loop.setActivityHandler([](void* context) { ++*static_cast<std::atomic<int>*>(context); },
                            &reports);
    loop.start();
    for (int round = 1; round <= 3; ++round) {
        loop.noteActivity();
        EXPECT_TRUE(waitForReport(reports, round)) << "round " << round;
    }
    loop.stop();
}

}  // namespace
}  // namespace net
