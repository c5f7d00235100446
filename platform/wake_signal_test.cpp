// WakeSignal between real threads: no notification is lost, however
// notifications and waits interleave.

#include "platform/wake_signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using std::chrono::milliseconds;

// A wait far longer than any scheduling delay: a wait that runs to its limit
// slept through a notification (or had none). Whether it ended before.
bool wokeWithin(platform::WakeSignal& signal, milliseconds limit = milliseconds(10000)) {
    const auto start = std::chrono::steady_clock::now();
    signal.wait(platform::kNoProcessWatch, static_cast<int>(limit.count()));
    return std::chrono::steady_clock::now() - start < limit;
}

TEST(WakeSignal, NotificationsBeforeAWaitEndItAtOnce) {
    platform::WakeSignal signal;
    for (int i = 0; i < 5; ++i) signal.notify();
    EXPECT_TRUE(wokeWithin(signal));
    // Consumed, all five: a wait now runs until its limit.
    EXPECT_FALSE(wokeWithin(signal, milliseconds(50)));
    signal.notify();
    EXPECT_TRUE(wokeWithin(signal));
}

// Two threads hand a turn back and forth through two signals; a lost
// notification leaves a thread asleep until its wait's limit, which ends
// the exchange and fails the test. Extra notifications on the side make the
// waits meet notifications at every point.
TEST(WakeSignal, PingPongBetweenThreadsLosesNoNotification) {
    constexpr int kRounds = 20000;
    platform::WakeSignal toB, toA;
    std::atomic<int> turn{0};  // even: A's, odd: B's
    std::atomic<bool> lost{false};
    std::thread b([&] {
        for (int round = 0; round < kRounds && !lost; ++round) {
            while (turn.load() % 2 == 0 && !lost)
                if (!wokeWithin(toB)) lost = true;
            if (lost) break;
            turn.fetch_add(1);
            toA.notify();
            if (round % 3 == 0) toA.notify();
        }
        toA.notify();  // A need not wait out its limit once the exchange ends
    });
    for (int round = 0; round < kRounds && !lost; ++round) {
        turn.fetch_add(1);
        toB.notify();
        while (turn.load() % 2 == 1 && !lost)
            if (!wokeWithin(toA)) lost = true;
    }
    toB.notify();
    b.join();
    EXPECT_FALSE(lost);
    EXPECT_EQ(turn.load(), 2 * kRounds);
}

}  // namespace
