#include "loader/startup/restart_pace.h"

#include <algorithm>

RestartPace::RestartPace(std::chrono::milliseconds interval, std::chrono::milliseconds longest,
                         std::chrono::milliseconds steadyRun)
    : m_interval(interval),
      m_longest(std::max(interval, longest)),
      m_steadyRun(steadyRun),
      m_current(interval) {}

RestartPace::Clock::time_point RestartPace::earliestStart(Clock::time_point now) const {
    if (!m_lastStart) return now;
    const Clock::time_point next = *m_lastStart + m_current;
    return next > now ? next : now;
}

void RestartPace::started(Clock::time_point now) {
    // The program ran at most from the last start until the interval let it
    // start again: ending within a steady run's time after that is soon.
    const bool bSoonAgain = m_lastStart && now - *m_lastStart < m_current + m_steadyRun;
    m_current = bSoonAgain ? std::min(m_current * 2, m_longest) : m_interval;
    m_lastStart = now;
}
