#pragma once
// LoopbackStream: a client TCP connection to a port on 127.0.0.1, for
// programs that talk to a local server. Blocking sends; receives wait at
// most a given time. One thread uses one stream at a time.
#include <chrono>
#include <cstdint>
#include <string>

namespace platform {

class WakeSignal;

class LoopbackStream {
public:
    enum class Received {
        Data,
        Timeout,
        Closed,
        Woken,  // the wake signal was notified (and consumed) first
    };

    LoopbackStream() = default;
    ~LoopbackStream();
    LoopbackStream(const LoopbackStream&) = delete;
    LoopbackStream& operator=(const LoopbackStream&) = delete;

    // Connects to 127.0.0.1:port (closing a previous connection first).
    // False when nothing accepts there.
    bool connect(std::uint16_t port);
    bool isOpen() const { return m_fd >= 0; }
    // Sends every byte; false (and the stream closed) on failure.
    bool sendAll(const std::string& bytes);
    // Appends what arrives within `timeout` to `out`. Closed (and the
    // stream closed) when the peer ended the connection or it failed.
    Received receiveSome(std::string& out, std::chrono::milliseconds timeout);
    // The same into `data` (at most `capacity` bytes, `received` of them on
    // Data), for a reader that keeps its own buffer and copies no more; with
    // `wake`, the wait also ends when another thread notifies it (Woken).
    Received receiveSome(char* data, std::size_t capacity, std::size_t& received,
                         std::chrono::milliseconds timeout, WakeSignal* wake = nullptr);
    void close();

private:
    int m_fd = -1;
};

}  // namespace platform
