/*
 * Serves files under a root directory over HTTP/1.1 on loopback, with per-path rules that make
 * chosen requests fail, stall, reset, trickle or wait for release. An accept thread hands each
 * connection to a worker thread that loops readRequest, skipBody and answer until one of them ends
 * the connection. answer consumes one use of the path's rule through takeBehaviour, which also
 * counts the request. Rules, extra headers, counters and the released set share one mutex between
 * the test thread and the workers. The destructor wakes every blocking wait through a pipe, then
 * joins the acceptor before the workers.
 */
#include "tests/support/http_origin.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <list>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace {

// Web pages served to a browser need their type; everything else is bytes.
std::string contentType(const std::string& path) {
    // Suffix checks are case-sensitive, so "INDEX.HTML" gets application/octet-stream.
    auto endsWith = [&](const char* suffix) {
        std::string text(suffix);
        return path.size() >= text.size() &&
               path.compare(path.size() - text.size(), text.size(), text) == 0;
    };
    if (endsWith(".html") || endsWith(".htm")) return "text/html; charset=utf-8";
    if (endsWith(".js")) return "text/javascript; charset=utf-8";
    if (endsWith(".wasm")) return "application/wasm";
    if (endsWith(".png")) return "image/png";
    return "application/octet-stream";
}

}  // namespace

namespace {

// readRequest gives up with 431 once more than 64 KiB are buffered without a blank line.
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
// A Slow reply goes out in 10 pieces with nine 150 ms pauses between them, about 1.35 s whatever
// the file's size.
constexpr int kSlowPieces = 10;
constexpr std::chrono::milliseconds kSlowPause(150);
// LateHeaders delays the whole answer, status line included, by two seconds.
constexpr std::chrono::milliseconds kLateHeadersPause(2000);

// The request path without query or fragment.
std::string stripQuery(const std::string& target) {
    // "/a.js?v=2#x" becomes "/a.js"; rules, counts and headers are all keyed this way.
    std::size_t cut = target.find_first_of("?#");
    return cut == std::string::npos ? target : target.substr(0, cut);
}

bool hasDotDotSegment(const std::string& path) {
    std::size_t start = 0;
    // Checks each '/'-separated segment, including an empty last one: "/a/../b" and "/.." match,
    // while "/a..b" and "/..." do not.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0 && end - start == 2) return true;
        start = end + 1;
    }
    return false;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    // The end also drops '\r', so the carriage return of a line ending is removed.
    std::size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Whether a comma-separated header value holds `token` (case-insensitive).
bool headerHasToken(const std::string& value, const std::string& token) {
    // "Keep-Alive, Upgrade" holds "keep-alive"; the value is lowercased, so `token` must be given
    // in lowercase.
    std::stringstream in(lower(value));
    std::string item;
    while (std::getline(in, item, ','))
        if (trim(item) == token) return true;
    return false;
}

const char* reasonPhrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 302: return "Found";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        default: return "Unknown";
    }
}

std::string htmlBody(int status) {
    std::string title = std::to_string(status) + " " + reasonPhrase(status);
    return "<html><head><title>" + title + "</title></head><body><h1>" + title +
           "</h1></body></html>\n";
}

struct Request {
    std::string method;
    std::string path;  // without the query
    // Set from the version and then from any Connection header: HTTP/1.1 defaults to true,
    // HTTP/1.0 to false.
    bool keepAlive = true;
    bool http10 = false;  // an HTTP/1.0 client must be told when the connection stays
    std::size_t bodyLength = 0;
};

// A closing answer always says so; HTTP/1.1 keep-alive is the default and needs no header, but a
// 1.0 client that asked for keep-alive is told explicitly.
std::string connectionHeader(const Request& request) {
    if (!request.keepAlive) return "Connection: close\r\n";
    return request.http10 ? "Connection: keep-alive\r\n" : "";
}

}  // namespace

struct HttpOrigin::Impl {
    std::string root;
    std::uint16_t port = 0;
    int listenFd = -1;
    // Written once on destruction; every wait polls its read end, so one
    // byte wakes every thread at once.
    int wakePipe[2] = {-1, -1};
    std::atomic<bool> stopping{false};
    std::thread acceptThread;

    ~Impl();

    struct Rule {
        Behaviour behaviour = Behaviour::Serve;
        // takeBehaviour counts remaining down per request and erases the rule when it reaches 0; a
        // rule stored with 0 never runs out.
        int remaining = 0;  // 0: for good
    };
    mutable std::mutex mutex;  // guards rules and the counters
    std::map<std::string, Rule> rules;
    // Inserted as-is into 200 answers between Content-Length and Connection, so each stored line
    // must end in \r\n.
    std::map<std::string, std::string> headers;  // extra lines of 200 answers
    std::map<std::string, int> counts;
    // Set by release() and cleared only when setBehaviour sets Held again for that path; held
    // workers poll it every 20 ms.
    std::set<std::string> released;  // paths whose held requests may go on
    int total = 0;
    std::atomic<int> accepted{0};

    struct Worker {
        std::thread thread;
        // Set by the worker when serveConnection returns, so reapFinishedWorkers joins only
        // threads that have finished.
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex workersMutex;
    std::list<Worker> workers;

    void acceptLoop();
    void reapFinishedWorkers();
    void serveConnection(int fd);

    // Waits for `events` on fd; false when stopping or on error.
    bool waitFd(int fd, short events, int timeoutMs = -1);
    // Pauses for `d` unless the origin stops meanwhile; false when stopping.
    bool pause(std::chrono::milliseconds d);
    bool sendAll(int fd, const char* data, std::size_t size);
    bool sendAll(int fd, const std::string& s) { return sendAll(fd, s.data(), s.size()); }

    // Reads one request head into `buffer`; false when the connection ends.
    enum class ReadResult { Ok, Closed, TooLarge, Bad };
    ReadResult readRequest(int fd, std::string& buffer, Request& request);
    bool skipBody(int fd, std::string& buffer, std::size_t length);

    Behaviour takeBehaviour(const std::string& path);
    // Answers one request; false when the connection must end.
    bool answer(int fd, const Request& request);
    bool sendSimple(int fd, int status, bool head, const Request& request,
                    const char* extraHeaders = "");
    void waitUntilClientGone(int fd);
};

// m_impl is set first and also owned by impl, so an exception in a later step deletes it and ~Impl
// closes its descriptors. impl.release() hands ownership over only once the accept thread runs.
HttpOrigin::HttpOrigin(const std::string& rootDir, std::uint16_t port) : m_impl(new Impl) {
    std::unique_ptr<Impl> impl(m_impl);
    impl->root = rootDir;
    if (::pipe2(impl->wakePipe, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("HttpOrigin: pipe failed: ") + std::strerror(errno));
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error(std::string("HttpOrigin: socket failed: ") + std::strerror(errno));
    impl->listenFd = fd;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Port 0 lets the kernel pick a free port; getsockname below reads the chosen one, which
    // port() returns.
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0)
        throw std::runtime_error("HttpOrigin: cannot listen on 127.0.0.1:" + std::to_string(port) +
                                 ": " + std::strerror(errno));
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    impl->port = ntohs(addr.sin_port);
    impl->acceptThread = std::thread([p = impl.get()] { p->acceptLoop(); });
    impl.release();
}

HttpOrigin::~HttpOrigin() {
    m_impl->stopping = true;
    char byte = 1;
    ssize_t ignored = ::write(m_impl->wakePipe[1], &byte, 1);
    (void)ignored;
    // The accept thread is joined first, so no worker is added after the list is taken.
    if (m_impl->acceptThread.joinable()) m_impl->acceptThread.join();
    std::list<Impl::Worker> workers;
    {
        std::lock_guard<std::mutex> lock(m_impl->workersMutex);
        // Taken out under the lock and joined outside it, so the lock is not held through the
        // joins.
        workers.swap(m_impl->workers);
    }
    for (auto& w : workers) w.thread.join();
    // Deleted only after every thread is joined, since they all use Impl's members.
    delete m_impl;
}

HttpOrigin::Impl::~Impl() {
    if (listenFd >= 0) ::close(listenFd);
    for (int fd : wakePipe)
        if (fd >= 0) ::close(fd);
}

std::uint16_t HttpOrigin::port() const {
    return m_impl->port;
}

std::string HttpOrigin::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(m_impl->port);
}

void HttpOrigin::release(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    const std::string key = stripQuery(path);
    m_impl->released.insert(key);
    auto it = m_impl->rules.find(key);
    if (it != m_impl->rules.end() && it->second.behaviour == Behaviour::Held)
        m_impl->rules.erase(it);
}

void HttpOrigin::setBehaviour(const std::string& path, Behaviour behaviour, int times) {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    const std::string key = stripQuery(path);
    // Setting Held again clears an earlier release, so new requests wait for the next release().
    if (behaviour == Behaviour::Held) m_impl->released.erase(key);
    // Serve is never stored: it removes the rule and ignores `times`.
    if (behaviour == Behaviour::Serve)
        m_impl->rules.erase(key);
    else
        m_impl->rules[key] = Impl::Rule{behaviour, times > 0 ? times : 0};
}

void HttpOrigin::setHeaders(const std::string& path, const std::string& headerLines) {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->headers[stripQuery(path)] = headerLines;
}

int HttpOrigin::requestCount(const std::string& path) const {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    auto it = m_impl->counts.find(stripQuery(path));
    return it == m_impl->counts.end() ? 0 : it->second;
}

int HttpOrigin::totalRequests() const {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->total;
}

int HttpOrigin::connectionsAccepted() const {
    return m_impl->accepted.load();
}

bool HttpOrigin::Impl::waitFd(int fd, short events, int timeoutMs) {
    for (;;) {
        if (stopping) return false;
        pollfd p[2] = {{fd, events, 0}, {wakePipe[0], POLLIN, 0}};
        int r = ::poll(p, 2, timeoutMs);
        if (r < 0 && errno == EINTR) continue;
        // A timeout, an error or a readable wake pipe returns false; POLLHUP or POLLERR on fd
        // returns true and leaves the following recv or send to see it.
        if (r <= 0 || p[1].revents != 0) return false;
        return true;
    }
}

bool HttpOrigin::Impl::pause(std::chrono::milliseconds d) {
    pollfd p{wakePipe[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + d;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        // True only when the full pause passed without stopping; a byte on the wake pipe ends the
        // pause early with false.
        if (left <= 0) return !stopping;
        int r = ::poll(&p, 1, static_cast<int>(left));
        if (r > 0) return false;
        if (r < 0 && errno != EINTR) return false;
    }
}

bool HttpOrigin::Impl::sendAll(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        // MSG_DONTWAIT plus waitFd on EAGAIN means a send to a client that stops reading ends at
        // shutdown instead of blocking.
        ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFd(fd, POLLOUT)) return false;
            continue;
        }
        return false;
    }
    return true;
}

void HttpOrigin::Impl::acceptLoop() {
    for (;;) {
        if (!waitFd(listenFd, POLLIN)) break;
        int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors or the like: do not spin.
            const bool transient = errno == EINTR || errno == EAGAIN || errno == ECONNABORTED;
            // A non-transient error pauses 10 ms before retrying; the pause returns false on
            // shutdown, which ends the loop.
            if (!transient && !pause(std::chrono::milliseconds(10))) break;
            continue;
        }
        accepted.fetch_add(1);
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Workers that have finished are joined on each new connection, so the list does not grow
        // with closed connections.
        reapFinishedWorkers();
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::lock_guard<std::mutex> lock(workersMutex);
        workers.push_back(Worker{std::thread([this, fd, done] {
                                     serveConnection(fd);
                                     done->store(true);
                                 }),
                                 done});
    }
    ::close(listenFd);
    // Reset to -1 so ~Impl does not close the descriptor a second time.
    listenFd = -1;
}

void HttpOrigin::Impl::reapFinishedWorkers() {
    std::list<Worker> finished;
    {
        std::lock_guard<std::mutex> lock(workersMutex);
        for (auto it = workers.begin(); it != workers.end();) {
            if (it->done->load()) {
                auto next = std::next(it);
                // splice moves the list node, so the thread object is joined outside the lock
                // without being copied.
                finished.splice(finished.end(), workers, it);
                it = next;
            } else {
                ++it;
            }
        }
    }
    for (auto& w : finished) w.thread.join();
}

HttpOrigin::Impl::ReadResult HttpOrigin::Impl::readRequest(int fd, std::string& buffer,
                                                           Request& request) {
    std::size_t headEnd;
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
        // The size is checked before each read, so the buffer can pass the limit by up to one 16
        // KiB chunk before 431 is returned.
        if (buffer.size() > kMaxHeaderBytes) return ReadResult::TooLarge;
        if (!waitFd(fd, POLLIN)) return ReadResult::Closed;
        char chunk[16384];
        ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) return ReadResult::Closed;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
    const std::string head = buffer.substr(0, headEnd);
    // Bytes after the blank line stay in buffer: a body, or the start of a pipelined next request.
    buffer.erase(0, headEnd + 4);

    std::size_t lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    // Method, target, version; the target is everything between the first
    // and the last space, so a stray space in the target does no harm.
    std::size_t firstSpace = line.find(' ');
    std::size_t lastSpace = line.rfind(' ');
    // A line with a single space, such as "GET /", has firstSpace == lastSpace and is rejected.
    if (firstSpace == std::string::npos || lastSpace == firstSpace) return ReadResult::Bad;
    request.method = line.substr(0, firstSpace);
    const std::string target = line.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    const std::string version = line.substr(lastSpace + 1);
    if (target.empty() || version.compare(0, 5, "HTTP/") != 0) return ReadResult::Bad;
    request.path = stripQuery(target);
    // Any version other than exactly "HTTP/1.0" is handled as 1.1.
    request.http10 = version == "HTTP/1.0";
    request.keepAlive = !request.http10;
    request.bodyLength = 0;

    std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
        std::size_t end = head.find("\r\n", pos);
        if (end == std::string::npos) end = head.size();
        const std::string field = head.substr(pos, end - pos);
        pos = end + 2;
        std::size_t colon = field.find(':');
        // Lines without a colon are skipped, not rejected.
        if (colon == std::string::npos) continue;
        const std::string name = lower(trim(field.substr(0, colon)));
        const std::string value = trim(field.substr(colon + 1));
        if (name == "connection") {
            // When the value holds both tokens, close wins.
            if (headerHasToken(value, "close"))
                request.keepAlive = false;
            else if (headerHasToken(value, "keep-alive"))
                request.keepAlive = true;
        } else if (name == "content-length") {
            char* endp = nullptr;
            errno = 0;
            unsigned long long n = std::strtoull(value.c_str(), &endp, 10);
            // endp must reach the end and errno must stay 0, so "12abc" or an overflowing number
            // gives 400; a later Content-Length replaces an earlier one.
            if (value.empty() || *endp != '\0' || errno != 0) return ReadResult::Bad;
            request.bodyLength = static_cast<std::size_t>(n);
        } else if (name == "transfer-encoding") {
            // Request bodies are not part of what this origin serves.
            return ReadResult::Bad;
        }
    }
    return ReadResult::Ok;
}

bool HttpOrigin::Impl::skipBody(int fd, std::string& buffer, std::size_t length) {
    // Drains buffered bytes first, then reads at most what is left, so bytes of the next request
    // are never consumed.
    while (length > 0) {
        if (!buffer.empty()) {
            std::size_t take = std::min(length, buffer.size());
            buffer.erase(0, take);
            length -= take;
            continue;
        }
        if (!waitFd(fd, POLLIN)) return false;
        char chunk[16384];
        ssize_t n = ::recv(fd, chunk, std::min(sizeof chunk, length), MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) return false;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

Behaviour HttpOrigin::Impl::takeBehaviour(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    ++total;
    ++counts[path];
    auto it = rules.find(path);
    // Every request is counted, including those for paths with no rule.
    if (it == rules.end()) return Behaviour::Serve;
    Behaviour b = it->second.behaviour;
    // With times 2 the behaviour applies to two requests, then the rule is erased and the path is
    // served normally; remaining 0 is never decremented.
    if (it->second.remaining > 0 && --it->second.remaining == 0) rules.erase(it);
    return b;
}

bool HttpOrigin::Impl::sendSimple(int fd, int status, bool head, const Request& request,
                                  const char* extraHeaders) {
    const std::string body = htmlBody(status);
    std::string out =
        "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) +
        "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
        extraHeaders + connectionHeader(request) + "\r\n";
    if (!head) out += body;
    // Returns whether the connection may stay open: only if the send worked and the client keeps
    // the connection alive.
    return sendAll(fd, out) && request.keepAlive;
}

// Discards anything the client sends until it closes, a receive fails, or the origin stops.
void HttpOrigin::Impl::waitUntilClientGone(int fd) {
    char chunk[4096];
    for (;;) {
        if (!waitFd(fd, POLLIN)) return;
        ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) return;
    }
}

bool HttpOrigin::Impl::answer(int fd, const Request& request) {
    const bool head = request.method == "HEAD";
    if (request.method != "GET" && !head) {
        // A 405 always closes the connection, whatever the client asked for.
        Request closing = request;
        closing.keepAlive = false;
        return sendSimple(fd, 405, false, closing, "Allow: GET, HEAD\r\n");
    }
    if (request.path.empty() || request.path[0] != '/' || hasDotDotSegment(request.path)) {
        // Counted through takeBehaviour so requestCount sees it, which also uses up one count of a
        // limited rule for that path; the behaviour itself is ignored.
        takeBehaviour(request.path);
        return sendSimple(fd, 403, head, request);
    }
    const Behaviour behaviour = takeBehaviour(request.path);
    if (behaviour == Behaviour::NotFound) return sendSimple(fd, 404, head, request);
    if (behaviour == Behaviour::ServerError) return sendSimple(fd, 500, head, request);

    if (behaviour == Behaviour::Redirect) {
        // "/a.js" is sent to "/a.js.moved", which is then served like any other path.
        const std::string location = "Location: " + request.path + ".moved\r\n";
        return sendSimple(fd, 302, head, request, location.c_str());
    }
    if (behaviour == Behaviour::Silent) {
        // Sends nothing; the worker holds the connection until the client closes it.
        waitUntilClientGone(fd);
        return false;
    }
    // A shutdown during the delay ends the connection with nothing sent.
    if (behaviour == Behaviour::LateHeaders && !pause(kLateHeadersPause)) return false;
    if (behaviour == Behaviour::Held) {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (released.count(request.path) != 0) break;
            }
            // Polls every 20 ms, so either a release or the shutdown byte ends the wait.
            if (!pause(std::chrono::milliseconds(20))) return false;
        }
    }

    // The path was checked above to start with '/' and to hold no ".." segment.
    const std::string file = root + request.path;
    struct stat st {};
    std::string content;
    // Only regular files count; a directory or a file that cannot be read gives 404.
    bool found = ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (found) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream buf;
        buf << in.rdbuf();
        found = static_cast<bool>(in);
        content = buf.str();
    }
    if (!found) return sendSimple(fd, 404, head, request);

    const bool keepAlive = request.keepAlive;
    std::string extra;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = headers.find(stripQuery(request.path));
        if (it != headers.end()) extra = it->second;
    }
    const std::string header = "HTTP/1.1 200 OK\r\nContent-Type: " + contentType(request.path) +
                               "\r\nContent-Length: " + std::to_string(content.size()) + "\r\n" +
                               extra + connectionHeader(request) + "\r\n";
    if (!sendAll(fd, header)) return false;
    // HEAD gets the same headers, including the real Content-Length, but no body.
    if (head) return keepAlive;

    // Stall and ResetMidBody send the first half: for an 11-byte file, 5 bytes.
    const std::size_t half = content.size() / 2;
    switch (behaviour) {
        case Behaviour::Stall:
            sendAll(fd, content.data(), half);
            waitUntilClientGone(fd);
            return false;
        case Behaviour::StallAfterHeaders: waitUntilClientGone(fd); return false;
        case Behaviour::ResetMidBody: {
            sendAll(fd, content.data(), half);
            // Only half the content is sent before the connection is reset.
            linger hard{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            return false;  // the caller closes: with a zero linger that is a reset
        }
        case Behaviour::Slow: {
            // Piece size is rounded up: 25 bytes give pieces of 3, sent as eight of 3 and one of
            // 1; an empty file sends no piece.
            const std::size_t piece = (content.size() + kSlowPieces - 1) / kSlowPieces;
            for (std::size_t off = 0; off < content.size(); off += piece) {
                if (off > 0 && !pause(kSlowPause)) return false;
                if (!sendAll(fd, content.data() + off, std::min(piece, content.size() - off)))
                    return false;
            }
            return keepAlive;
        }
        // Serve, LateHeaders and Held end here after sending the whole file.
        default: return sendAll(fd, content) && keepAlive;
    }
}

void HttpOrigin::Impl::serveConnection(int fd) {
    std::string buffer;
    for (;;) {
        Request request;
        ReadResult r = readRequest(fd, buffer, request);
        if (r == ReadResult::Closed) break;
        // keepAlive is forced off, so the error answer carries "Connection: close" before the loop
        // ends.
        if (r == ReadResult::TooLarge || r == ReadResult::Bad) {
            request.keepAlive = false;
            sendSimple(fd, r == ReadResult::Bad ? 400 : 431, false, request);
            break;
        }
        // The body is discarded before answering, so the next request on the same connection is
        // read from its first byte.
        if (request.bodyLength > 0 && !skipBody(fd, buffer, request.bodyLength)) break;
        if (!answer(fd, request)) break;
    }
    ::close(fd);
}

}  // namespace testsupport
