#pragma once
// CacheClient: asks the cache server (vornhelper, 127.0.0.1:8492) for
// resources on behalf of the pages of the client, without ever making the
// caller wait.
//
// fetch() only queues the request. A few worker threads each keep one
// connection to the server open and reuse it. A worker keeps up to
// `inFlight` requests outstanding on its connection and tops them up as
// requests come (a worker waiting for replies with room for more is woken
// for them once its server has been silent for a moment, so that no request
// waits long for another's reply before it is sent): the server answers in any order and names the
// resource in each reply, so a resource whose origin is slow holds up only itself, never the
// requests sent after it. Replies are matched by name, so a connection never has two requests of
// one name outstanding; a second one waits for the first one's reply (or goes on another
// connection). A request the server would refuse by size (a frame over its cap) fails at once,
// alone, without reaching a connection.
//
// A caller may take a data reply's content as it arrives instead of whole:
// when the reply's header has come, the request's opener is asked for a
// Stream, and the content goes there piece by piece, on the worker thread;
// the callback then says only whether all of it came. A reply that breaks
// off after bytes went to a stream fails (it is not asked again: the page
// has part of it).
//
// When the server cannot be reached, a request fails at once, or, with a
// reconnect patience set (loader brings the server back when it ends), after
// connections have been tried for that long. The callback runs on a worker
// thread (or on the caller's, for a request refused at once) once the reply
// is complete or the request has failed; a caller with a GUI thread passes
// the result on to it.
//
// Threads: fetch(), setReconnectPatience() and the destructor from any
// thread; m_mutex guards the queue, the patience, the stop flag and who
// waits for work. Each
// worker alone owns its connection and its outstanding requests.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "loader/browser/bridge_request.h"
#include "platform/wake_signal.h"
#include "protocol/request_frame.h"

class CacheClient {
public:
    struct Result {
        bool ok = false;        // false: the server's failure reply, or no reply at all
        std::string data;       // the resource's bytes when ok (and not streamed)
        bool streamed = false;  // the content went to the request's stream
    };
    using Callback = std::function<void(Result)>;

    // Takes the content of a data reply as it arrives (worker thread).
    class Stream {
    public:
        virtual ~Stream() = default;
        // The content's next bytes, valid only during the call.
        virtual void write(std::string_view bytes) = 0;
    };
    // Asked on the worker thread once a data reply's header has come, with
    // the content's size: a stream to take it, or null to get it whole in
    // the result. Never asked for a reply of one byte (it may be the
    // failure reply).
    using Opener = std::function<std::shared_ptr<Stream>(std::uint32_t size)>;

    static constexpr std::uint16_t kDefaultPort = 8492;
    // Longest request text the server takes; a client announcing more is
    // cut off with every request it has outstanding.
    static constexpr std::size_t kMaxRequestText = protocol::kMaxRequestLength;

    // `connections` workers, each with at most `inFlight` requests
    // outstanding on its connection.
    explicit CacheClient(std::uint16_t port = kDefaultPort, int connections = 4, int inFlight = 16);
    // Stops the workers; requests still queued or unanswered get a failed
    // result before it returns.
    ~CacheClient();
    CacheClient(const CacheClient&) = delete;
    CacheClient& operator=(const CacheClient&) = delete;

    // Queues a "getfile" for the request; `done` is called exactly once.
    // With an opener, a data reply's content may go to a stream instead.
    void fetch(const BridgeRequest& request, Callback done, Opener open = {});

    // How long a worker keeps trying to connect when the server does not
    // accept, before it fails its requests (0, the default: not at all).
    void setReconnectPatience(std::chrono::milliseconds patience);

    // Connections opened so far (for tests and measurements).
    int connectionsOpened() const;

    // The request frame for `request` (4-byte little-endian length + text).
    static std::string EncodeRequest(const BridgeRequest& request);

private:
    friend class CacheConnection;
    struct Pending {
        std::string name;
        std::string frame;
        Callback done;
        Opener open;
        bool retried = false;  // already sent again after a connection failed
    };

    void workerLoop();
    // Moves queued requests into `taken`, up to `room` of them, passing over
    // names in `busyNames` (outstanding on the worker's connection) and
    // adding the names taken. Waits for work while `wait` is set; false
    // once the client stops. `listener` (the worker's wake signal) is
    // notified for new requests while the worker has room left.
    bool takeRequests(std::vector<Pending>& taken, std::size_t room,
                      std::set<std::string>& busyNames, bool wait, platform::WakeSignal* listener);
    void stopListening(platform::WakeSignal* listener);
    bool stopping() const;
    std::chrono::milliseconds reconnectPatience() const;
    void countConnection();

    const std::uint16_t m_port;
    const std::size_t m_inFlight;

    mutable std::mutex m_mutex;  // guards everything below
    std::condition_variable m_wake;
    std::deque<Pending> m_queue;
    int m_idle = 0;  // workers waiting on m_wake (nothing outstanding)
    // Workers waiting for replies that have room for more requests.
    std::vector<platform::WakeSignal*> m_listening;
    std::size_t m_nextListener = 0;
    bool m_stopping = false;
    std::chrono::milliseconds m_reconnectPatience{0};
    int m_connectionsOpened = 0;

    std::vector<std::thread> m_workers;
};
