#pragma once
// SocketOwners: which user owns a TCP socket of this machine, as the kernel
// records it. The cache server serves only connections whose client socket
// is its own user's; loader finds out whose server listens on a port.
//
// On Linux the kernel's socket diagnostics answer (NETLINK_SOCK_DIAG): an
// exact lookup of a connection by its addresses and ports, or a list of the
// listening sockets. The object keeps its netlink socket open, so a lookup
// is one request and its answer and needs no new descriptor (it still works
// when the process has run out of them). One thread at a time uses an
// object.

#include <cstdint>
#include <optional>

namespace platform {

using UserId = std::uint32_t;

// The process's effective user.
UserId currentUser();

class SocketOwners {
public:
    // Opens the netlink socket; when the system refuses it, every lookup
    // fails.
    SocketOwners();
    ~SocketOwners();
    SocketOwners(const SocketOwners&) = delete;
    SocketOwners& operator=(const SocketOwners&) = delete;

    // The owner of the socket at the other end of the connected IPv4 TCP
    // socket `fd`, which must be on this machine. Nothing when that cannot
    // be found out: the peer is elsewhere or gone, or the system refused.
    std::optional<UserId> peerOwner(int fd);

    enum class Listening { Owner, Nobody, Unknown };
    struct ListenerOwner {
        Listening found = Listening::Unknown;
        UserId user = 0;  // with Owner
    };
    // The owner of a socket listening on TCP `port` that takes connections
    // to 127.0.0.1 (bound to it, to any address, or to the IPv6 forms of
    // these); Nobody when none listens, Unknown when the lookup failed.
    ListenerOwner listenerOwner(std::uint16_t port);

private:
    int m_fd = -1;
    std::uint32_t m_sequence = 0;
};

}  // namespace platform
