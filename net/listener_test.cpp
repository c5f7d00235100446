/*
 * Exercises the listener through NetLibrary. Each fixture test starts a library, listens on a
 * probed free loopback port, connects blocking LoopbackPeer clients and polls accept() with
 * waitUntil until it has the expected connections. The burst test checks that accept() raises the
 * maybe-pending flag again after each adopted connection, so a caller that takes one per pass
 * still drains the queue. The other tests check four things: bad descriptions and taken ports
 * throw messages naming the port; listen() is refused outside startup and shutdown; SO_REUSEADDR
 * lets a restarted library rebind; and shutdown ends both connections and listeners.
 */
#include "net/listener.h"
#include "net/loopback_peer.h"
#include "net/net_library.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net {
namespace {

using testing::LoopbackPeer;
using testing::waitUntil;

ListenDesc descFor(std::uint16_t port) {
    // Kind 3 is the only kind Listener accepts, and the two trailing fields are zero.
    return ListenDesc{"127.0.0.1", port, 3, 0, 0};
}

// What listen() threw, or empty when it did not throw.
template <typename Exception>
std::string listenError(INet& net, const ListenDesc& desc) {
    // Catching only Exception lets any other exception type escape and fail the test. An empty
    // result means nothing was thrown.
    try {
        net.listen(desc);
    } catch (const Exception& error) {
        return error.what();
    }
    return {};
}

class ListenerTest : public ::testing::Test {
protected:
    // Every fixture test needs a running loop, since listen() throws while the library is still in
    // the Created state.
    void SetUp() override { m_net.startup(); }
    NetLibrary m_net;
};

TEST_F(ListenerTest, AcceptWithNothingPendingReturnsFalse) {
    std::uint16_t port = 0;
    // A fresh listener's flag starts true, so this accept() does call accept4. It gets EAGAIN on
    // the empty queue, lowers the flag and returns false.
    INetListener* listener = testing::listenOnFreePort(m_net, port);
    INetSocket* socket = nullptr;
    EXPECT_FALSE(listener->accept(socket));
    EXPECT_EQ(socket, nullptr);
}

TEST_F(ListenerTest, AcceptsEveryPendingConnectionThenReturnsFalse) {
    std::uint16_t port = 0;
    INetListener* listener = testing::listenOnFreePort(m_net, port);
    std::vector<std::unique_ptr<LoopbackPeer>> peers;
    for (int i = 0; i < 3; ++i) peers.push_back(std::make_unique<LoopbackPeer>(port));

    std::vector<INetSocket*> accepted;
    // accept() can find the flag lowered before the I/O thread reports an arrival, so polling
    // repeats until all three connections are taken.
    ASSERT_TRUE(waitUntil([&] {
        INetSocket* socket = nullptr;
        while (listener->accept(socket)) accepted.push_back(socket);
        return accepted.size() == peers.size();
    }));
    INetSocket* extra = nullptr;
    // The while loop's last call already found the queue empty and lowered the flag, so this call
    // returns false without asking the system.
    EXPECT_FALSE(listener->accept(extra));
    for (INetSocket* socket : accepted) {
        EXPECT_TRUE(socket->isValid());
        socket->close();
    }
}

TEST_F(ListenerTest, ConnectionsArrivingInBurstsAreAllAccepted) {
    // Connections arrive in bursts while the caller keeps polling. A caller
    // that takes only one connection per pass must still reach every queued
    // one after the arrivals have stopped.
    struct Case {
        const char* name;
        bool oneCallPerPass;
    };
    constexpr int kBursts = 5;
    constexpr int kPerBurst = 40;
    for (const Case c :
         {Case{"accept until false each pass", false}, Case{"one accept call per pass", true}}) {
        std::uint16_t port = 0;
        INetListener* listener = testing::listenOnFreePort(m_net, port);
        std::vector<std::unique_ptr<LoopbackPeer>> peers;  // the arrivals thread's until joined
        // Peers connect on their own thread so that arrivals overlap the polling below: 5 bursts
        // of 40 connections, 200 in all, with a 3 ms pause after each burst.
        std::thread arrivals([&] {
            for (int burst = 0; burst < kBursts; ++burst) {
                for (int i = 0; i < kPerBurst; ++i) {
                    peers.push_back(std::make_unique<LoopbackPeer>(port));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        });
        std::vector<INetSocket*> accepted;
        const bool all = waitUntil([&] {
            INetSocket* socket = nullptr;
            if (c.oneCallPerPass) {
                // This relies on accept() raising the flag after each adopted connection.
                // Connections queued behind it get no new edge-triggered report, so without that
                // they would stay queued.
                if (listener->accept(socket)) accepted.push_back(socket);
            } else {
                while (listener->accept(socket)) accepted.push_back(socket);
            }
            return accepted.size() == kBursts * kPerBurst;
        });
        arrivals.join();
        EXPECT_TRUE(all) << c.name << ": accepted " << accepted.size();
        INetSocket* extra = nullptr;
        // Nothing beyond the 200 connections may be handed out.
        EXPECT_FALSE(listener->accept(extra)) << c.name;
        for (INetSocket* socket : accepted) socket->close();
    }
}

TEST_F(ListenerTest, PortInUseThrowsNamingThePort) {
    struct Case {
        const char* name;
        bool heldByThisLibrary;
    };
    // Both holders are plain listening sockets. SO_REUSEADDR on the new socket does not let it
    // bind a port another socket listens on, so its bind fails with EADDRINUSE.
    for (const Case c : {Case{"another process's socket", false}, Case{"own listener", true}}) {
        std::uint16_t port = 0;
        int holder = -1;
        if (c.heldByThisLibrary) {
            testing::listenOnFreePort(m_net, port);
        } else {
            // A plain listening socket, as another program would hold it.
            holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // Port 0 lets the system choose, and getsockname below reads back the port it chose.
            sockaddr_in address = testing::loopback(0);
            socklen_t length = sizeof address;
            ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ASSERT_EQ(::listen(holder, 4), 0);
            ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
            port = ntohs(address.sin_port);
        }
        // Caught as std::exception because the bind failure arrives as std::system_error, whose
        // message carries the port and the word bind.
        const std::string error = listenError<std::exception>(m_net, descFor(port));
        EXPECT_NE(error.find(std::to_string(port)), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find("bind"), std::string::npos) << c.name << ": " << error;
        if (holder >= 0) ::close(holder);
    }
}

TEST_F(ListenerTest, BadDescriptionsThrowNamingThePort) {
    struct Case {
        const char* name;
        ListenDesc desc;
    };
    // All four fail before any socket is made, as std::invalid_argument, so port 4242 is never
    // bound.
    const Case cases[] = {
        {"no address", {nullptr, 4242, 3, 0, 0}},
        {"host name instead of dotted address", {"localhost", 4242, 3, 0, 0}},
        {"IPv6 address", {"::1", 4242, 3, 0, 0}},
        {"unknown kind", {"127.0.0.1", 4242, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        const std::string error = listenError<std::invalid_argument>(m_net, c.desc);
        EXPECT_NE(error.find("4242"), std::string::npos) << c.name << ": " << error;
    }
}

// No fixture here: listen() must throw logic_error both before startup and after shutdown.
TEST(NetLibraryLifecycle, ListenOutsideStartupAndShutdownThrows) {
    NetLibrary net;
    const std::uint16_t port = testing::probeFreePort();
    EXPECT_FALSE(listenError<std::logic_error>(net, descFor(port)).empty());
    net.startup();
    net.shutdown();
    EXPECT_FALSE(listenError<std::logic_error>(net, descFor(port)).empty());
}

TEST(NetLibraryLifecycle, RestartedServerRebindsAtOnce) {
    std::uint16_t port = 0;
    {
        NetLibrary first;
        first.startup();
        INetListener* listener = testing::listenOnFreePort(first, port);
        LoopbackPeer peer(port);
        INetSocket* socket = testing::acceptWithin(*listener);
        ASSERT_NE(socket, nullptr);
        // The server ends first, which leaves its side in TIME_WAIT.
        socket->close();
        ASSERT_TRUE(peer.waitForEnd());
        first.shutdown();
    }
    NetLibrary second;
    second.startup();
    INetListener* listener = nullptr;
    // The first connection's TIME_WAIT is still present, yet SO_REUSEADDR lets the second library
    // bind the same port at once.
    EXPECT_NO_THROW(listener = second.listen(descFor(port)));
    ASSERT_NE(listener, nullptr);
    LoopbackPeer peer(port);
    EXPECT_NE(testing::acceptWithin(*listener), nullptr);
    second.shutdown();
}

TEST(NetLibraryLifecycle, ShutdownEndsListenersAndOpenConnections) {
    NetLibrary net;
    net.startup();
    std::uint16_t port = 0;
    INetListener* listener = testing::listenOnFreePort(net, port);
    LoopbackPeer held(port);
    INetSocket* socket = testing::acceptWithin(*listener);
    ASSERT_NE(socket, nullptr);
    const std::string reply = "bye";
    socket->send(reply.data(), 3);
    EXPECT_EQ(held.readExactly(3), reply);

    net.shutdown();
    // Connections the caller never closed are ended, yet their objects stay
    // answerable; the listener takes nobody any more.
    EXPECT_TRUE(held.waitForEnd());
    EXPECT_FALSE(socket->isValid());
    // Sending on an abandoned connection must not crash, and receive() returns null.
    socket->send(reply.data(), 3);
    std::uint32_t length = 0;
    EXPECT_EQ(socket->receive(length), nullptr);
    INetSocket* late = nullptr;
    EXPECT_FALSE(listener->accept(late));
    // The listener was stopped and its socket closed, so connecting is refused and LoopbackPeer
    // throws.
    EXPECT_THROW(LoopbackPeer refused(port), std::system_error);
}

}  // namespace
}  // namespace net
