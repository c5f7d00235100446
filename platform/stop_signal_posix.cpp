/*
 * StopSignal for POSIX. install blocks SIGINT and SIGTERM in the calling thread's mask, which
 * threads started afterwards inherit, and a detached watcher thread takes them with sigwait and
 * calls request. request sets the flag under the mutex, runs the handler and wakes every wait.
 * setHandler runs a new handler at once if a stop came earlier.
 */
#include "platform/stop_signal.h"

#include <csignal>
#include <thread>

#include <signal.h>

namespace {

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

StopSignal& StopSignal::get() {
    static StopSignal stop;
    return stop;
}

void StopSignal::install() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only the first call blocks the signals and starts a watcher.
        if (m_bInstalled) return;
        m_bInstalled = true;
    }
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([this, set] {
        for (;;) {
            int nSignal = 0;
            if (sigwait(&set, &nSignal) == 0) request();
        }
    }).detach();
}

bool StopSignal::requested() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bRequested;
}

void StopSignal::wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [this] { return m_bRequested; });
}

void StopSignal::setHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handler = std::move(handler);
    // The handler runs with the mutex held, just as it does in request.
    if (m_bRequested && m_handler) m_handler();
}

void StopSignal::request() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bRequested = true;
    if (m_handler) m_handler();
    m_cv.notify_all();
}
