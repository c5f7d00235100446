#include "loader/browser/cache_client.h"

#include <chrono>
#include <optional>
#include <utility>

#include "platform/loopback_stream.h"
#include "protocol/reply_frame.h"
#include "protocol/request_frame.h"

namespace {

using namespace std::chrono_literals;

// How long a worker with requests outstanding waits for replies at a time
// before it looks at the queue (for more to send) and the stop flag again;
// how long a connection may stay silent while replies are outstanding (the
// server may be downloading; its own downloads give up long before this);
// how long a worker waits between tries to connect.
constexpr auto kWaitSlice = 20ms;
constexpr auto kConnectRetry = 100ms;
constexpr auto kReplyTimeout = 180s;
constexpr std::uint32_t kMaxReplySize = 1024u * 1024u * 1024u;

}  // namespace

// One worker's connection and the requests outstanding on it: sends what
// the worker takes from the queue as soon as there is room, and hands each
// reply to its request by name.
class CacheConnection {
public:
    using Pending = CacheClient::Pending;

    explicit CacheConnection(CacheClient& client) : m_client(client) {}
    ~CacheConnection() { failOutstanding(); }

    void run() {
        std::vector<Pending> fresh;
        for (;;) {
            const std::size_t room = m_client.m_inFlight - m_outstanding.size();
            if (room > 0) {
                // Nothing outstanding: wait for work; otherwise only look.
                if (!m_client.takeRequests(fresh, room, m_names, m_outstanding.empty())) return;
            } else if (m_client.stopping()) {
                return;
            }
            if (!fresh.empty()) send(fresh);
            if (!m_outstanding.empty()) receive();
        }
    }

private:
    bool ensureOpen() {
        if (m_stream.isOpen()) return true;
        m_buffer.clear();
        m_decoder.reset();
        // The server may be on its way back (loader restarts it): try for
        // the patience given before giving up.
        const auto deadline = std::chrono::steady_clock::now() + m_client.reconnectPatience();
        for (;;) {
            if (m_stream.connect(m_client.m_port)) {
                m_client.countConnection();
                return true;
            }
            if (std::chrono::steady_clock::now() >= deadline || m_client.stopping()) return false;
            std::this_thread::sleep_for(kConnectRetry);
        }
    }

    // Sends `requests` (their names are in m_names already) and makes them
    // outstanding.
    void send(std::vector<Pending>& requests) {
        std::vector<Pending> sending;
        sending.swap(requests);
        if (!ensureOpen()) {
            for (Pending& pending : sending) m_names.erase(pending.name);
            return fail(sending);
        }
        std::string frames;
        for (const Pending& pending : sending) frames += pending.frame;
        if (m_outstanding.empty()) m_silentSince = std::chrono::steady_clock::now();
        for (Pending& pending : sending) m_outstanding.push_back(std::move(pending));
        if (!m_stream.sendAll(frames)) broken();
    }

    // Waits a slice for replies and hands out the complete ones.
    void receive() {
        if (!handOutReplies()) return;
        switch (m_stream.receiveSome(m_buffer, kWaitSlice)) {
            case platform::LoopbackStream::Received::Data:
                m_silentSince = std::chrono::steady_clock::now();
                handOutReplies();
                break;
            case platform::LoopbackStream::Received::Timeout:
                if (std::chrono::steady_clock::now() - m_silentSince > kReplyTimeout) {
                    m_stream.close();
                    failOutstanding();
                }
                break;
            case platform::LoopbackStream::Received::Closed: broken(); break;
        }
    }

    // False when the stream went out of step (and everything failed).
    bool handOutReplies() {
        std::string_view bytes(m_buffer);
        for (;;) {
            const protocol::ReplyDecoder::Status status = m_decoder.feed(bytes);
            if (status == protocol::ReplyDecoder::Status::NeedMore) break;
            protocol::Reply reply;
            auto it = m_outstanding.begin();
            if (status == protocol::ReplyDecoder::Status::Complete) {
                reply = m_decoder.take();
                while (it != m_outstanding.end() && it->name != reply.name) ++it;
            }
            if (status == protocol::ReplyDecoder::Status::TooLarge || it == m_outstanding.end()) {
                // A reply to nothing we asked, or no reply at all: out of step.
                m_buffer.clear();
                m_decoder.reset();
                m_stream.close();
                failOutstanding();
                return false;
            }
            CacheClient::Callback done = std::move(it->done);
            m_names.erase(it->name);
            m_outstanding.erase(it);
            done(CacheClient::Result{reply.ok, std::move(reply.content)});
        }
        m_buffer.clear();
        return true;
    }

    // The connection failed (the server closed a kept connection, or ended):
    // what was outstanding goes once more on a fresh connection; what went
    // once more already fails.
    void broken() {
        m_stream.close();
        std::vector<Pending> again, failed;
        for (Pending& pending : m_outstanding) {
            (pending.retried ? failed : again).push_back(std::move(pending));
        }
        m_outstanding.clear();
        m_names.clear();
        for (Pending& pending : again) {
            pending.retried = true;
            m_names.insert(pending.name);
        }
        fail(failed);
        if (!again.empty()) send(again);
    }

    void failOutstanding() {
        std::vector<Pending> failed;
        failed.swap(m_outstanding);
        m_names.clear();
        fail(failed);
    }

    static void fail(std::vector<Pending>& requests) {
        std::vector<Pending> failed;
        failed.swap(requests);
        for (Pending& pending : failed) pending.done(CacheClient::Result{});
    }

    CacheClient& m_client;
    platform::LoopbackStream m_stream;
    std::string m_buffer;  // received, not yet given to the decoder
    // A reply claiming more than this is not one the server sends.
    protocol::ReplyDecoder m_decoder{kMaxReplySize};
    std::vector<Pending> m_outstanding;  // sent, in sending order
    std::set<std::string> m_names;       // their names (one request per name)
    std::chrono::steady_clock::time_point m_silentSince;
};

CacheClient::CacheClient(std::uint16_t port, int connections, int inFlight)
    : m_port(port), m_inFlight(static_cast<std::size_t>(inFlight < 1 ? 1 : inFlight)) {
    for (int i = 0; i < (connections < 1 ? 1 : connections); ++i) {
        m_workers.emplace_back([this] { workerLoop(); });
    }
}

CacheClient::~CacheClient() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& worker : m_workers) worker.join();
    std::deque<Pending> left;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        left.swap(m_queue);
    }
    for (Pending& pending : left) pending.done(Result{});
}

void CacheClient::fetch(const BridgeRequest& request, Callback done) {
    Pending pending{request.name, EncodeRequest(request), std::move(done)};
    // The server cuts off a client that announces a longer request, and
    // with it every request outstanding on that connection: this one fails
    // alone.
    if (pending.frame.size() - 4 <= kMaxRequestText) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_stopping) {
            m_queue.push_back(std::move(pending));
            m_wake.notify_one();
            return;
        }
    }
    pending.done(Result{});
}

void CacheClient::setReconnectPatience(std::chrono::milliseconds patience) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reconnectPatience = patience;
}

std::chrono::milliseconds CacheClient::reconnectPatience() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reconnectPatience;
}

int CacheClient::connectionsOpened() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connectionsOpened;
}

std::string CacheClient::EncodeRequest(const BridgeRequest& request) {
    std::string text = protocol::requestText("getfile", request.name, request.baseUrl);
    // A request the manifest lists carries the hash its bytes must have;
    // the server never hands out other bytes for it.
    if (!request.sha256.empty()) text = protocol::withSha256(text, request.sha256);
    return protocol::encodeRequest(text);
}

void CacheClient::workerLoop() {
    CacheConnection connection(*this);
    connection.run();
}

bool CacheClient::takeRequests(std::vector<Pending>& taken, std::size_t room,
                               std::set<std::string>& busyNames, bool wait) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (wait) m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
    if (m_stopping) return false;
    // In queue order, passing over names the connection has outstanding:
    // their replies could not be told apart.
    for (auto it = m_queue.begin(); it != m_queue.end() && taken.size() < room;) {
        if (busyNames.insert(it->name).second) {
            taken.push_back(std::move(*it));
            it = m_queue.erase(it);
        } else {
            ++it;
        }
    }
    // Others may find more work left.
    if (!m_queue.empty()) m_wake.notify_one();
    return true;
}

bool CacheClient::stopping() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopping;
}

void CacheClient::countConnection() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_connectionsOpened;
}
