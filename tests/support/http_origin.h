#pragma once
// HttpOrigin: a small real HTTP/1.1 server on 127.0.0.1 for tests, serving
// the files under a root directory, that can also misbehave on chosen paths.
// Runs on threads of its own from construction to destruction; keeps
// connections alive between requests (HTTP/1.1 keep-alive; "Connection:
// close" is honoured). GET and HEAD only; the file is root + the raw request
// path (no percent-decoding), and a path with a ".." segment gets 403.
// Destruction ends every connection, stalled ones too, without waiting for
// clients.
#include <cstdint>
#include <string>

namespace testsupport {

enum class Behaviour {
    Serve,        // 200 with the file's bytes (404 when the file is missing)
    NotFound,     // 404 with a small HTML body
    ServerError,  // 500 with a small HTML body
    Stall,  // 200 headers with the file's length, then half the body, then nothing (below 1 byte/s)
            // until the client gives up
    ResetMidBody,  // 200 headers with the file's length, half the body, then a connection reset
    Slow,          // 200 and the whole body, but in small pieces spread over about 1.5 s
    StallAfterHeaders,  // 200 headers with the file's length, then nothing at all until the client
                        // gives up
    LateHeaders,        // nothing for about 2 s after the request, then 200 and the whole body
    Silent,             // reads the request and never answers, until the client gives up
    Redirect,           // 302 to the same path with ".moved" appended (query dropped)
    Held,               // nothing until release() of the path, then as Serve
};
// How long a client with the low-speed rule 1 byte/s for 1 s takes to give
// up: the transfer library counts whole seconds from the first header line,
// so about 2 s after a Stall or StallAfterHeaders begins. (libcurl's own
// rule averages over the last few seconds: 6 to 7 s after the burst of half
// a body.)

class HttpOrigin {
public:
    // port 0: any free port.
    explicit HttpOrigin(const std::string& rootDir, std::uint16_t port = 0);
    ~HttpOrigin();
    HttpOrigin(const HttpOrigin&) = delete;
    HttpOrigin& operator=(const HttpOrigin&) = delete;

    std::uint16_t port() const;
    // "http://127.0.0.1:<port>"
    std::string baseUrl() const;

    // How the request path `path` (as in the request line, without the
    // query, for example "/v7/ui/a.swf") is answered from now on. With
    // `times` > 0 the behaviour applies to that many requests, then Serve.
    void setBehaviour(const std::string& path, Behaviour behaviour, int times = 0);
    // Requests for `path` held now (Behaviour::Held) are answered, and later
    // ones served as usual.
    void release(const std::string& path);
    // Header lines ("Name: value\r\n" each) added to every 200 answer for
    // `path` from now on (freshness for browser cache tests, cookies).
    void setHeaders(const std::string& path, const std::string& headerLines);
    // Requests received for `path` (query ignored) / for all paths.
    int requestCount(const std::string& path) const;
    int totalRequests() const;
    // TCP connections accepted so far.
    int connectionsAccepted() const;

private:
    struct Impl;
    Impl* m_impl;
};

}  // namespace testsupport
