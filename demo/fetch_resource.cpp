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

std::uint32_t littleEndian(const std::string& bytes, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: kestavar-fetch NAME [BASE_URL] [OUTPUT_FILE]\n");
        return 2;
    }
    std::string text = std::string("getfile,") + argv[1];
    if (argc >= 3 && *argv[2]) text += std::string(",") + argv[2];

    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(kResourcePort);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::fprintf(stderr, "kestavar-fetch: no cache server on 127.0.0.1:%u\n", kResourcePort);
        return 2;
    }
    std::string frame(4, '\0');
    for (int i = 0; i < 4; ++i) frame[i] = static_cast<char>((text.size() >> (8 * i)) & 0xFF);
    frame += text;
    if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(frame.size())) {
        std::fprintf(stderr, "kestavar-fetch: could not send the request\n");
        return 2;
    }

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string head;
    if (!readExactly(fd, head, 2, deadline)) {
        std::fprintf(stderr, "kestavar-fetch: no reply within 30 s\n");
        return 2;
    }
    std::size_t nameLength = littleEndian(head, 0, 2);
    std::string rest;
    if (!readExactly(fd, rest, nameLength + 4, deadline)) {
        std::fprintf(stderr, "kestavar-fetch: reply cut short\n");
        return 2;
    }
    std::string name = rest.substr(0, nameLength);
    std::uint32_t size = littleEndian(rest, nameLength, 4);
    std::string data;
    if (!readExactly(fd, data, size, deadline)) {
        std::fprintf(stderr, "kestavar-fetch: reply cut short\n");
        return 2;
    }
    ::close(fd);

    if (size == 1 && static_cast<unsigned char>(data[0]) == 0xFF) {
        std::printf("%s: failed\n", name.c_str());
        return 1;
    }
    std::printf("%s: %u bytes\n", name.c_str(), size);
    if (argc == 4) std::ofstream(argv[3], std::ios::binary).write(data.data(), data.size());
    return 0;
}
