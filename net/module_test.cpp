// The built module as vornhelper uses it: loaded from the program directory
// at run time, reached only through getNet.
#include "common/net.h"
#include "net/loopback_peer.h"
#include "platform/env.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using net::testing::LoopbackPeer;
using net::testing::waitUntil;

// Null when the module cannot be loaded. Otherwise it is whatever the symbol lookup returns for
// getNet, cast to the exported function type.
GetNetFunction loadGetNet() {
    platform::Env& env = platform::Env::get();
    platform::ModuleHandle module = env.loadModule("net");
    if (!module) return nullptr;
    return reinterpret_cast<GetNetFunction>(env.moduleSymbol(module, "getNet"));
}

TEST(NetModule, ExportsOnlyGetNet) {
    platform::Env& env = platform::Env::get();
    platform::ModuleHandle module = env.loadModule("net");
    ASSERT_NE(module, nullptr) << "libnet.so beside " << env.programDirectory();
    auto getNet = reinterpret_cast<GetNetFunction>(env.moduleSymbol(module, "getNet"));
    ASSERT_NE(getNet, nullptr);
    // getNet returns the address of one function-local static NetLibrary, so two calls give the
    // same pointer.
    EXPECT_NE(getNet(), nullptr);
    EXPECT_EQ(getNet(), getNet());
    // These internal names must not resolve, since getNet is the only symbol given default
    // visibility.
    for (const char* internal : {"_ZN3net10NetLibrary7startupEv", "_ZN3net9EventLoop5startEv",
                                 "_ZN3net10Connection4sendEPKvj"}) {
        EXPECT_EQ(env.moduleSymbol(module, internal), nullptr) << internal;
    }
}

TEST(NetModule, ServesAConnectionThroughTheInterface) {
    GetNetFunction getNet = loadGetNet();
    ASSERT_NE(getNet, nullptr);
    INet* net = getNet();
    ASSERT_NE(net, nullptr);
    net->startup();
    std::uint16_t port = 0;
    INetListener* listener = net::testing::listenOnFreePort(*net, port);

    LoopbackPeer peer(port);
    INetSocket* socket = net::testing::acceptWithin(*listener);
    ASSERT_NE(socket, nullptr);

    // 23 bytes including a trailing NUL; the explicit length keeps the NUL, which a C-string
    // constructor would drop.
    const std::string request("<policy-file-request/>\0", 23);
    peer.sendAll(request);
    std::string received;
    ASSERT_TRUE(waitUntil([&] {
        net::testing::drain(*socket, received);
        return received.size() == request.size();
    }));
    EXPECT_EQ(received, request);

    socket->send("ok", 2);
    EXPECT_EQ(peer.readExactly(2), "ok");

    // Exceptions thrown inside the module are caught by the host.
    bool caught = false;
    try {
        // This is the port the open listener holds, so bind fails inside the module and its
        // system_error must reach the host.
        net->listen(ListenDesc{"127.0.0.1", port, 3, 0, 0});
    } catch (const std::exception& error) {
        caught = std::string(error.what()).find(std::to_string(port)) != std::string::npos;
    }
    EXPECT_TRUE(caught);

    peer.closeNow();
    // Closing the peer ends the stream, and the connection turns invalid once the library sees
    // that end.
    EXPECT_TRUE(waitUntil([&] { return !socket->isValid(); }));
    socket->close();
    net->shutdown();
}

}  // namespace
