#include "net/connection.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>

#include <pthread.h>
#include <sys/epoll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace net {

namespace {

// Reads per readiness report; level-triggered epoll reports again when more
// is waiting, so one busy peer cannot hold the I/O thread.
constexpr int kReadsPerEvent = 4;

// Bytes written per readiness report; epoll reports a writable socket again,
// so the other connections' replies take turns with a large one, and the
// caller waits for the lock at most one such write.
constexpr std::size_t kWritePerEvent = 512 * 1024;

// Bytes one read of the caller's takes at most: requests are small, and a
// longer stream only takes more reads.
constexpr std::size_t kDirectReadSize = 16 * 1024;

// A chunk buffer up to this size (a request's) is kept for the next read
// of the connection; a larger one is given back once read, so an idle
// connection holds next to nothing.
constexpr std::size_t kKeptChunkCapacity = 256;

bool wouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

// sendfile has no MSG_NOSIGNAL: writing to a peer that has gone raises
// SIGPIPE on the writing thread, and its default action ends the process,
// whatever the program did about the signal. While one lives, SIGPIPE is
// blocked on this thread; a SIGPIPE the writes raised is taken off again
// before it is unblocked, so the peer's end is only the error the write
// returns (a call may also raise it and still report bytes written). One
// that was pending before is someone else's and stays.
class BrokenPipeGuard {
public:
    BrokenPipeGuard() {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        m_wasPending = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        m_blocked = ::pthread_sigmask(SIG_BLOCK, &m_pipe, &m_previous) == 0;
    }
    ~BrokenPipeGuard() {
        if (!m_blocked) return;
        if (!m_wasPending) {
            const int error = errno;
            const timespec now{0, 0};
            while (::sigtimedwait(&m_pipe, nullptr, &now) < 0 && errno == EINTR) {}
            errno = error;
        }
        ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    BrokenPipeGuard(const BrokenPipeGuard&) = delete;
    BrokenPipeGuard& operator=(const BrokenPipeGuard&) = delete;

private:
    sigset_t m_pipe;
    sigset_t m_previous;
    bool m_wasPending = false;
    bool m_blocked = false;
};

}  // namespace

Connection::Connection(int fd, EventLoop& loop, ConnectionOwner& owner, bool callerReads)
    : m_fd(fd), m_loop(loop), m_owner(owner), m_callerReads(callerReads) {}

Connection::~Connection() {
    if (m_fdOpen) ::close(m_fd);
}

bool Connection::start() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_interest = EPOLLIN | EPOLLRDHUP;
    m_watched = m_loop.add(m_fd, m_interest, this);
    if (!m_watched) m_valid = false;
    return m_watched;
}

bool Connection::isValid() {
    return m_valid.load(std::memory_order_acquire);
}

const char* Connection::receive(std::uint32_t& length) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_input.empty()) {
        if (m_inputHanded) {
            if (const char* bytes = readDirectLocked(length)) {
                m_emptyReads = 0;
                return bytes;
            }
            if (++m_emptyReads >= kEmptyReadsBeforeWatching) {
                // A connection that stays quiet is the I/O thread's to watch
                // again: a busy caller does not try the socket of every idle
                // connection in each of its rounds.
                m_emptyReads = 0;
                m_inputHanded = false;
                updateInterestLocked();
            }
        }
        if (m_current.capacity() > kKeptChunkCapacity) {
            std::string().swap(m_current);
        } else {
            m_current.clear();
        }
        length = 0;
        return nullptr;
    }
    m_current = std::move(m_input.front());
    m_input.pop_front();
    m_inputBytes -= m_current.size();
    updateInterestLocked();  // resumes reading once below the limit
    length = static_cast<std::uint32_t>(m_current.size());
    return m_current.c_str();
}

const char* Connection::readDirectLocked(std::uint32_t& length) {
    if (m_closed || !m_fdOpen || !m_valid.load(std::memory_order_relaxed)) return nullptr;
    // The I/O thread no longer reads this socket (it has stopped watching
    // its input), so the caller's reads keep the bytes in order.
    char buffer[kDirectReadSize];
    for (;;) {
        const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && wouldBlock(errno)) return nullptr;
        if (got <= 0) {  // end of stream or a socket error
            failLocked();
            return nullptr;
        }
        m_current.assign(buffer, static_cast<std::size_t>(got));
        length = static_cast<std::uint32_t>(got);
        return m_current.c_str();
    }
}

bool Connection::watchInput() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_inputHanded && !m_input.empty()) return false;
    m_listed = false;
    if (!m_inputHanded) return true;
    m_inputHanded = false;
    m_emptyReads = 0;
    // Level-triggered: bytes that came in since the caller's last read are
    // reported at once.
    updateInterestLocked();
    return true;
}

void Connection::send(const void* data, std::uint32_t length) {
    if (!data || length == 0) return;
    const char* bytes = static_cast<const char*>(data);
    std::size_t left = length;

    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed || !m_fdOpen || !m_valid.load(std::memory_order_relaxed)) return;
    if (m_output.empty()) {
        // Nothing queued ahead: hand the bytes straight to the kernel and
        // queue only what it does not take now.
        const std::size_t written = writeLocked(bytes, left);
        if (!m_valid.load(std::memory_order_relaxed)) return;
        bytes += written;
        left -= written;
        if (left == 0) return;
    }
    m_output.append(bytes, left);
    updateInterestLocked();  // the I/O thread writes the rest when writable
}

void Connection::send(const void* head, std::uint32_t headLength, const void* body,
                      std::uint32_t bodyLength) {
    if (!head) headLength = 0;
    if (!body) bodyLength = 0;
    if (headLength == 0 || bodyLength == 0) {
        // One piece: the plain send.
        if (headLength != 0) send(head, headLength);
        if (bodyLength != 0) send(body, bodyLength);
        return;
    }
    const char* headBytes = static_cast<const char*>(head);
    const char* bodyBytes = static_cast<const char*>(body);
    std::size_t headLeft = headLength;
    std::size_t bodyLeft = bodyLength;

    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed || !m_fdOpen || !m_valid.load(std::memory_order_relaxed)) return;
    if (m_output.empty()) {
        std::size_t written = writePartsLocked(headBytes, headLeft, bodyBytes, bodyLeft);
        if (!m_valid.load(std::memory_order_relaxed)) return;
        const std::size_t ofHead = std::min(written, headLeft);
        headBytes += ofHead;
        headLeft -= ofHead;
        written -= ofHead;
        bodyBytes += written;
        bodyLeft -= written;
        if (headLeft == 0 && bodyLeft == 0) return;
    }
    m_output.append(headBytes, headLeft);
    m_output.append(bodyBytes, bodyLeft);
    updateInterestLocked();  // the I/O thread writes the rest when writable
}

void Connection::close() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed) return;
        m_closed = true;
        m_valid = false;
        m_input.clear();
        m_inputBytes = 0;
        std::string().swap(m_current);
        m_output.clear();
    }
    m_owner.retire(this);
}

void Connection::onEvents(std::uint32_t events) {
    if (events & (EPOLLERR | EPOLLHUP | EPOLLRDHUP)) {
        // The peer has closed or reset: unread input is of no further use,
        // and stopping the watch keeps a dead socket from waking us again.
        std::lock_guard<std::mutex> lock(m_mutex);
        failLocked();
        return;
    }
    if (events & EPOLLIN) readAvailable();
    if (events & EPOLLOUT) flushOutput();
}

void Connection::readAvailable() {
    char* buffer = m_loop.readBuffer();
    const std::size_t capacity = m_loop.readBufferSize();
    for (int i = 0; i < kReadsPerEvent; ++i) {
        // Only the I/O thread closes the socket, so it is open here; the
        // lock is needed only to hand the bytes over.
        const ssize_t got = ::recv(m_fd, buffer, capacity, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && wouldBlock(errno)) return;

        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed) return;
        if (got <= 0) {  // end of stream or a socket error
            failLocked();
            return;
        }
        m_input.emplace_back(buffer, static_cast<std::size_t>(got));
        m_loop.noteActivity();
        m_inputBytes += static_cast<std::size_t>(got);
        if (m_callerReads) {
            // The caller reads the rest itself once it has taken this;
            // until it hands the input back, this thread reads no more of
            // it (so the two never read at the same time).
            m_inputHanded = true;
            updateInterestLocked();
            if (m_watched && !m_listed) {
                m_listed = true;
                m_owner.inputHanded(this);
            }
            return;
        }
        if (m_inputBytes >= kInputLimit) {
            updateInterestLocked();  // pauses reading
            return;
        }
        if (static_cast<std::size_t>(got) < capacity) return;
    }
}

void Connection::flushOutput() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed || !m_fdOpen || !m_valid.load(std::memory_order_relaxed)) return;
    flushLocked(kWritePerEvent);
    if (m_valid.load(std::memory_order_relaxed)) updateInterestLocked();
}

void Connection::flushLocked(std::size_t budget) {
    while (!m_output.empty() && budget > 0) {
        const std::size_t length = std::min(m_output.frontLength(), budget);
        const std::size_t written =
            m_output.frontIsFile()
                ? writeFileLocked(m_output.frontFile(), m_output.frontFileOffset(), length)
                : writeLocked(m_output.front(), length);
        if (!m_valid.load(std::memory_order_relaxed)) return;
        m_output.consume(written);
        budget -= written;
        if (written < length) break;  // the socket is full
    }
    if (m_reportDrain.load(std::memory_order_relaxed) && !outputFullLocked()) {
        // A caller holding output back for this connection may go on. The
        // flag is lowered before the report, so a caller that still saw it
        // raised hears the report after.
        m_reportDrain.store(false, std::memory_order_release);
        m_loop.noteActivity();
    }
}

bool Connection::isOutputFull() {
    // Known full, and the drain is to be reported: no need to wait for the
    // lock, which the I/O thread holds while it writes a large reply.
    if (m_reportDrain.load(std::memory_order_acquire)) return true;
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool full = outputFullLocked();
    if (full) m_reportDrain.store(true, std::memory_order_release);
    return full;
}

bool Connection::outputFullLocked() const {
    return m_output.size() >= kOutputLimit || m_output.fileCount() >= kOutputFileLimit;
}

void Connection::sendFile(int fileDescriptor, std::uint64_t length) {
    if (fileDescriptor < 0) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed || !m_fdOpen || !m_valid.load(std::memory_order_relaxed)) {
        ::close(fileDescriptor);
        return;
    }
    // Only the I/O thread writes files. The caller that wrote the first
    // part itself, until the socket was full, spent its time in sendfile
    // (the longest call there is here) instead of on other clients' requests,
    // and the two threads took turns at the connection's lock in the middle
    // of one reply: with many large replies in flight, the slowest of them
    // came a quarter later than from a server with one writer.
    m_output.appendFile(fileDescriptor, static_cast<std::size_t>(length));
    updateInterestLocked();
}

std::size_t Connection::writeLocked(const char* bytes, std::size_t length) {
    return writeLoopLocked(length, [&](std::size_t written) {
        return ::send(m_fd, bytes + written, length - written, MSG_NOSIGNAL | MSG_DONTWAIT);
    });
}

std::size_t Connection::writePartsLocked(const char* head, std::size_t headLength, const char* body,
                                         std::size_t bodyLength) {
    return writeLoopLocked(headLength + bodyLength, [&](std::size_t written) {
        iovec parts[2];
        msghdr message{};
        message.msg_iov = parts;
        if (written < headLength) {
            parts[0] = {const_cast<char*>(head + written), headLength - written};
            parts[1] = {const_cast<char*>(body), bodyLength};
            message.msg_iovlen = 2;
        } else {
            const std::size_t ofBody = written - headLength;
            parts[0] = {const_cast<char*>(body + ofBody), bodyLength - ofBody};
            message.msg_iovlen = 1;
        }
        return ::sendmsg(m_fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    });
}

std::size_t Connection::writeFileLocked(int file, std::size_t offset, std::size_t length) {
    // Bounded per call, so one large file does not hold the lock long.
    constexpr std::size_t kMaxPerCall = 4 * 1024 * 1024;
    BrokenPipeGuard guard;
    return writeLoopLocked(length, [&](std::size_t written) {
        off_t position = static_cast<off_t>(offset + written);
        return ::sendfile(m_fd, file, &position, std::min(length - written, kMaxPerCall));
    });
}

template <typename WriteSome>
std::size_t Connection::writeLoopLocked(std::size_t length, WriteSome writeSome) {
    std::size_t written = 0;
    while (written < length) {
        const ssize_t sent = writeSome(written);
        if (sent > 0) {
            written += static_cast<std::size_t>(sent);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && wouldBlock(errno)) {
            break;
        } else {
            // An error, or a file that ended before the announced length:
            // the bytes the peer was promised cannot come, so it gets none.
            failLocked();
            break;
        }
    }
    return written;
}

void Connection::failLocked() {
    // The owner learns of the end at its next poll.
    if (m_valid.exchange(false, std::memory_order_acq_rel)) m_loop.noteActivity();
    m_output.clear();
    m_reportDrain.store(false, std::memory_order_release);
    if (m_watched) {
        m_loop.remove(m_fd);
        m_watched = false;
    }
}

void Connection::updateInterestLocked() {
    if (!m_watched) return;
    std::uint32_t wanted = EPOLLRDHUP;
    if (m_inputBytes < kInputLimit && !m_inputHanded) wanted |= EPOLLIN;
    if (!m_output.empty()) wanted |= EPOLLOUT;
    if (wanted == m_interest) return;
    if (m_loop.modify(m_fd, wanted, this)) {
        m_interest = wanted;
    } else {
        failLocked();
    }
}

void Connection::detach() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_watched) {
        m_loop.remove(m_fd);
        m_watched = false;
    }
    if (m_fdOpen) {
        ::close(m_fd);
        m_fdOpen = false;
    }
}

void Connection::abandon() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_valid = false;
    m_watched = false;  // the epoll instance goes away with the loop
    if (m_fdOpen) {
        ::close(m_fd);
        m_fdOpen = false;
    }
    m_input.clear();
    m_inputBytes = 0;
    m_output.clear();
    m_reportDrain.store(false, std::memory_order_release);
}

std::size_t Connection::pendingOutput() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_output.size();
}

std::size_t Connection::pendingInput() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_inputBytes;
}

}  // namespace net
