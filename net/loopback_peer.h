#pragma once
// Test and benchmark helpers: a plain blocking TCP client on 127.0.0.1, a
// free-port probe, and polling with a deadline.

#include "common/net.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net::testing {

// Calls `condition` every few milliseconds until it holds or `timeout` ends.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A port on 127.0.0.1 that nothing listened on a moment ago.
inline std::uint16_t probeFreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::system_error(errno, std::generic_category(), "probe port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

// Listens on a free loopback port, trying again should another process take
// the probed port first.
inline INetListener* listenOnFreePort(INet& net, std::uint16_t& port) {
    for (int attempt = 0;; ++attempt) {
        port = probeFreePort();
        try {
            return net.listen(ListenDesc{"127.0.0.1", port, 3, 0, 0});
        } catch (const std::system_error& error) {
            if (error.code().value() != EADDRINUSE || attempt == 20) throw;
        }
    }
}

// The client end of a connection, blocking, with deadlines on every wait.
class LoopbackPeer {
public:
    explicit LoopbackPeer(std::uint16_t port, int receiveBufferSize = 0) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
        if (receiveBufferSize > 0) {
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferSize, sizeof receiveBufferSize);
        }
        const sockaddr_in address = loopback(port);
        if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            const int error = errno;
            ::close(m_fd);
            throw std::system_error(error, std::generic_category(), "connect");
        }
    }
    ~LoopbackPeer() { closeNow(); }
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    int fd() const { return m_fd; }

    void sendAll(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t sent =
                ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) continue;
            if (sent <= 0) throw std::system_error(errno, std::generic_category(), "send");
            done += static_cast<std::size_t>(sent);
        }
    }

    // Up to `most` bytes, waiting at most `timeout` for the first of them;
    // empty on timeout or end of stream.
    std::string readSome(std::size_t most,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        if (!waitReadable(timeout)) return {};
        std::string bytes(std::min<std::size_t>(most, 1024 * 1024), '\0');
        const ssize_t got = ::recv(m_fd, bytes.data(), bytes.size(), 0);
        bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return bytes;
    }

    // Exactly `count` bytes unless the stream ends or stalls for `timeout`.
    std::string readExactly(std::size_t count,
                            std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::string bytes;
        while (bytes.size() < count) {
            std::string more = readSome(count - bytes.size(), timeout);
            if (more.empty()) break;
            bytes += more;
        }
        return bytes;
    }

    // True when the server's end has closed within the timeout.
    bool waitForEnd(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        // Whatever the server still sent before its end is skipped.
        char skipped[64 * 1024];
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (!waitReadable(std::chrono::milliseconds(100))) continue;
            const ssize_t got = ::recv(m_fd, skipped, sizeof skipped, 0);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return true;
        }
        return false;
    }

    // Closes with a reset instead of an orderly end.
    void reset() {
        const linger hard{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        closeNow();
    }

    void closeNow() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    bool waitReadable(std::chrono::milliseconds timeout) {
        pollfd entry{m_fd, POLLIN, 0};
        for (;;) {
            const int ready = ::poll(&entry, 1, static_cast<int>(timeout.count()));
            if (ready < 0 && errno == EINTR) continue;
            return ready > 0;
        }
    }

    int m_fd = -1;
};

// Polls `listener` until it hands out a connection.
inline INetSocket* acceptWithin(INetListener& listener,
                                std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    INetSocket* socket = nullptr;
    waitUntil([&] { return listener.accept(socket); }, timeout);
    return socket;
}

// Receives every chunk available now and appends it to `into`.
inline void drain(INetSocket& socket, std::string& into) {
    std::uint32_t length = 0;
    while (const char* chunk = socket.receive(length)) into.append(chunk, length);
}

}  // namespace net::testing
