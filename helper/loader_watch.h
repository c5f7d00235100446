#pragma once
// LoaderWatch: whether a "loader" process of this user runs (another
// user's client is none of ours to wait for), asked once per pass of the
// main loop. The process found last time is checked first, through a watch
// on it where the platform offers one (no lookup by name at all), else by
// its name; only when it has ended is the whole process list walked again.
//
// Main thread only.

#include "platform/env.h"

class LoaderWatch {
public:
    explicit LoaderWatch(platform::Env& env) : m_env(env) {}
    ~LoaderWatch();
    LoaderWatch(const LoaderWatch&) = delete;
    LoaderWatch& operator=(const LoaderWatch&) = delete;

    // Process id of a running "loader", 0 when none runs.
    platform::ProcessId find();
    // The watch on the loader found last, kNoProcessWatch when there is
    // none (no loader, or the platform cannot watch it).
    platform::ProcessWatch watch() const { return m_watchLoader; }
    // How often a sleeper must ask again because the loader found last
    // cannot be watched: milliseconds, or -1 when the watch (or the absence
    // of any loader) makes asking again unnecessary.
    int recheckMilliseconds() const {
        return m_lastLoader != 0 && m_watchLoader == platform::kNoProcessWatch ? 1000 : -1;
    }

private:
    platform::Env& m_env;
    platform::ProcessId m_lastLoader = 0;
    platform::ProcessWatch m_watchLoader = platform::kNoProcessWatch;
};
