#include "loader/browser/cache_client.h"

#include <algorithm>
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
constexpr auto kWaitSlice = 20ms;  // new requests wake the worker earlier
// How long a worker waits for replies before new requests may wake it: a
// server answering from its cache answers within it, and the requests queued
// meanwhile go out together after the replies; one that is downloading gets
// new requests without waiting for its replies.
constexpr auto kQuietSlice = 2ms;
constexpr auto kConnectRetry = 100ms;
constexpr auto kReplyTimeout = 180s;
constexpr std::uint32_t kMaxReplySize = 1024u * 1024u * 1024u;
// Bytes taken from the socket at a time: a large reply comes in a few reads.
constexpr std::size_t kReceiveChunk = 256 * 1024;

}  // namespace

// One worker's connection and the requests outstanding on it: sends what
// the worker takes from the queue as soon as there is room, and hands each
// reply to its request by name, or its content to the request's stream as
// it arrives.
class CacheConnection {
public:
    using Pending = CacheClient::Pending;

    explicit CacheConnection(CacheClient& client) : m_client(client) {}
    ~CacheConnection() {
        m_client.stopListening(&m_wakeSignal);
        failOutstanding();
    }

    void run() {
        std::vector<Pending> fresh;
        for (;;) {
            const std::size_t busy = outstandingCount();
            const std::size_t room = busy < m_client.m_inFlight ? m_client.m_inFlight - busy : 0;
            if (room > 0) {
                // Nothing outstanding: wait for work; otherwise only look.
                if (!m_client.takeRequests(fresh, room, m_names, busy == 0, &m_wakeSignal)) return;
            } else if (m_client.stopping()) {
                return;
            }
            if (!fresh.empty()) send(fresh);
            if (outstandingCount() > 0) receive();
        }
    }

private:
    // A request whose reply's content goes to its stream as it arrives.
    struct Streaming {
        Pending pending;
        std::shared_ptr<CacheClient::Stream> stream;
        std::uint64_t left = 0;  // content bytes still to come
    };

    std::size_t outstandingCount() const { return m_outstanding.size() + (m_streaming ? 1 : 0); }

    bool ensureOpen() {
        if (m_stream.isOpen()) return true;
        resetDecoder();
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
        if (outstandingCount() == 0) m_silentSince = std::chrono::steady_clock::now();
        for (Pending& pending : sending) m_outstanding.push_back(std::move(pending));
        if (!m_stream.sendAll(frames)) broken();
    }

    // Waits a slice for replies and hands out what came.
    void receive() {
        std::size_t received = 0;
        auto outcome = m_stream.receiveSome(m_chunk.data(), m_chunk.size(), received, kQuietSlice);
        if (outcome == platform::LoopbackStream::Received::Timeout) {
            outcome = m_stream.receiveSome(m_chunk.data(), m_chunk.size(), received, kWaitSlice,
                                           &m_wakeSignal);
        }
        switch (outcome) {
            case platform::LoopbackStream::Received::Data:
                m_silentSince = std::chrono::steady_clock::now();
                handOut(std::string_view(m_chunk.data(), received));
                break;
            case platform::LoopbackStream::Received::Timeout:
                if (std::chrono::steady_clock::now() - m_silentSince > kReplyTimeout) {
                    m_stream.close();
                    failOutstanding();
                }
                break;
            case platform::LoopbackStream::Received::Closed: broken(); break;
            case platform::LoopbackStream::Received::Woken: break;  // requests came
        }
    }

    // Hands the complete replies in `bytes` to their requests, and content
    // to the stream of the reply it belongs to.
    void handOut(std::string_view bytes) {
        for (;;) {
            if (m_streaming) {
                const auto n = static_cast<std::size_t>(
                    std::min<std::uint64_t>(m_streaming->left, bytes.size()));
                if (n == 0) return;
                m_streaming->stream->write(bytes.substr(0, n));
                bytes.remove_prefix(n);
                m_streaming->left -= n;
                if (m_streaming->left == 0) {
                    Pending pending = std::move(m_streaming->pending);
                    m_streaming.reset();
                    m_names.erase(pending.name);
                    pending.done(CacheClient::Result{true, {}, true});
                }
                continue;
            }
            // Up to a reply's content only its header parts go to the
            // decoder: the content may go to a stream instead.
            std::string_view part =
                m_decoder.inContent() ? bytes : bytes.substr(0, m_decoder.wanted());
            const std::size_t offered = part.size();
            const protocol::ReplyDecoder::Status status = m_decoder.feed(part);
            bytes.remove_prefix(offered - part.size());
            if (status == protocol::ReplyDecoder::Status::NeedMore) {
                if (m_decoder.inContent() && !m_contentSeen) {
                    m_contentSeen = true;
                    if (!openStream()) return;
                    continue;
                }
                if (bytes.empty()) return;
                continue;
            }
            auto it = m_outstanding.begin();
            protocol::Reply reply;
            if (status == protocol::ReplyDecoder::Status::Complete) {
                reply = m_decoder.take();
                m_contentSeen = false;
                while (it != m_outstanding.end() && it->name != reply.name) ++it;
            }
            if (status == protocol::ReplyDecoder::Status::TooLarge || it == m_outstanding.end()) {
                outOfStep();  // a reply to nothing we asked, or no reply at all
                return;
            }
            CacheClient::Callback done = std::move(it->done);
            m_names.erase(it->name);
            m_outstanding.erase(it);
            done(CacheClient::Result{reply.ok, std::move(reply.content)});
        }
    }

    // The current reply's header is whole: its content goes to the stream
    // of its request when the request has one that takes it. False when
    // the reply answers nothing asked (and everything failed).
    bool openStream() {
        auto it = m_outstanding.begin();
        while (it != m_outstanding.end() && it->name != m_decoder.name()) ++it;
        if (it == m_outstanding.end()) {
            outOfStep();
            return false;
        }
        // One byte may be the failure reply: the decoder tells.
        if (!it->open || m_decoder.size() <= 1) return true;
        std::shared_ptr<CacheClient::Stream> stream = it->open(m_decoder.size());
        if (!stream) return true;
        m_streaming = Streaming{std::move(*it), std::move(stream), m_decoder.size()};
        m_outstanding.erase(it);
        resetDecoder();
        return true;
    }

    void outOfStep() {
        resetDecoder();
        m_stream.close();
        failOutstanding();
    }

    void resetDecoder() {
        m_decoder.reset();
        m_contentSeen = false;
    }

    // The connection failed (the server closed a kept connection, or ended):
    // what was outstanding goes once more on a fresh connection; what went
    // once more already fails.
    // A reply that broke off after content went to a stream fails: the
    // page has part of it.
    void broken() {
        m_stream.close();
        std::vector<Pending> again, failed;
        if (m_streaming) {
            failed.push_back(std::move(m_streaming->pending));
            m_streaming.reset();
        }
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
        if (m_streaming) {
            failed.push_back(std::move(m_streaming->pending));
            m_streaming.reset();
        }
        m_names.clear();
        fail(failed);
    }

    static void fail(std::vector<Pending>& requests) {
        std::vector<Pending> failed;
        failed.swap(requests);
        for (Pending& pending : failed) pending.done(CacheClient::Result{});
    }

    CacheClient& m_client;
    platform::WakeSignal m_wakeSignal;  // new requests while replies are awaited
    platform::LoopbackStream m_stream;
    std::vector<char> m_chunk = std::vector<char>(kReceiveChunk);  // as received
    // A reply claiming more than this is not one the server sends.
    protocol::ReplyDecoder m_decoder{kMaxReplySize};
    bool m_contentSeen = false;          // the stream of the current reply was decided
    std::vector<Pending> m_outstanding;  // sent, in sending order, not streaming
    std::optional<Streaming> m_streaming;
    std::set<std::string> m_names;  // their names (one request per name)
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
        for (platform::WakeSignal* listener : m_listening) listener->notify();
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

void CacheClient::fetch(const BridgeRequest& request, Callback done, Opener open) {
    Pending pending{request.name, EncodeRequest(request), std::move(done), std::move(open)};
    // The server cuts off a client that announces a longer request, and
    // with it every request outstanding on that connection: this one fails
    // alone.
    if (pending.frame.size() - 4 <= kMaxRequestText) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_stopping) {
            m_queue.push_back(std::move(pending));
            // An idle worker takes it; else one that waits for replies and
            // has room sends it at once.
            if (m_idle > 0 || m_listening.empty()) {
                m_wake.notify_one();
            } else {
                m_listening[m_nextListener++ % m_listening.size()]->notify();
            }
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
                               std::set<std::string>& busyNames, bool wait,
                               platform::WakeSignal* listener) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (wait) {
        ++m_idle;
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        --m_idle;
    }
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
    // The worker waits for replies next; with room left, new requests wake it.
    const auto it = std::find(m_listening.begin(), m_listening.end(), listener);
    if (taken.size() < room && it == m_listening.end()) {
        m_listening.push_back(listener);
    } else if (taken.size() >= room && it != m_listening.end()) {
        m_listening.erase(it);
    }
    return true;
}

void CacheClient::stopListening(platform::WakeSignal* listener) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listening.erase(std::remove(m_listening.begin(), m_listening.end(), listener),
                      m_listening.end());
}

bool CacheClient::stopping() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopping;
}

void CacheClient::countConnection() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_connectionsOpened;
}
