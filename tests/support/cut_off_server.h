#pragma once
// A stand-in for the cache server on its resource port that answers every
// "getfile" with a data reply it does not finish on its own: the header
// (the name and `size`) and the first bytes of the content, the rest only
// when the test says so, or never (the connection cut mid-reply). The
// content is the byte pattern of Content(). For tests of what a client does
// with a reply that comes in parts or breaks off.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class CutOffServer {
public:
    // Listens on 127.0.0.1:port; sends `first` bytes of each reply at once.
    CutOffServer(std::uint16_t port, std::uint32_t size, std::uint32_t first);
    // Cuts whatever is still open.
    ~CutOffServer();
    CutOffServer(const CutOffServer&) = delete;
    CutOffServer& operator=(const CutOffServer&) = delete;

    bool listening() const { return m_listenFd >= 0; }
    // The whole content of a reply.
    static std::string Content(std::uint32_t size);
    // Requests received so far.
    int requests() const { return m_requests.load(); }
    // Sends the rest of every reply begun so far (and of later ones at once).
    void finish();
    // Closes every connection without the rest (and later ones at once).
    void cut();

private:
    enum class Ending { Waiting, Finish, Cut };
    void acceptLoop();
    void serve(int fd);

    const std::uint32_t m_size;
    const std::uint32_t m_first;
    int m_listenFd = -1;
    std::atomic<int> m_requests{0};
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Ending m_ending = Ending::Waiting;
    std::thread m_acceptor;
    std::vector<std::thread> m_connections;
};

}  // namespace testsupport
