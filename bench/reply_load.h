#pragma once
// Load on the cache server's resource port: many connections on one thread,
// each either keeping one request in flight (closed loop) or sending a batch
// of requests at once and waiting for all replies. The closed loop also
// speaks plain HTTP/1.1 with keep-alive, so a static web server can be
// measured by the very same client: same threads, same reads, same counts.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct LoadResult {
    std::uint64_t replies = 0;        // complete replies counted
    std::uint64_t failures = 0;       // of which failure replies
    std::uint64_t bytes = 0;          // content bytes of the successful replies
    double seconds = 0;               // measured wall time
    std::vector<double> latenciesMs;  // one per counted reply
    bool complete = true;             // false when replies were missing at the deadline

    double repliesPerSecond() const { return seconds > 0 ? replies / seconds : 0; }
    double megabytesPerSecond() const { return seconds > 0 ? bytes / seconds / 1e6 : 0; }
    // Latency at fraction q (0..1), in milliseconds.
    double percentileMs(double q) const;
};

enum class Protocol {
    Resource,  // request texts are the cache server's requests
    Http,      // request texts are URL paths, answered by an HTTP server
};

// `connections` connections to 127.0.0.1:port, spread over `threads`
// threads; each sends request texts from `requests` in turn, one at a
// time, the next as soon as the previous is answered, for `duration`.
// Replies completed within it are counted; bytes are content bytes only
// (no frame or HTTP header).
LoadResult runClosedLoop(std::uint16_t port, int connections,
                         const std::vector<std::string>& requests,
                         std::chrono::milliseconds duration, Protocol protocol = Protocol::Resource,
                         int threads = 1);

// Bytes each read of the client takes at most.
constexpr std::size_t kReadBufferSize = 256 * 1024;

// Sends every text of `requests` once, spread over `connections`, all at
// once, and waits until each is answered or `deadline` has passed. The time
// runs from the first send to the last reply.
LoadResult runBatch(std::uint16_t port, int connections, const std::vector<std::string>& requests,
                    std::chrono::milliseconds deadline);

}  // namespace bench
