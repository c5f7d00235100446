// Clients that go away in the middle of a reply: the server writes to a peer
// that is gone, which must cost it the connection and nothing else.

#include <sys/socket.h>

#include <vector>

#include "tests/cache/cache_fixture.h"

namespace cachetest {
namespace {

std::string fileBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 251);
    return bytes;
}

// A 1 MiB file goes out straight from the file (sendfile), which has no way
// to say "no SIGPIPE" per call.
TEST_F(CacheServerTest, ClientsThatResetMidReplyLeaveTheServerServing) {
    const std::string big = fileBytes(1024 * 1024);
    install.writeFile("res/big/m1.bin", big);
    startServer();
    // All ask first, so that the server is writing some replies while the
    // clients of others go. The server meets a gone peer in the middle of a
    // write only now and then, so there are a few rounds.
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        std::vector<testsupport::TcpClient> clients;
        for (int i = 0; i < 50; ++i) {
            clients.push_back(connect());
            ASSERT_TRUE(clients.back().sendRequest("getfile,big/m1.bin"));
        }
        for (auto& client : clients) {
            ASSERT_TRUE(client.readExactly(10).has_value());
            const linger hard{1, 0};
            ::setsockopt(client.fd(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            client.close();
        }
    }
    auto next = connect();
    ASSERT_TRUE(next.sendRequest("getfile,big/m1.bin"));
    expectReply(next, "big/m1.bin", true, big);
    EXPECT_TRUE(server.running());
}

}  // namespace
}  // namespace cachetest
