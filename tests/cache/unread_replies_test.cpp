// A client that pipelines many requests and reads nothing: it costs the
// server neither memory nor descriptors per request, other clients are
// served meanwhile, and once it reads, every reply arrives whole and in
// order.

#include <sys/ioctl.h>

#include <filesystem>

#include "tests/cache/cache_fixture.h"

namespace cachetest {
namespace {

using testsupport::encodeFrame;

std::size_t openDescriptors(int pid) {
    std::size_t count = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

std::size_t bytesWaiting(const testsupport::TcpClient& client) {
    int count = 0;
    return ::ioctl(client.fd(), FIONREAD, &count) == 0 ? static_cast<std::size_t>(count) : 0;
}

std::string content(std::size_t size, int seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131 + static_cast<std::size_t>(seed)) % 251);
    }
    return bytes;
}

TEST_F(CacheServerTest, AClientThatDoesNotReadHoldsNeitherOthersNorDescriptors) {
    // Large files go out from the open file, small ones as copies; with no
    // per-pass limit every answer would be written in the pass that takes
    // its request.
    struct File {
        std::string name;
        std::string bytes;
    };
    std::vector<File> files;
    for (int i = 0; i < 6; ++i) {
        const std::size_t size = i % 2 == 0 ? 1024 * 1024 : 40 * 1024;
        files.push_back({"big/" + std::to_string(i) + ".bin", content(size, i)});
        seedCache(files.back().name, files.back().bytes, "v1");
    }
    seedCache("ui/a.swf", "small", "v1");
    install.setConfigInt("helper_replies_per_pass", 0);
    install.setConfigInt("helper_waits_per_pass", 0);
    startServer();

    constexpr int kRequests = 600;
    auto greedy = connect();
    std::string frames;
    for (int i = 0; i < kRequests; ++i) {
        frames += encodeFrame(getfile(files[i % files.size()].name, "v1"));
    }
    ASSERT_TRUE(greedy.sendRaw(frames));
    ASSERT_TRUE(testsupport::waitUntil([&] { return bytesWaiting(greedy) > 0; }));

    auto other = connect();
    ASSERT_TRUE(other.sendRequest(getfile("ui/a.swf", "v1")));
    expectReply(other, "ui/a.swf", true, "small", 10s);
    // A few files queued for the greedy client, not one per request.
    EXPECT_LT(openDescriptors(server.pid()), 40u);

    for (int i = 0; i < kRequests; ++i) {
        SCOPED_TRACE(i);
        const File& file = files[i % files.size()];
        auto reply = greedy.readReply(30s);
        ASSERT_TRUE(reply.has_value());
        ASSERT_EQ(reply->name, file.name);
        ASSERT_TRUE(reply->ok);
        ASSERT_TRUE(reply->data == file.bytes);
    }
    // Served as before once it has read.
    ASSERT_TRUE(greedy.sendRequest(getfile("ui/a.swf", "v1")));
    expectReply(greedy, "ui/a.swf", true, "small");
    stopServer();
}

}  // namespace
}  // namespace cachetest
