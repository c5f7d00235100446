// WakeSignal between real threads: no notification is lost, however
// notifications and waits interleave.

#include "platform/wake_signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(WakeSignal, NotificationsBeforeAWaitEndItAtOnce) {
    platform::WakeSignal signal;
    for (int i = 0; i < 5; ++i) signal.notify();
    signal.wait(platform::kNoProcessWatch, -1);  // would never return if lost
    // Consumed: a wait with a time limit now runs until the limit.
    signal.wait(platform::kNoProcessWatch, 1);
    signal.notify();
    signal.wait(platform::kNoProcessWatch, -1);
}

// Two threads hand a turn back and forth through two signals; a lost
// notification leaves both asleep for good (the test's time limit ends it).
// Extra notifications on the side make the waits meet notifications at
// every point.
TEST(WakeSignal, PingPongBetweenThreadsLosesNoNotification) {
    constexpr int kRounds = 20000;
    platform::WakeSignal toB, toA;
    std::atomic<int> turn{0};  // even: A's, odd: B's
    std::thread b([&] {
        for (int round = 0; round < kRounds; ++round) {
            while (turn.load() % 2 == 0) toB.wait(platform::kNoProcessWatch, -1);
            turn.fetch_add(1);
            toA.notify();
            if (round % 3 == 0) toA.notify();
        }
    });
    for (int round = 0; round < kRounds; ++round) {
        turn.fetch_add(1);
        toB.notify();
        while (turn.load() % 2 == 1) toA.wait(platform::kNoProcessWatch, -1);
    }
    b.join();
    EXPECT_EQ(turn.load(), 2 * kRounds);
}

}  // namespace
