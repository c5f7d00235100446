#pragma once
// EventLoop: one I/O thread sleeping in epoll_wait. Sockets are registered
// with a handler that the thread calls with the ready events; other threads
// hand work to it with post(), which wakes it through an eventfd. With
// nothing to do the thread sleeps without any timeout.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace net {

class EventHandler {
public:
    // Called on the I/O thread with the epoll event bits of one wake-up.
    virtual void onEvents(std::uint32_t events) = 0;

protected:
    ~EventHandler() = default;
};

class EventLoop {
public:
    // Creates the epoll instance and the wake-up eventfd; throws
    // std::system_error when the system refuses either.
    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Starts the I/O thread. Asynchronous signals stay with the other threads.
    void start();
    // Runs the tasks still posted, then ends and joins the I/O thread.
    void stop();

    // Interest in a socket's events; callable from any thread. False (with
    // errno set) when epoll refuses.
    bool add(int fd, std::uint32_t events, EventHandler* handler);
    bool modify(int fd, std::uint32_t events, EventHandler* handler);
    bool remove(int fd);

    // Runs `task` on the I/O thread after the events it is handling now, so
    // a task may free a handler that an earlier batch of events still named.
    // False when the thread has been stopped (the task is not run).
    bool post(std::function<void()> task);

    // The function called, on the I/O thread, after a batch of events in
    // which a handler noted activity; callable from any thread.
    using ActivityHandler = void (*)(void* context);
    void setActivityHandler(ActivityHandler handler, void* context);
    // Something happened that the user of the library will want to look at:
    // data arrived, output drained, a connection ended. On the I/O thread
    // the report follows the batch of events being handled. Another thread
    // (a caller whose send finds the peer gone) also wakes the I/O thread:
    // the connection no longer has events of its own that would carry the
    // report, and a user that sleeps until told would never hear of it.
    void noteActivity() {
        m_activity.store(true, std::memory_order_release);
        if (std::this_thread::get_id() != m_ioThread.load(std::memory_order_acquire)) wake();
    }

    // Scratch space for reads; only for the I/O thread.
    char* readBuffer() { return m_readBuffer.data(); }
    std::size_t readBufferSize() const { return m_readBuffer.size(); }

private:
    void run();
    void wake();
    bool runTasks();  // true when the loop is to end

    int m_epoll = -1;
    int m_wakeFd = -1;
    std::thread m_thread;
    std::atomic<std::thread::id> m_ioThread{};
    std::vector<char> m_readBuffer;
    std::atomic<bool> m_activity{false};

    // Set together under m_mutex; the handler is read by the I/O thread.
    std::atomic<ActivityHandler> m_activityHandler{nullptr};
    std::atomic<void*> m_activityContext{nullptr};

    std::mutex m_mutex;  // guards the members below
    std::vector<std::function<void()>> m_tasks;
    bool m_stopping = false;
    bool m_stopped = false;
};

}  // namespace net
