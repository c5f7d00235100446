#include "platform/wake_signal.h"

#include <cerrno>
#include <cstdint>
#include <system_error>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

WakeSignal::WakeSignal() : m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (m_fd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

WakeSignal::~WakeSignal() {
    ::close(m_fd);
}

void WakeSignal::notify() {
    // Set before the write, so a waiter that finds it clear will see the
    // write; a waiter that finds it set returns without sleeping.
    if (m_bPending.exchange(true, std::memory_order_acq_rel)) return;
    const std::uint64_t one = 1;
    // A full counter (never in practice) already means "notified".
    while (::write(m_fd, &one, sizeof one) < 0 && errno == EINTR) {}
}

void WakeSignal::wait(ProcessWatch watch, int nTimeoutMilliseconds) {
    std::uint64_t value;
    if (m_bPending.exchange(false, std::memory_order_acq_rel)) {
        // Notified since the last wait: no sleep. The counter is emptied
        // (a notifier may not have written it yet; then the next wait
        // returns at once, which is harmless).
        while (::read(m_fd, &value, sizeof value) < 0 && errno == EINTR) {}
        return;
    }
    pollfd entries[2] = {{m_fd, POLLIN, 0}, {watch, POLLIN, 0}};
    const nfds_t count = watch == kNoProcessWatch ? 1 : 2;
    int ready;
    do {
        ready = ::poll(entries, count, nTimeoutMilliseconds < 0 ? -1 : nTimeoutMilliseconds);
    } while (ready < 0 && errno == EINTR);
    m_bPending.store(false, std::memory_order_release);
    while (::read(m_fd, &value, sizeof value) < 0 && errno == EINTR) {}
}

}  // namespace platform
