#include "platform/socket_owner.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace platform {

namespace {

struct DiagRequest {
    nlmsghdr header;
    inet_diag_req_v2 body;
};

// Room for a good many answers of a listing per receive.
constexpr std::size_t kReceiveBuffer = 32 * 1024;

bool isLoopbackOrAny(int family, const std::uint32_t address[4]) {
    if (family == AF_INET) return address[0] == htonl(INADDR_LOOPBACK) || address[0] == 0;
    // ::, ::1, ::ffff:0.0.0.0 and ::ffff:127.0.0.1
    const bool prefixZero = address[0] == 0 && address[1] == 0;
    if (!prefixZero) return false;
    if (address[2] == 0) return address[3] == 0 || address[3] == htonl(1);
    if (address[2] == htonl(0xffff)) {
        return address[3] == htonl(INADDR_LOOPBACK) || address[3] == 0;
    }
    return false;
}

}  // namespace

UserId currentUser() {
    return static_cast<UserId>(::geteuid());
}

SocketOwners::SocketOwners() {
    m_fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (m_fd < 0) return;
    // The kernel answers at once; the bound only guards against waiting
    // forever should an answer get lost.
    const timeval bound{1, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
}

SocketOwners::~SocketOwners() {
    if (m_fd >= 0) ::close(m_fd);
}

namespace {

// Sends `request` and calls onAnswer(message) for each socket the answer
// lists until the answer ends (a listing ends with NLMSG_DONE, an exact
// lookup after its one answer); onAnswer returns false to stop early,
// though the rest of the answer is still read. False when the request
// failed.
template <typename OnAnswer>
bool ask(int fd, DiagRequest& request, OnAnswer onAnswer) {
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    for (;;) {
        const ssize_t sent = ::sendto(fd, &request, sizeof request, 0,
                                      reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
        if (sent == static_cast<ssize_t>(sizeof request)) break;
        if (sent < 0 && errno == EINTR) continue;
        return false;
    }
    const bool listing = (request.header.nlmsg_flags & NLM_F_DUMP) != 0;
    alignas(nlmsghdr) char buffer[kReceiveBuffer];
    bool wanted = true;
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        std::size_t left = static_cast<std::size_t>(got);
        bool answered = false;
        for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, left);
             message = NLMSG_NEXT(message, left)) {
            // An answer to an earlier request that timed out is skipped.
            if (message->nlmsg_seq != request.header.nlmsg_seq) continue;
            if (message->nlmsg_type == NLMSG_DONE) return true;
            if (message->nlmsg_type == NLMSG_ERROR) {
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
                // An exact lookup that finds nothing answers ENOENT.
                return listing ? false : (error->error == -ENOENT);
            }
            if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY) continue;
            if (message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) continue;
            if (wanted) wanted = onAnswer(*static_cast<const inet_diag_msg*>(NLMSG_DATA(message)));
            answered = true;
        }
        if (!listing && answered) return true;
    }
}

}  // namespace

std::optional<UserId> SocketOwners::peerOwner(int fd) {
    if (m_fd < 0) return std::nullopt;
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t localLength = sizeof local;
    socklen_t peerLength = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 ||
        local.sin_family != AF_INET || peer.sin_family != AF_INET) {
        return std::nullopt;
    }

    // The peer's socket is the one whose own end is the peer's address and
    // whose far end is ours.
    DiagRequest request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = ++m_sequence;
    request.body.sdiag_family = AF_INET;
    request.body.sdiag_protocol = IPPROTO_TCP;
    request.body.idiag_states = ~0u;
    request.body.id.idiag_sport = peer.sin_port;
    request.body.id.idiag_dport = local.sin_port;
    request.body.id.idiag_src[0] = peer.sin_addr.s_addr;
    request.body.id.idiag_dst[0] = local.sin_addr.s_addr;
    request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    std::optional<UserId> owner;
    const bool asked = ask(m_fd, request, [&](const inet_diag_msg& found) {
        // Only the very socket asked for counts (a lookup may fall back to
        // a listener on the port).
        if (found.id.idiag_sport == peer.sin_port && found.id.idiag_dport == local.sin_port &&
            found.id.idiag_src[0] == peer.sin_addr.s_addr &&
            found.id.idiag_dst[0] == local.sin_addr.s_addr) {
            owner = static_cast<UserId>(found.idiag_uid);
        }
        return false;
    });
    if (!asked) return std::nullopt;
    return owner;
}

SocketOwners::ListenerOwner SocketOwners::listenerOwner(std::uint16_t port) {
    ListenerOwner result;
    if (m_fd < 0) return result;
    result.found = Listening::Nobody;
    for (const int family : {AF_INET, AF_INET6}) {
        DiagRequest request{};
        request.header.nlmsg_len = sizeof request;
        request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
        request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        request.header.nlmsg_seq = ++m_sequence;
        request.body.sdiag_family = static_cast<std::uint8_t>(family);
        request.body.sdiag_protocol = IPPROTO_TCP;
        request.body.idiag_states = 1u << TCP_LISTEN;
        const bool asked = ask(m_fd, request, [&](const inet_diag_msg& found) {
            if (ntohs(found.id.idiag_sport) != port) return true;
            if (!isLoopbackOrAny(family, found.id.idiag_src)) return true;
            result.found = Listening::Owner;
            result.user = static_cast<UserId>(found.idiag_uid);
            return false;
        });
        if (!asked) return ListenerOwner{};
        if (result.found == Listening::Owner) return result;
    }
    return result;
}

}  // namespace platform
