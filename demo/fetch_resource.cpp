// kestavar-fetch: asks a running cache server for one resource, the way the
// game page does, and prints what came back.
//
//   kestavar-fetch NAME [BASE_URL] [OUTPUT_FILE]
//
// Sends "getfile,NAME[,BASE_URL]" to 127.0.0.1:8492 and waits up to 30 s for
// the reply. Exit code 0 for a data reply, 1 for the failure reply, 2 for no
// reply or bad arguments.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "protocol/reply_frame.h"
#include "protocol/request_frame.h"

namespace {

constexpr std::uint16_t kResourcePort = 8492;

bool readExactly(int fd, std::string& out, std::size_t n,
                 std::chrono::steady_clock::time_point deadline) {
    while (out.size() < n) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[65536];
        std::size_t want = std::min(sizeof buf, n - out.size());
        ssize_t got = ::recv(fd, buf, want, 0);
        if (got <= 0) return false;
        out.append(buf, static_cast<std::size_t>(got));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: kestavar-fetch NAME [BASE_URL] [OUTPUT_FILE]\n");
        return 2;
    }
    const std::string text = protocol::requestText("getfile", argv[1], argc >= 3 ? argv[2] : "");

    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(kResourcePort);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::fprintf(stderr, "kestavar-fetch: no cache server on 127.0.0.1:%u\n", kResourcePort);
        return 2;
    }
    const std::string frame = protocol::encodeRequest(text);
    if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(frame.size())) {
        std::fprintf(stderr, "kestavar-fetch: could not send the request\n");
        return 2;
    }

    // One part of the reply at a time: its name length, name, size, bytes.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    protocol::ReplyDecoder decoder;
    protocol::ReplyDecoder::Status status = protocol::ReplyDecoder::Status::NeedMore;
    bool anything = false;
    while (status == protocol::ReplyDecoder::Status::NeedMore) {
        std::string bytes;
        if (!readExactly(fd, bytes, decoder.wanted(), deadline)) {
            std::fprintf(stderr, anything ? "kestavar-fetch: reply cut short\n"
                                          : "kestavar-fetch: no reply within 30 s\n");
            return 2;
        }
        anything = true;
        std::string_view piece(bytes);
        status = decoder.feed(piece);
    }
    ::close(fd);
    const protocol::Reply reply = decoder.take();

    if (!reply.ok) {
        std::printf("%s: failed\n", reply.name.c_str());
        return 1;
    }
    std::printf("%s: %u bytes\n", reply.name.c_str(), reply.size);
    if (argc == 4) {
        std::ofstream(argv[3], std::ios::binary)
            .write(reply.content.data(), static_cast<std::streamsize>(reply.content.size()));
    }
    return 0;
}
