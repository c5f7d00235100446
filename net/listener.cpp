#include "net/listener.h"

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net {

namespace {

constexpr std::int32_t kKindTcpStream = 3;

std::string describe(const ListenDesc& desc) {
    return std::string(desc.address ? desc.address : "(no address)") + ":" +
           std::to_string(desc.port);
}

[[noreturn]] void throwSystemError(int error, const char* what, const ListenDesc& desc) {
    throw std::system_error(error, std::generic_category(),
                            std::string("net: cannot ") + what + " " + describe(desc));
}

}  // namespace

Listener::Listener(const ListenDesc& desc, Adopt adopt, EventLoop* loop, DescriptorReserve* reserve,
                   TurnedAway turnedAway)
    : m_port(desc.port),
      m_adopt(std::move(adopt)),
      m_reserve(reserve),
      m_turnedAway(std::move(turnedAway)) {
    if (desc.kind != kKindTcpStream) {
        throw std::invalid_argument("net: cannot listen on " + describe(desc) +
                                    ": unknown socket kind " + std::to_string(desc.kind));
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(desc.port);
    if (!desc.address || ::inet_pton(AF_INET, desc.address, &address.sin_addr) != 1) {
        throw std::invalid_argument("net: cannot listen on " + describe(desc) +
                                    ": not a dotted IPv4 address");
    }

    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) throwSystemError(errno, "create a socket for", desc);
    // A restarted server rebinds at once despite connections of its previous
    // life in TIME_WAIT; a port another socket listens on still fails.
    const int on = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(m_fd);
        throwSystemError(error, "bind", desc);
    }
    if (::listen(m_fd, SOMAXCONN) != 0) {
        const int error = errno;
        ::close(m_fd);
        throwSystemError(error, "listen on", desc);
    }
    // Edge-triggered: one report per arrival, none while connections merely
    // wait in the queue. Connections queued before this call are covered by
    // the flag's initial value.
    m_reportTo = loop;
    if (loop && loop->add(m_fd, EPOLLIN | EPOLLET, this)) m_loop = loop;
}

Listener::~Listener() {
    stop();
}

void Listener::stop() {
    if (m_fd >= 0) {
        if (m_loop) {
            m_loop->remove(m_fd);
            m_loop = nullptr;
        }
        ::close(m_fd);
        m_fd = -1;
    }
}

void Listener::onEvents(std::uint32_t) {
    m_maybePending.store(true, std::memory_order_release);
    m_reportTo->noteActivity();
}

bool Listener::turnAwayOne() {
    if (!m_reserve) return false;
    bool closed = false;
    const bool spent = m_reserve->spend([&] {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        ::close(fd);
        closed = true;
        // Told while the reserve's descriptor is free: whoever hears may
        // need one (to write a log line, say).
        if (m_turnedAway) m_turnedAway();
    });
    return spent && closed;
}

bool Listener::accept(INetSocket*& socket) {
    if (m_fd < 0) return false;
    // Lowered before asking the system: a connection that arrives after the
    // queue was found empty below raises it again through its own report.
    if (m_loop && !m_maybePending.exchange(false, std::memory_order_acq_rel)) return false;
    for (;;) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            // A connection that died while queued is skipped.
            if (error == EINTR || error == ECONNABORTED || error == EPROTO) continue;
            // Out of descriptors: the connection cannot be served, but its
            // client hears so at once instead of waiting in the queue, and
            // the queue empties, so the listener is not reported ready again
            // and again. Served again once descriptors are free.
            if ((error == EMFILE || error == ENFILE) && turnAwayOne()) continue;
            // Anything but an empty queue (out of descriptors without a
            // reserve, say) leaves a pending connection for the next call,
            // which must ask again.
            if (error != EAGAIN && error != EWOULDBLOCK) {
                m_maybePending.store(true, std::memory_order_release);
            }
            return false;
        }
        // Replies go out as several small writes; do not hold them back.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (INetSocket* adopted = m_adopt(fd)) {
            // More may be queued behind it, and no new report will say so:
            // the caller's next call asks again.
            m_maybePending.store(true, std::memory_order_release);
            socket = adopted;
            return true;
        }
    }
}

}  // namespace net
