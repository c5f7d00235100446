/*
 * Client side of the framed protocol over loopback TCP for tests, plus thin wrappers around the
 * protocol's request helpers. TcpClient owns one socket and closes it on destruction, on
 * reassignment and before each connect. Each read turns its timeout into one deadline and waits
 * with poll until that deadline. readReply pulls exactly as many bytes as the decoder still wants,
 * so several replies sent on one connection are read one at a time and in order.
 */
#include "tests/support/resource_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "protocol/reply_frame.h"
#include "protocol/request_frame.h"

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A deadline already passed gives 0, so poll checks once and returns at once.
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on fd until the deadline; false on timeout.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        int r = ::poll(&p, 1, msLeft(deadline));
        if (r > 0) return true;
        if (r == 0) return false;
        // EINTR retries with the time still left. Any other poll error counts like a timeout. A
        // hang-up or error event returns true, and the recv that follows reports it.
        if (errno != EINTR) return false;
    }
}

}  // namespace

std::string withSha256(const std::string& text, const std::string& sha256Hex) {
    return protocol::withSha256(text, sha256Hex);
}

std::string encodeFrame(const std::string& text) {
    return protocol::encodeRequest(text);
}

TcpClient::~TcpClient() {
    close();
}

TcpClient::TcpClient(TcpClient&& other) noexcept : m_fd(other.m_fd) {
    other.m_fd = -1;
}

TcpClient& TcpClient::operator=(TcpClient&& other) noexcept {
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

bool TcpClient::connect(std::uint16_t port, std::chrono::milliseconds timeout) {
    close();
    // A refused connect is retried every 20 ms until the deadline, for a server still starting. At
    // least one attempt is made even with a zero timeout.
    const auto deadline = Clock::now() + timeout;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (;;) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A failure to create a socket returns false at once, without retrying.
        if (fd < 0) return false;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            m_fd = fd;
            return true;
        }
        ::close(fd);
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool TcpClient::sendRaw(const std::string& bytes) {
    if (m_fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE, which would
        // kill the test.
        ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::string> TcpClient::readExactly(std::size_t n,
                                                  std::chrono::milliseconds timeout) {
    if (m_fd < 0) return std::nullopt;
    const auto deadline = Clock::now() + timeout;
    // The buffer grows with what arrives: a bogus length read from a broken
    // reply must not allocate gigabytes up front.
    std::string out;
    char buf[65536];
    while (out.size() < n) {
        if (!waitFor(m_fd, POLLIN, deadline)) return std::nullopt;
        // Each recv is capped at what is still missing. Example: n = 10 with 4 bytes read asks for
        // at most 6, so later bytes stay on the socket. End of stream before n bytes discards the
        // partial data.
        ssize_t r = ::recv(m_fd, buf, std::min(sizeof buf, n - out.size()), 0);
        if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (r <= 0) return std::nullopt;
        out.append(buf, static_cast<std::size_t>(r));
    }
    return out;
}

std::optional<Reply> TcpClient::readReply(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // Asks for no more than the reply still lacks: what follows it stays
    // on the socket for the next read.
    protocol::ReplyDecoder decoder;
    for (;;) {
        const std::size_t wanted = decoder.wanted();
        auto bytes = readExactly(wanted, std::chrono::milliseconds(msLeft(deadline)));
        if (!bytes) return std::nullopt;
        std::string_view piece(*bytes);
        // Any status other than Complete loops back for the amount the decoder now wants, until
        // the shared deadline runs out.
        if (decoder.feed(piece) != protocol::ReplyDecoder::Status::Complete) continue;
        protocol::Reply decoded = decoder.take();
        Reply reply;
        reply.name = std::move(decoded.name);
        reply.ok = decoded.ok;
        reply.data = std::move(decoded.content);
        return reply;
    }
}

std::string TcpClient::readAvailable(std::chrono::milliseconds window) {
    std::string out;
    if (m_fd < 0) return out;
    const auto deadline = Clock::now() + window;
    char buf[65536];
    // Reads until the window ends or the peer closes, and returns whatever arrived, possibly
    // nothing.
    while (waitFor(m_fd, POLLIN, deadline)) {
        ssize_t r = ::recv(m_fd, buf, sizeof buf, 0);
        if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (r <= 0) break;
        out.append(buf, static_cast<std::size_t>(r));
    }
    return out;
}

bool TcpClient::waitPeerClosed(std::chrono::milliseconds timeout) {
    if (m_fd < 0) return true;
    const auto deadline = Clock::now() + timeout;
    char buf[65536];
    for (;;) {
        // The deadline passing while the connection is still open returns false. End of stream or
        // a receive error such as a reset returns true; with no socket at all, it counts as
        // closed.
        if (!waitFor(m_fd, POLLIN, deadline)) return false;
        ssize_t r = ::recv(m_fd, buf, sizeof buf, 0);
        if (r == 0) return true;
        if (r < 0 && errno != EINTR && errno != EAGAIN) return true;
        // Data still arriving is read and dropped.
    }
}

void TcpClient::close() {
    // Closing twice does nothing, since m_fd becomes -1.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

}  // namespace testsupport
