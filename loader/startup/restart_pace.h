#pragma once
// RestartPace: when a program that ended may be started again. At once,
// unless the last start was less than the interval ago: then when the
// interval has passed. A program that ends as soon as it starts (it cannot
// bind its ports, its files are broken) is so started at most once per
// interval instead of in a tight loop, and the interval doubles with every
// start that comes within a steady run's time after the interval allowed
// it (the program ended soon after its last start), up to a
// longest interval: a program that can never run costs a start a minute, not
// one every few seconds for as long as the client runs. A start after a
// steady run sets the interval back. Plain state; one thread uses it.
#include <chrono>
#include <optional>

class RestartPace {
public:
    using Clock = std::chrono::steady_clock;

    explicit RestartPace(std::chrono::milliseconds interval,
                         std::chrono::milliseconds longest = std::chrono::seconds(60),
                         std::chrono::milliseconds steadyRun = std::chrono::seconds(30));

    // Whether a start may happen at `now`.
    bool mayStart(Clock::time_point now) const { return now >= earliestStart(now); }
    // The earliest time from `now` on that a start may happen.
    Clock::time_point earliestStart(Clock::time_point now) const;
    // A start happened at `now` (the start-up's own counts too).
    void started(Clock::time_point now);
    // The least time from the last start to the next one.
    std::chrono::milliseconds interval() const { return m_current; }

private:
    const std::chrono::milliseconds m_interval;
    const std::chrono::milliseconds m_longest;
    const std::chrono::milliseconds m_steadyRun;
    std::chrono::milliseconds m_current;
    std::optional<Clock::time_point> m_lastStart;
};
