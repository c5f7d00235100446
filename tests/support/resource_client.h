#pragma once
// A client of the cache server's loopback protocol, for tests: frames
// requests, reads replies and policy answers with deadlines.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace testsupport {

// 4-byte little-endian length + text.
std::string encodeFrame(const std::string& text);

// A request text with the verified-resource field: `text` (command, name,
// base URL) followed by ",sha256=<hex>", the digest the reply's bytes must
// have.
std::string withSha256(const std::string& text, const std::string& sha256Hex);

struct Reply {
    std::string name;
    bool ok = false;   // false: the one-byte 0xFF failure form
    std::string data;  // the file's bytes when ok
};

class TcpClient {
public:
    TcpClient() = default;
    ~TcpClient();
    TcpClient(TcpClient&& other) noexcept;
    TcpClient& operator=(TcpClient&& other) noexcept;

    // Connects to 127.0.0.1:port, retrying until the deadline (the server
    // may still be starting). False when it never accepted.
    bool connect(std::uint16_t port, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool sendRaw(const std::string& bytes);
    bool sendRequest(const std::string& text) { return sendRaw(encodeFrame(text)); }
    // Exactly n bytes, or nothing when they did not all arrive in time.
    std::optional<std::string> readExactly(
        std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // One reply frame; nothing on timeout or a cut frame.
    std::optional<Reply> readReply(std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // Whatever arrives within `window` (for "nothing is sent" checks).
    std::string readAvailable(std::chrono::milliseconds window);
    // True when the peer closed the connection within the timeout.
    bool waitPeerClosed(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void close();
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

}  // namespace testsupport
