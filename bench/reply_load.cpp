/*
 * Drives load against a local server over nonblocking loopback TCP connections and gathers reply
 * counts, content bytes and per-reply latencies. A Driver owns a set of Connections; each step
 * polls them once, flushes pending output, reads until the socket would block and feeds each
 * Connection's parser, which hands every complete reply to a callback together with its
 * connection. runClosedLoop splits the connections over threads, each with its own Driver, queues
 * a new request on every reply until a shared end time, then merges the per-thread results.
 * runBatch queues all requests up front on one Driver and waits for their replies. Latency is
 * paired by order: the oldest send time on a connection goes to its next reply.
 */
#include "bench/reply_load.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "protocol/reply_frame.h"
#include "protocol/request_frame.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// Makes up to 200 attempts with 50 ms pauses, about 10 s in all, so a server that is still
// starting up can be reached; a new socket is made for each attempt.
int connectTo(std::uint16_t port) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) throw std::runtime_error("socket failed");
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            // TCP_NODELAY sends small requests at once instead of holding them to merge. The
            // socket turns nonblocking only after connect succeeds, so the connect itself blocks.
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            return fd;
        }
        ::close(fd);
        ::usleep(50 * 1000);
    }
    // Reached only after every attempt has failed.
    throw std::runtime_error("cannot connect to port " + std::to_string(port));
}

// One connection: pending output, the send times of the requests in flight
// and a streaming parser of replies (reply frames, or HTTP responses).
struct Connection {
    int fd = -1;
    Protocol protocol = Protocol::Resource;
    std::string out;
    std::size_t outPos = 0;
    // Send times of unanswered requests, oldest first; each completed reply pops the front.
    std::deque<Clock::time_point> inFlight;

    // Counts the bytes of a reply without keeping them.
    ::protocol::ReplyDecoder replies{std::numeric_limits<std::uint32_t>::max(), false};

    // HTTP parse state: Header gathers bytes up to the blank line, Content counts contentLeft down
    // to zero.
    enum class Stage { Header, Content } stage = Stage::Header;
    std::string header;
    std::uint64_t contentLeft = 0;
    // Kept beside contentLeft so finishReply can report the full content size after the countdown.
    std::uint64_t contentSize = 0;
    int httpStatus = 0;

    // Only appends to out; nothing is sent until flush. The send time is taken here, so time spent
    // waiting in out counts toward latency.
    void queue(const std::string& text) {
        if (protocol == Protocol::Http) {
            out += "GET " + text + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        } else {
            out += ::protocol::encodeRequest(text);
        }
        inFlight.push_back(Clock::now());
    }

    // Returns false only on a real send error. On EAGAIN it returns true with outPos kept, e.g.
    // 100 bytes pending, 60 sent, then EAGAIN: outPos is 60 and the next flush sends the last 40.
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
    bool flush() {
        while (outPos < out.size()) {
            ssize_t n = ::send(fd, out.data() + outPos, out.size() - outPos, MSG_NOSIGNAL);
            if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
            outPos += static_cast<std::size_t>(n);
        }
        // An empty out is what makes step stop asking poll for POLLOUT on this connection.
        out.clear();
        outPos = 0;
        return true;
    }

    // Feeds received bytes; calls onReply(ok, contentBytes) per complete reply.
    template <typename F>
    void feed(const char* data, std::size_t size, F&& onReply) {
        // The decoder may complete several replies from one read, so it is drained in a loop;
        // failed replies report 0 bytes.
        if (protocol == Protocol::Resource) {
            std::string_view bytes(data, size);
            while (replies.feed(bytes) == ::protocol::ReplyDecoder::Status::Complete) {
                const ::protocol::Reply reply = replies.take();
                onReply(reply.ok, reply.ok ? reply.size : 0);
            }
            return;
        }
        // Replies can span reads or share one, so parsing alternates between header and content
        // over the chunk.
        std::size_t pos = 0;
        while (pos < size) {
            if (stage == Stage::Content) {
                // E.g. contentLeft 1000 with 300 bytes left in the chunk: takes 300, contentLeft
                // becomes 700, and no reply completes yet.
                std::size_t take =
                    static_cast<std::size_t>(std::min<std::uint64_t>(contentLeft, size - pos));
                contentLeft -= take;
                pos += take;
                if (contentLeft == 0) finishReply(onReply);
                continue;
            }
            pos += feedHttpHeader(data + pos, size - pos);
            // A reply with no content completes right after its header, even when the header used
            // the last bytes of the chunk.
            if (stage == Stage::Content && contentLeft == 0) finishReply(onReply);
        }
    }

    // Takes header bytes up to the blank line that ends them and returns
    // how many it took; at the blank line the content starts.
    std::size_t feedHttpHeader(const char* data, std::size_t size) {
        // The header builds up across reads; the search starts 3 bytes before the new data so a
        // terminator split between reads is still found, e.g. 50 bytes held ending in "\r\n\r"
        // searches from 47.
        const std::size_t before = header.size();
        header.append(data, size);
        const std::size_t end = header.find("\r\n\r\n", before >= 3 ? before - 3 : 0);
        if (end == std::string::npos) return size;
        // Bytes of this chunk up to and including the blank line; the rest belongs to the content.
        const std::size_t taken = end + 4 - before;
        // Keeps the last header line's CRLF so every line, including the last, is followed by one.
        header.resize(end + 2);
        // Offset 9 skips "HTTP/1.1 " to the status digits; shorter headers give status 0.
        httpStatus = header.size() > 12 ? std::atoi(header.c_str() + 9) : 0;
        contentSize = 0;
        for (std::size_t line = header.find("\r\n"); line != std::string::npos;
             line = header.find("\r\n", line + 2)) {
            static const char kLength[] = "content-length:";
            // Header names match case-insensitively; without a Content-Length line the content
            // size stays 0.
            if (::strncasecmp(header.c_str() + line + 2, kLength, sizeof kLength - 1) == 0) {
                contentSize =
                    std::strtoull(header.c_str() + line + 2 + sizeof kLength - 1, nullptr, 10);
            }
        }
        contentLeft = contentSize;
        header.clear();
        stage = Stage::Content;
        return taken;
    }

    template <typename F>
    void finishReply(F&& onReply) {
        // Only status 200 counts as success; any other status still completes a reply and pops its
        // send time, but reports 0 bytes.
        const bool ok = httpStatus == 200;
        onReply(ok, ok ? contentSize : 0);
        stage = Stage::Header;
        header.clear();
    }
};

// One thread's connections and the read buffer they share.
class Driver {
public:
    Driver(std::uint16_t port, int connections, Protocol protocol = Protocol::Resource)
        : m_conns(static_cast<std::size_t>(connections)) {
        for (auto& c : m_conns) {
            c.fd = connectTo(port);
            c.protocol = protocol;
        }
    }
    ~Driver() {
        for (auto& c : m_conns) ::close(c.fd);
    }

    std::vector<Connection>& conns() { return m_conns; }

    // Polls once (up to timeoutMs) and handles what is ready.
    template <typename F>
    bool step(int timeoutMs, F&& onReply) {
        // The poll set is rebuilt each step because POLLOUT is requested only while a connection
        // has unsent output.
        std::vector<pollfd> fds(m_conns.size());
        for (std::size_t i = 0; i < m_conns.size(); ++i) {
            fds[i].fd = m_conns[i].fd;
            fds[i].events = POLLIN | (m_conns[i].out.empty() ? 0 : POLLOUT);
        }
        int n = ::poll(fds.data(), fds.size(), timeoutMs);
        // A timeout or poll error returns true, the same as nothing ready.
        if (n <= 0) return true;
        for (std::size_t i = 0; i < m_conns.size(); ++i) {
            Connection& c = m_conns[i];
            if (fds[i].revents & POLLOUT) {
                // False ends the caller's loop for every connection of this Driver.
                if (!c.flush()) return false;
            }
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                // Reads until the socket would block, taking all data that has arrived in this
                // step.
                for (;;) {
                    ssize_t got = ::recv(c.fd, m_buffer, sizeof m_buffer, 0);
                    if (got > 0) {
                        c.feed(m_buffer, static_cast<std::size_t>(got),
                               [&](bool ok, std::uint64_t size) { onReply(c, ok, size); });
                        continue;
                    }
                    // A closed connection stops the whole run, not only this connection.
                    if (got == 0) return false;  // the server closed
                    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
                    return false;
                }
            }
        }
        return true;
    }

private:
    std::vector<Connection> m_conns;
    // Each Driver has its own buffer, so threads never share one.
    char m_buffer[kReadBufferSize];
};

}  // namespace

// Rounds to the nearest rank: index = q·(n−1)+0.5, truncated. With 5 latencies, q 0.5 gives index
// 2, the median; q 0.99 gives 4.46, so index 4. Sorts a copy on every call.
double LoadResult::percentileMs(double q) const {
    if (latenciesMs.empty()) return 0;
    std::vector<double> sorted = latenciesMs;
    std::sort(sorted.begin(), sorted.end());
    std::size_t index = static_cast<std::size_t>(q * (sorted.size() - 1) + 0.5);
    return sorted[std::min(index, sorted.size() - 1)];
}

namespace {

// Keeps one request per connection in flight, picking texts round-robin with a counter that starts
// at 0 on each thread; requests must not be empty, since the index is taken modulo its size.
LoadResult runClosedLoopOnThisThread(Driver& driver, const std::vector<std::string>& requests,
                                     Clock::time_point start, Clock::time_point end) {
    LoadResult result;
    std::size_t next = 0;
    for (auto& c : driver.conns()) {
        c.queue(requests[next++ % requests.size()]);
        c.flush();
    }
    bool running = true;
    while (running && Clock::now() < end) {
        running = driver.step(10, [&](Connection& c, bool ok, std::uint64_t size) {
            const auto now = Clock::now();
            const auto sent = c.inFlight.front();
            c.inFlight.pop_front();
            // Replies after the end are taken off inFlight but not counted, and no new request
            // follows, so the connection goes idle.
            if (now > end) return;
            ++result.replies;
            if (!ok) ++result.failures;
            result.bytes += size;
            result.latenciesMs.push_back(
                std::chrono::duration<double, std::milli>(now - sent).count());
            c.queue(requests[next++ % requests.size()]);
            c.flush();
        });
    }
    // Capped at end because the last step can run past it by up to the 10 ms poll timeout.
    result.seconds = std::chrono::duration<double>(std::min(Clock::now(), end) - start).count();
    result.complete = running;
    return result;
}

}  // namespace

LoadResult runClosedLoop(std::uint16_t port, int connections,
                         const std::vector<std::string>& requests,
                         std::chrono::milliseconds duration, Protocol protocol, int threads) {
    // Threads are held between 1 and the connection count; connections are dealt evenly, e.g. 10
    // over 3 threads gives 4, 3, 3.
    threads = std::max(1, std::min(threads, connections));
    std::vector<std::unique_ptr<Driver>> drivers;
    for (int i = 0; i < threads; ++i) {
        const int share = connections / threads + (i < connections % threads ? 1 : 0);
        drivers.push_back(std::make_unique<Driver>(port, share, protocol));
    }
    const auto start = Clock::now();
    const auto end = start + duration;
    std::vector<LoadResult> parts(drivers.size());
    std::vector<std::thread> workers;
    // Thread 0's Driver runs on the calling thread; all threads share the same start and end.
    for (std::size_t i = 1; i < drivers.size(); ++i) {
        workers.emplace_back(
            [&, i] { parts[i] = runClosedLoopOnThisThread(*drivers[i], requests, start, end); });
    }
    parts[0] = runClosedLoopOnThisThread(*drivers[0], requests, start, end);
    for (auto& w : workers) w.join();
    // Merged seconds is the longest thread's; complete holds only if every thread finished without
    // a failed step.
    LoadResult result = std::move(parts[0]);
    for (std::size_t i = 1; i < parts.size(); ++i) {
        result.replies += parts[i].replies;
        result.failures += parts[i].failures;
        result.bytes += parts[i].bytes;
        result.seconds = std::max(result.seconds, parts[i].seconds);
        result.complete = result.complete && parts[i].complete;
        result.latenciesMs.insert(result.latenciesMs.end(), parts[i].latenciesMs.begin(),
                                  parts[i].latenciesMs.end());
    }
    return result;
}

// Request i goes to connection i modulo the count, so a connection can pipeline several, e.g. 10
// requests over 4 connections gives 3, 3, 2, 2. Ends when every reply is counted, a step fails or
// the deadline passes.
LoadResult runBatch(std::uint16_t port, int connections, const std::vector<std::string>& requests,
                    std::chrono::milliseconds deadline) {
    auto driver = std::make_unique<Driver>(port, connections);
    LoadResult result;
    const auto start = Clock::now();
    auto last = start;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        driver->conns()[i % driver->conns().size()].queue(requests[i]);
    }
    // One flush each; what the socket does not take now is sent by later steps on POLLOUT.
    for (auto& c : driver->conns()) c.flush();
    bool running = true;
    while (running && result.replies < requests.size() && Clock::now() < start + deadline) {
        running = driver->step(10, [&](Connection& c, bool ok, std::uint64_t size) {
            last = Clock::now();
            const auto sent = c.inFlight.front();
            c.inFlight.pop_front();
            ++result.replies;
            if (!ok) ++result.failures;
            result.bytes += size;
            result.latenciesMs.push_back(
                std::chrono::duration<double, std::milli>(last - sent).count());
        });
    }
    // With no replies, last equals start, so seconds is 0 and the rates report 0.
    result.seconds = std::chrono::duration<double>(last - start).count();
    result.complete = result.replies == requests.size();
    return result;
}

}  // namespace bench
