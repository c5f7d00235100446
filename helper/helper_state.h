#pragma once
// HelperState: the process-wide flags of the cache server.

#include "common/general.h"

class HelperState {
public:
    // The single instance, created on first call (before main, see the .cpp).
    static HelperState& instance();

    // The main loop continues while this is true. Cleared on the main
    // thread when ResManager::update decides that the server stops.
    bool m_bRunning = true;
    // Detail traces go to the "helper_debug" channel. Set once at start-up,
    // before any worker thread exists; read-only afterwards.
    bool m_bLogResDetail = false;
};

// A detail trace: written to "helper_debug" only when detail tracing is on.
#define TRACE_DETAIL(...)                                       \
    do {                                                        \
        if (HelperState::instance().m_bLogResDetail)            \
            general::outputstring("helper_debug", __VA_ARGS__); \
    } while (0)
