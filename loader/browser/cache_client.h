#pragma once
// CacheClient: asks the cache server (vornhelper, 127.0.0.1:8492) for
// resources on behalf of the pages of the client, without ever making the
// caller wait.
//
// fetch() only queues the request. A few worker threads each keep one
// connection to the server open and reuse it; a worker sends the requests
// it takes one after another without waiting for the replies (the server
// answers them in any order and names the resource in each reply), so
// several requests are in flight on every connection. The callback runs on
// the worker thread once the reply is complete or the request has failed;
// a caller with a GUI thread passes the result on to it.
//
// Threads: fetch() and the destructor from any thread; m_mutex guards the
// queue and the stop flag.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loader/browser/bridge_request.h"

class CacheClient {
public:
    struct Result {
        bool ok = false;   // false: the server's failure reply, or no reply at all
        std::string data;  // the resource's bytes when ok
    };
    using Callback = std::function<void(Result)>;

    static constexpr std::uint16_t kDefaultPort = 8492;

    // `connections` workers, each with at most `inFlight` requests sent
    // ahead on its connection.
    explicit CacheClient(std::uint16_t port = kDefaultPort, int connections = 4, int inFlight = 16);
    // Stops the workers; requests still queued or unanswered get a failed
    // result before it returns.
    ~CacheClient();
    CacheClient(const CacheClient&) = delete;
    CacheClient& operator=(const CacheClient&) = delete;

    // Queues a "getfile" for the request; `done` is called exactly once.
    void fetch(const BridgeRequest& request, Callback done);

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
    };

    void workerLoop();
    // Waits for queued requests and moves up to m_inFlight of them into
    // `batch`; false once the client stops.
    bool takeBatch(std::vector<Pending>& batch);
    bool stopping() const;
    void countConnection();

    const std::uint16_t m_port;
    const int m_inFlight;

    mutable std::mutex m_mutex;  // guards everything below
    std::condition_variable m_wake;
    std::deque<Pending> m_queue;
    bool m_stopping = false;
    int m_connectionsOpened = 0;

    std::vector<std::thread> m_workers;
};
