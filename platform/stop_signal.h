#pragma once
// StopSignal: the console stand-in for closing loader's windows. SIGINT and
// SIGTERM are blocked in every thread and taken by a watcher thread, which
// records the request and runs the current handler (closing the update
// dialog, ending the launcher wait).
#include <condition_variable>
#include <functional>
#include <mutex>

class StopSignal {
public:
    static StopSignal& get();

    // Blocks the signals for the calling thread and every thread it starts
    // from now on, and starts the watcher. Call before any other thread
    // exists; later calls do nothing.
    void install();

    bool requested();
    // Returns once a stop was requested.
    void wait();

    // The action to run when a stop is requested; run at once when one
    // already was. An empty function removes it.
    void setHandler(std::function<void()> handler);

    // Records a stop request as a signal would.
    void request();

private:
    StopSignal() = default;

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::function<void()> m_handler;
    bool m_bRequested = false;
    bool m_bInstalled = false;
};

// Installs a handler for the life of a scope.
class ScopedStopHandler {
public:
    explicit ScopedStopHandler(std::function<void()> handler) {
        StopSignal::get().setHandler(std::move(handler));
    }
    ~ScopedStopHandler() { StopSignal::get().setHandler(nullptr); }
    ScopedStopHandler(const ScopedStopHandler&) = delete;
    ScopedStopHandler& operator=(const ScopedStopHandler&) = delete;
};
