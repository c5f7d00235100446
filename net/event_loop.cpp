#include "net/event_loop.h"

#include <cerrno>
#include <csignal>
#include <system_error>

#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace net {

namespace {

constexpr std::size_t kReadBufferSize = 64 * 1024;
constexpr int kMaxEvents = 64;

// Blocks every asynchronous signal in the calling thread until destroyed;
// a thread started meanwhile inherits the mask. Faults stay deliverable so
// that a crash handler still sees a fault on the I/O thread.
class AsyncSignalsBlocked {
public:
    AsyncSignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) {
            sigdelset(&all, fault);
        }
        pthread_sigmask(SIG_BLOCK, &all, &m_previous);
    }
    ~AsyncSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }

private:
    sigset_t m_previous;
};

}  // namespace

EventLoop::EventLoop() : m_readBuffer(kReadBufferSize) {
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (m_epoll < 0) {
        throw std::system_error(errno, std::generic_category(), "net: epoll_create1");
    }
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0) {
        const int error = errno;
        ::close(m_epoll);
        throw std::system_error(error, std::generic_category(), "net: eventfd");
    }
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = nullptr;  // a null handler marks the wake-up fd
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wakeFd, &event) != 0) {
        const int error = errno;
        ::close(m_wakeFd);
        ::close(m_epoll);
        throw std::system_error(error, std::generic_category(), "net: epoll_ctl");
    }
}

EventLoop::~EventLoop() {
    stop();
    ::close(m_wakeFd);
    ::close(m_epoll);
}

void EventLoop::start() {
    AsyncSignalsBlocked blocked;
    m_thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "net-io");
        m_ioThread.store(std::this_thread::get_id(), std::memory_order_release);
        run();
    });
}

void EventLoop::stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    if (m_thread.joinable()) {
        wake();
        m_thread.join();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopped = true;
    m_tasks.clear();  // only left when the thread never ran or epoll failed
}

bool EventLoop::add(int fd, std::uint32_t events, EventHandler* handler) {
    epoll_event event{};
    event.events = events;
    event.data.ptr = handler;
    return ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) == 0;
}

bool EventLoop::modify(int fd, std::uint32_t events, EventHandler* handler) {
    epoll_event event{};
    event.events = events;
    event.data.ptr = handler;
    return ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &event) == 0;
}

bool EventLoop::remove(int fd) {
    return ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr) == 0;
}

bool EventLoop::post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopped || !m_thread.joinable()) return false;
        m_tasks.push_back(std::move(task));
    }
    wake();
    return true;
}

void EventLoop::wake() {
    const std::uint64_t one = 1;
    // A full counter still leaves the fd readable, so a failed write loses nothing.
    [[maybe_unused]] ssize_t written = ::write(m_wakeFd, &one, sizeof one);
}

bool EventLoop::runTasks() {
    std::vector<std::function<void()>> tasks;
    bool stopping = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        tasks.swap(m_tasks);
        stopping = m_stopping;
    }
    for (auto& task : tasks) task();
    if (!stopping) return false;
    // Tasks posted while the ones above ran still belong to this life.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_tasks.empty()) return false;
    m_stopped = true;  // from here on post() refuses, so no task is lost
    return true;
}

void EventLoop::setActivityHandler(ActivityHandler handler, void* context) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The context first: the I/O thread reads the handler, then the context.
    m_activityHandler.store(nullptr, std::memory_order_release);
    m_activityContext.store(context, std::memory_order_release);
    m_activityHandler.store(handler, std::memory_order_release);
}

void EventLoop::run() {
    epoll_event events[kMaxEvents];
    for (;;) {
        const int count = ::epoll_wait(m_epoll, events, kMaxEvents, -1);
        if (count < 0 && errno != EINTR) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopped = true;
            return;
        }
        for (int i = 0; i < count; ++i) {
            auto* handler = static_cast<EventHandler*>(events[i].data.ptr);
            if (handler) {
                handler->onEvents(events[i].events);
            } else {
                std::uint64_t counter;
                [[maybe_unused]] ssize_t got = ::read(m_wakeFd, &counter, sizeof counter);
            }
        }
        if (m_activity.exchange(false, std::memory_order_acq_rel)) {
            if (ActivityHandler handler = m_activityHandler.load(std::memory_order_acquire)) {
                handler(m_activityContext.load(std::memory_order_acquire));
            }
        }
        // Tasks run only between batches: a handler freed by a task can no
        // longer appear in a batch taken after the task ran.
        if (runTasks()) break;
    }
}

}  // namespace net
