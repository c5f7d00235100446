/*
 * Runs a loopback TCP server whose accept thread gives each connection its own thread. Each
 * connection reads length-prefixed request frames and answers with a reply header and the first
 * m_first bytes of the content. It then blocks on m_changed until finish() or cut() sets m_ending.
 * Both calls change m_ending only from Waiting, so the first one decides for every connection and
 * the state never returns to Waiting. The destructor sets m_stopping, calls cut() to wake waiting
 * threads, then joins the acceptor before the connection threads, so no thread is added while they
 * are joined.
 */
#include "tests/support/cut_off_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "protocol/reply_frame.h"

namespace testsupport {

namespace {

// Loops until every byte is sent; MSG_NOSIGNAL makes a vanished peer give a false return rather
// than SIGPIPE, and a zero return also counts as failure.
bool SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Keeps reading until exactly `size` bytes have arrived; an orderly close (recv returns 0) before
// that yields false.
bool ReceiveExactly(int fd, char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

CutOffServer::CutOffServer(std::uint16_t port, std::uint32_t size, std::uint32_t first)
    : m_size(size), m_first(first < size ? first : size) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // On any failure m_listenFd stays -1 and no thread starts, which listening() reports.
    if (fd < 0) return;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0) {
        ::close(fd);
        return;
    }
    m_listenFd = fd;
    // Started only once m_listenFd holds the listening socket, since acceptLoop polls it.
    m_acceptor = std::thread([this] { acceptLoop(); });
}

CutOffServer::~CutOffServer() {
    m_stopping = true;
    // Wakes every serve thread waiting for its ending, so the joins below can return.
    cut();
    if (m_acceptor.joinable()) m_acceptor.join();
    for (std::thread& connection : m_connections) connection.join();
    if (m_listenFd >= 0) ::close(m_listenFd);
}

std::string CutOffServer::Content(std::uint32_t size) {
    std::string content(size, '\0');
    for (std::uint32_t i = 0; i < size; ++i)
        content[i] = static_cast<char>((i * 7u + i / 251u) & 0xffu);
    return content;
}

void CutOffServer::finish() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The predicate in serve() is checked before waiting, so a connection that reaches its wait
    // after this call also goes on at once.
    if (m_ending == Ending::Waiting) m_ending = Ending::Finish;
    m_changed.notify_all();
}

void CutOffServer::cut() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_ending == Ending::Waiting) m_ending = Ending::Cut;
    m_changed.notify_all();
}

void CutOffServer::acceptLoop() {
    while (!m_stopping) {
        pollfd entry{m_listenFd, POLLIN, 0};
        // The 50 ms timeout lets the loop see m_stopping even when no connection arrives.
        if (::poll(&entry, 1, 50) <= 0) continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Threads end only with the server: the destructor joins them.
        m_connections.emplace_back([this, fd] {
            serve(fd);
            ::close(fd);
        });
    }
}

void CutOffServer::serve(int fd) {
    const std::string content = Content(m_size);
    for (;;) {
        unsigned char length[4];
        if (!ReceiveExactly(fd, reinterpret_cast<char*>(length), sizeof length)) return;
        // The length is little-endian: bytes 05 00 00 00 give a 5-byte text.
        std::string text(static_cast<std::size_t>(length[0]) | (length[1] << 8) |
                             (length[2] << 16) | (static_cast<std::size_t>(length[3]) << 24),
                         '\0');
        if (!ReceiveExactly(fd, text.data(), text.size())) return;
        ++m_requests;
        // "getfile,<name>,<base URL>[,...]"
        const std::size_t nameStart = text.find(',') + 1;
        const std::string name = text.substr(nameStart, text.find(',', nameStart) - nameStart);
        const std::string header = protocol::replyHeader(name, m_size);
        if (!SendAll(fd, header.data(), header.size()) || !SendAll(fd, content.data(), m_first))
            return;
        std::unique_lock<std::mutex> lock(m_mutex);
        // With Finish, each connection sends the rest and reads its next request, and every later
        // reply passes this wait at once.
        m_changed.wait(lock, [this] { return m_ending != Ending::Waiting; });
        if (m_ending == Ending::Cut) return;
        lock.unlock();
        if (!SendAll(fd, content.data() + m_first, m_size - m_first)) return;
    }
}

}  // namespace testsupport
