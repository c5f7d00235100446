#pragma once
// RestartPace: when a program that ended may be started again. At once,
// unless the last start was less than the interval ago: then when the
// interval has passed. A program that ends as soon as it starts (it cannot
// bind its ports, its files are broken) is so started at most once per
// interval instead of in a tight loop. Plain state; one thread uses it.
#include <chrono>
#include <optional>

class RestartPace {
public:
    using Clock = std::chrono::steady_clock;

    explicit RestartPace(std::chrono::milliseconds interval) : m_interval(interval) {}

    // Whether a start may happen at `now`.
    bool mayStart(Clock::time_point now) const { return now >= earliestStart(now); }
    // The earliest time from `now` on that a start may happen.
    Clock::time_point earliestStart(Clock::time_point now) const;
    // A start happened at `now` (the start-up's own counts too).
    void started(Clock::time_point now) { m_lastStart = now; }

private:
    std::chrono::milliseconds m_interval;
    std::optional<Clock::time_point> m_lastStart;
};
