// bench_peer_owner: what the cache server's check of each accepted
// connection costs: the lookup of the client socket's owner in the kernel's
// socket diagnostics, on a real loopback connection. Printed: microseconds
// per lookup over N lookups (default 20,000), and for comparison what one
// accept of a new connection costs here.
//
//   bench_peer_owner [--lookups N]

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/socket_owner.h"

namespace {

using Clock = std::chrono::steady_clock;

double microsecondsSince(Clock::time_point start, int count) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
}

}  // namespace

int main(int argc, char** argv) {
    int lookups = 20000;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--lookups" && i + 1 < argc) {
            lookups = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: bench_peer_owner [--lookups N]\n");
            return 2;
        }
    }
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 128) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("listen");
        return 1;
    }

    // Connect and accept, timed, for comparison.
    constexpr int kConnections = 2000;
    double acceptMicroseconds = 0;
    int accepted = -1;
    for (int i = 0; i < kConnections; ++i) {
        const int client = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            std::perror("connect");
            return 1;
        }
        const auto start = Clock::now();
        const int fd = ::accept(listener, nullptr, nullptr);
        acceptMicroseconds += microsecondsSince(start, kConnections);
        if (i + 1 == kConnections) {
            accepted = fd;  // kept, with its client, for the lookups
        } else {
            ::close(fd);
            ::close(client);
        }
    }

    platform::SocketOwners owners;
    const auto first = owners.peerOwner(accepted);
    if (!first) {
        std::fprintf(stderr, "the lookup fails here\n");
        return 1;
    }
    const auto start = Clock::now();
    int found = 0;
    for (int i = 0; i < lookups; ++i) found += owners.peerOwner(accepted) ? 1 : 0;
    const double perLookup = microsecondsSince(start, lookups);

    std::printf("bench_peer_owner: %d lookups of a loopback client's owner (uid %u)\n", lookups,
                static_cast<unsigned>(*first));
    std::printf("  per lookup (per accepted connection): %.2f us, %d of %d found\n", perLookup,
                found, lookups);
    std::printf("  for comparison, one accept: %.2f us\n", acceptMicroseconds);
    return found == lookups ? 0 : 1;
}
