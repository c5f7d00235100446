#include "loader/browser/cache_client.h"

#include <chrono>
#include <optional>

#include "platform/loopback_stream.h"

namespace {

using namespace std::chrono_literals;

// How long a worker waits at a time before it looks at the stop flag, and
// how long a connection may stay silent while replies are outstanding (the
// server may be downloading; its own downloads give up long before this).
constexpr auto kWaitSlice = 200ms;
constexpr auto kReplyTimeout = 180s;
// A reply claiming more than this is not one the server sends.
constexpr std::uint32_t kMaxReplySize = 1024u * 1024u * 1024u;

std::uint32_t ReadLittleEndian(const std::string& bytes, std::size_t offset, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value =
            (value << 8) | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
    }
    return value;
}

struct ReplyFrame {
    std::string name;
    CacheClient::Result result;
};

enum class Parse { Complete, NeedMore, Broken };

// One reply frame from the front of `buffer`, removed from it when complete.
Parse TakeReply(std::string& buffer, ReplyFrame& reply) {
    if (buffer.size() < 2) return Parse::NeedMore;
    const std::size_t nameLength = ReadLittleEndian(buffer, 0, 2);
    if (buffer.size() < 2 + nameLength + 4) return Parse::NeedMore;
    const std::uint32_t size = ReadLittleEndian(buffer, 2 + nameLength, 4);
    if (size > kMaxReplySize) return Parse::Broken;
    const std::size_t total = 2 + nameLength + 4 + size;
    if (buffer.size() < total) return Parse::NeedMore;
    reply.name = buffer.substr(2, nameLength);
    std::string data = buffer.substr(2 + nameLength + 4, size);
    // The failure reply is the single byte 0xFF.
    reply.result.ok = !(size == 1 && static_cast<unsigned char>(data[0]) == 0xFF);
    reply.result.data = reply.result.ok ? std::move(data) : std::string();
    buffer.erase(0, total);
    return Parse::Complete;
}

}  // namespace

// One worker's connection: sends a batch of requests and matches the
// replies to them by name.
class CacheConnection {
public:
    CacheConnection(CacheClient& client) : m_client(client) {}

    void serve(std::vector<CacheClient::Pending>& batch) {
        // A kept connection may have been closed by the server meanwhile:
        // when it fails before any reply, the batch goes once more on a
        // fresh one.
        bool mayRetry = m_stream.isOpen();
        for (;;) {
            if (!m_stream.isOpen()) {
                m_buffer.clear();
                if (!m_stream.connect(m_client.m_port)) return failAll(batch);
                m_client.countConnection();
            }
            std::string frames;
            for (const CacheClient::Pending& pending : batch) frames += pending.frame;
            if (!m_stream.sendAll(frames)) {
                if (mayRetry) {
                    mayRetry = false;
                    continue;
                }
                return failAll(batch);
            }
            switch (collectReplies(batch)) {
                case Outcome::Done: return;
                case Outcome::ClosedBeforeAnyReply:
                    if (mayRetry) {
                        mayRetry = false;
                        continue;
                    }
                    return failAll(batch);
                case Outcome::Failed: return failAll(batch);
            }
        }
    }

private:
    enum class Outcome { Done, ClosedBeforeAnyReply, Failed };

    Outcome collectReplies(std::vector<CacheClient::Pending>& batch) {
        bool anyReply = false;
        auto silentSince = std::chrono::steady_clock::now();
        while (!batch.empty()) {
            ReplyFrame reply;
            const Parse parse = TakeReply(m_buffer, reply);
            if (parse == Parse::Broken) {
                m_stream.close();
                return Outcome::Failed;
            }
            if (parse == Parse::Complete) {
                anyReply = true;
                // Replies come in any order; equal names are answered in turn.
                auto it = batch.begin();
                while (it != batch.end() && it->name != reply.name) ++it;
                if (it == batch.end()) {  // a reply to nothing we asked: out of step
                    m_stream.close();
                    return Outcome::Failed;
                }
                CacheClient::Callback done = std::move(it->done);
                batch.erase(it);
                done(std::move(reply.result));
                continue;
            }
            if (m_client.stopping()) {
                m_stream.close();
                return Outcome::Failed;
            }
            switch (m_stream.receiveSome(m_buffer, kWaitSlice)) {
                case platform::LoopbackStream::Received::Data:
                    silentSince = std::chrono::steady_clock::now();
                    break;
                case platform::LoopbackStream::Received::Timeout:
                    if (std::chrono::steady_clock::now() - silentSince > kReplyTimeout) {
                        m_stream.close();
                        return Outcome::Failed;
                    }
                    break;
                case platform::LoopbackStream::Received::Closed:
                    return anyReply ? Outcome::Failed : Outcome::ClosedBeforeAnyReply;
            }
        }
        return Outcome::Done;
    }

    static void failAll(std::vector<CacheClient::Pending>& batch) {
        std::vector<CacheClient::Pending> failed;
        failed.swap(batch);
        for (CacheClient::Pending& pending : failed) pending.done(CacheClient::Result{});
    }

    CacheClient& m_client;
    platform::LoopbackStream m_stream;
    std::string m_buffer;
};

CacheClient::CacheClient(std::uint16_t port, int connections, int inFlight)
    : m_port(port), m_inFlight(inFlight < 1 ? 1 : inFlight) {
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
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_stopping) {
            m_queue.push_back(std::move(pending));
            m_wake.notify_one();
            return;
        }
    }
    pending.done(Result{});
}

int CacheClient::connectionsOpened() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connectionsOpened;
}

std::string CacheClient::EncodeRequest(const BridgeRequest& request) {
    const std::string text = "getfile," + request.name + "," + request.baseUrl;
    std::string frame;
    const std::uint32_t length = static_cast<std::uint32_t>(text.size());
    for (int i = 0; i < 4; ++i) frame += static_cast<char>((length >> (8 * i)) & 0xFF);
    return frame + text;
}

void CacheClient::workerLoop() {
    CacheConnection connection(*this);
    std::vector<Pending> batch;
    while (takeBatch(batch)) connection.serve(batch);
}

bool CacheClient::takeBatch(std::vector<Pending>& batch) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
    if (m_stopping) return false;
    while (!m_queue.empty() && static_cast<int>(batch.size()) < m_inFlight) {
        batch.push_back(std::move(m_queue.front()));
        m_queue.pop_front();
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
