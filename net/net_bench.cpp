// Figures of the net library: CPU used while idle with open connections,
// and throughput of one large reply to a reader on loopback.
#include "net/loopback_peer.h"
#include "net/net_library.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main() {
    using namespace std::chrono;
    using net::testing::LoopbackPeer;

    net::NetLibrary library;
    library.startup();
    std::uint16_t port = 0;
    INetListener* listener = net::testing::listenOnFreePort(library, port);

    // Idle: ten open connections, the caller polling every 50 ms as the
    // server's main loop does.
    std::vector<std::unique_ptr<LoopbackPeer>> peers;
    std::vector<INetSocket*> sockets;
    for (int i = 0; i < 10; ++i) {
        peers.push_back(std::make_unique<LoopbackPeer>(port));
        sockets.push_back(net::testing::acceptWithin(*listener));
    }
    const double idleSeconds = 5.0;
    // The library alone: the caller sleeps, the I/O thread has nothing to do.
    {
        const double cpuStart = cpuSeconds();
        const auto wallStart = steady_clock::now();
        std::this_thread::sleep_for(duration<double>(idleSeconds));
        const double cpu = cpuSeconds() - cpuStart;
        const double wall = duration<double>(steady_clock::now() - wallStart).count();
        std::printf("idle_library_cpu_percent_of_core %.4f (%d connections)\n", 100.0 * cpu / wall,
                    static_cast<int>(sockets.size()));
    }
    const double cpuBefore = cpuSeconds();
    const auto wallBefore = steady_clock::now();
    while (duration<double>(steady_clock::now() - wallBefore).count() < idleSeconds) {
        INetSocket* none = nullptr;
        listener->accept(none);
        for (INetSocket* socket : sockets) {
            std::uint32_t length = 0;
            if (socket->isValid()) socket->receive(length);
        }
        std::this_thread::sleep_for(milliseconds(50));
    }
    const double idleCpu = cpuSeconds() - cpuBefore;
    const double idleWall = duration<double>(steady_clock::now() - wallBefore).count();
    std::printf(
        "idle_polled_cpu_percent_of_core %.4f (a 50 ms caller loop included, %d connections)\n",
        100.0 * idleCpu / idleWall, static_cast<int>(sockets.size()));

    // Throughput: one 100 MB reply, read as fast as the reader can.
    const std::size_t total = 100u * 1024 * 1024;
    std::string reply(total, 'x');
    const auto sendStart = steady_clock::now();
    sockets[0]->send(reply.data(), static_cast<std::uint32_t>(reply.size()));
    const double sendCallMs = duration<double, std::milli>(steady_clock::now() - sendStart).count();
    const std::string got = peers[0]->readExactly(total);
    const double seconds = duration<double>(steady_clock::now() - sendStart).count();
    std::printf("send_call_ms %.2f (100 MB queued)\n", sendCallMs);
    std::printf("reply_throughput_mb_per_s %.1f (%zu bytes)\n",
                got.size() / seconds / (1024.0 * 1024.0), got.size());

    for (INetSocket* socket : sockets) socket->close();
    library.shutdown();
    return got.size() == total ? 0 : 1;
}
