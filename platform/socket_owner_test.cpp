/*
 * Tests SocketOwners against real loopback TCP sockets made in the test process. Ownership by the
 * test's own user is checked directly. Ownership by another user is checked by forking a child
 * that drops to kNobody, makes its socket, reports one byte, and then blocks on a pipe until the
 * parent has made its lookups, so the socket still exists when asked about. The other-user parts
 * need root and are skipped otherwise.
 */
#include "platform/socket_owner.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {
namespace {

// The user id the child processes switch to for the other-user cases.
constexpr UserId kNobody = 65534;

// A loopback socket listening on a free port; -1 on failure.
int listenOnFreePort(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // sin_port stays 0, so the system picks a free port, which getsockname then reports.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

int connectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A loopback connect to a listening socket completes through its backlog, before the test
    // calls accept.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Runs `body` in a child as user `user`; it reports one byte back, which
// the parent's `whileRunning` may wait for before the child ends.
template <typename Body, typename WhileRunning>
void asUser(UserId user, Body body, WhileRunning whileRunning) {
    // toParent carries the child's single status byte; toChild is never written, and the parent
    // closing its write end is what ends the child's read.
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(toParent[0]);
        ::close(toChild[1]);
        char ready = 'E';
        // Groups are dropped before the user id, since once the user ids are changed the child
        // could no longer change its groups; any failure leaves ready as 'E' and body never runs.
        if (::setgroups(0, nullptr) == 0 && ::setresgid(user, user, user) == 0 &&
            ::setresuid(user, user, user) == 0) {
            ready = body();
        }
        // The byte is sent whether or not body ran, so the parent never waits forever on the read.
        ssize_t ignored = ::write(toParent[1], &ready, 1);
        char done;
        // Returns at end of file once the parent closes toChild[1] after whileRunning, keeping
        // body's sockets open until then.
        ignored = ::read(toChild[0], &done, 1);  // until the parent has looked
        (void)ignored;
        ::_exit(0);
    }
    ::close(toParent[1]);
    ::close(toChild[0]);
    char ready = 0;
    ASSERT_EQ(::read(toParent[0], &ready, 1), 1);
    whileRunning(ready);
    ::close(toChild[1]);
    ::waitpid(child, nullptr, 0);
    ::close(toParent[0]);
}

// Both ends of the connection belong to this process, so each end's peer is owned by the current
// user.
TEST(SocketOwnersTest, PeerOfAConnectionIsItsProcessUser) {
    std::uint16_t port = 0;
    const int listener = listenOnFreePort(port);
    ASSERT_GE(listener, 0);
    SocketOwners owners;

    const int client = connectTo(port);
    ASSERT_GE(client, 0);
    const int accepted = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(owners.peerOwner(accepted), currentUser());
    // Either end: the client's peer is the listener's process.
    EXPECT_EQ(owners.peerOwner(client), currentUser());
    ::close(client);
    ::close(accepted);

    // Not a connection: no owner.
    EXPECT_EQ(owners.peerOwner(listener), std::nullopt);

    // The child needs root to switch to another user.
    if (::geteuid() != 0) GTEST_SKIP() << "another user's client needs root";
    asUser(
        kNobody, [&] { return connectTo(port) >= 0 ? 'C' : 'E'; },
        [&](char ready) {
            ASSERT_EQ(ready, 'C');
            // The child's socket stays open while it waits on toChild, so the accepted socket's
            // peer is still nobody's.
            const int fromNobody = ::accept(listener, nullptr, nullptr);
            ASSERT_GE(fromNobody, 0);
            EXPECT_EQ(owners.peerOwner(fromNobody), kNobody);
            ::close(fromNobody);
        });
    ::close(listener);
}

TEST(SocketOwnersTest, ListenerOwnerOfAPort) {
    SocketOwners owners;
    std::uint16_t port = 0;
    const int listener = listenOnFreePort(port);
    ASSERT_GE(listener, 0);
    SocketOwners::ListenerOwner mine = owners.listenerOwner(port);
    EXPECT_EQ(mine.found, SocketOwners::Listening::Owner);
    EXPECT_EQ(mine.user, currentUser());
    ::close(listener);
    // Once the listener is closed nothing listens on the port, which gives Nobody rather than
    // Unknown.
    EXPECT_EQ(owners.listenerOwner(port).found, SocketOwners::Listening::Nobody);

    if (::geteuid() != 0) GTEST_SKIP() << "another user's listener needs root";
    std::uint16_t nobodysPort = 0;
    // The child's port comes back over its own pipe, written before the status byte, so the
    // parent's read after that byte finds it waiting.
    int portPipe[2];
    ASSERT_EQ(::pipe(portPipe), 0);
    asUser(
        kNobody,
        [&] {
            std::uint16_t chosen = 0;
            const int fd = listenOnFreePort(chosen);
            ssize_t ignored = ::write(portPipe[1], &chosen, sizeof chosen);
            (void)ignored;
            return fd >= 0 ? 'L' : 'E';
        },
        [&](char ready) {
            ASSERT_EQ(ready, 'L');
            ASSERT_EQ(::read(portPipe[0], &nobodysPort, sizeof nobodysPort),
                      static_cast<ssize_t>(sizeof nobodysPort));
            // The child's listener is still open, because the child is blocked until whileRunning
            // returns.
            const SocketOwners::ListenerOwner theirs = owners.listenerOwner(nobodysPort);
            EXPECT_EQ(theirs.found, SocketOwners::Listening::Owner);
            EXPECT_EQ(theirs.user, kNobody);
        });
    ::close(portPipe[0]);
    ::close(portPipe[1]);
}

}  // namespace
}  // namespace platform
