#pragma once
// WakeSignal: lets one thread sleep until another has work for it. Any
// thread may call notify, any number of times; the sleeping thread's next
// wait returns at once if a notification came since its previous wait, so
// a notification is never lost between a check and the sleep.
//
// notify may be called from any thread; wait from one thread at a time.

#include <atomic>

#include "platform/env.h"

namespace platform {

class WakeSignal {
public:
    // Throws std::system_error when the system refuses the signal.
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    void notify();
    // Sleeps until a notification, the end of the process behind `watch`
    // (kNoProcessWatch: none) or, when nTimeoutMilliseconds >= 0, that much
    // time. Consumes the notifications so far.
    void wait(ProcessWatch watch, int nTimeoutMilliseconds);

private:
    // Its receive waits on a socket and a signal at once.
    friend class LoopbackStream;

    int m_fd = -1;
    // A notification came since the last wait; only the first one after a
    // wait touches the kernel.
    std::atomic<bool> m_bPending{false};
};

}  // namespace platform
