#include "loader/startup/restart_pace.h"

RestartPace::Clock::time_point RestartPace::earliestStart(Clock::time_point now) const {
    if (!m_lastStart) return now;
    const Clock::time_point next = *m_lastStart + m_interval;
    return next > now ? next : now;
}
