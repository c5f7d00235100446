/*
 * Implements the loopback client stream with POSIX sockets. connect stores the socket in m_fd,
 * which every other method checks, and any failed send or receive closes it, so isOpen turns
 * false. Receives wait with poll, on the socket and optionally on a WakeSignal's descriptor. The
 * string overload reads through a stack buffer into the pointer overload.
 */
#include "platform/loopback_stream.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "platform/wake_signal.h"

namespace platform {

LoopbackStream::~LoopbackStream() {
    close();
}

bool LoopbackStream::connect(std::uint16_t port) {
    // Closing first means a reconnect never leaks the old descriptor.
    close();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int result;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(fd);
        return false;
    }
    // Requests are small and answered at once: do not hold them back.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // m_fd is set only after success, so a failed connect leaves the stream closed.
    m_fd = fd;
    return true;
}

bool LoopbackStream::sendAll(const std::string& bytes) {
    std::size_t sent = 0;
    while (m_fd >= 0 && sent < bytes.size()) {
        // MSG_NOSIGNAL makes a send to a vanished peer fail with an error instead of raising
        // SIGPIPE; a partial send loops on the rest.
        const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            close();
            return false;
        }
    }
    // False also when the stream was already closed; true for an empty string on an open stream.
    return m_fd >= 0;
}

LoopbackStream::Received LoopbackStream::receiveSome(std::string& out,
                                                     std::chrono::milliseconds timeout) {
    // 64 KB on the stack bounds one call; out grows only on Data.
    char buffer[64 * 1024];
    std::size_t received = 0;
    const Received result = receiveSome(buffer, sizeof buffer, received, timeout);
    if (result == Received::Data) out.append(buffer, received);
    return result;
}

LoopbackStream::Received LoopbackStream::receiveSome(char* data, std::size_t capacity,
                                                     std::size_t& received,
                                                     std::chrono::milliseconds timeout,
                                                     WakeSignal* wake) {
    // Reset first so received reads 0 on every outcome but Data.
    received = 0;
    if (m_fd < 0) return Received::Closed;
    // As WakeSignal::wait: a notification since the last wait ends this one
    // at once; one that comes while polling makes its descriptor readable.
    const auto consume = [wake] {
        std::uint64_t value;
        // Clears the pending flag and drains the descriptor, so the same notification does not end
        // a later wait.
        wake->m_bPending.store(false, std::memory_order_release);
        while (::read(wake->m_fd, &value, sizeof value) < 0 && errno == EINTR) {}
    };
    if (wake && wake->m_bPending.load(std::memory_order_acquire)) {
        consume();
        return Received::Woken;
    }
    pollfd entries[2] = {{m_fd, POLLIN, 0}, {wake ? wake->m_fd : -1, POLLIN, 0}};
    const int ready = ::poll(entries, wake ? 2 : 1, static_cast<int>(timeout.count()));
    // An interrupted poll reports Timeout rather than retrying, leaving the caller's loop to
    // decide whether to wait again.
    if (ready == 0 || (ready < 0 && errno == EINTR)) return Received::Timeout;
    if (ready < 0) {
        close();
        return Received::Closed;
    }
    // No event on the socket means the wake descriptor ended the poll; when both are ready the
    // socket wins and the notification stays for the next call.
    if (entries[0].revents == 0) {
        consume();
        return Received::Woken;
    }
    ssize_t n;
    do {
        n = ::recv(m_fd, data, capacity, 0);
    } while (n < 0 && errno == EINTR);
    // recv returns 0 when the peer shut down; that and an error both close the stream.
    if (n <= 0) {
        close();
        return Received::Closed;
    }
    received = static_cast<std::size_t>(n);
    return Received::Data;
}

void LoopbackStream::close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

}  // namespace platform
