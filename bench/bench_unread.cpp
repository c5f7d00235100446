// bench_unread: the cache server under clients that pipeline many requests
// and read nothing. By default 100 clients each send 2,000 requests for a
// cached 1 MiB file at once and read nothing for a while; meanwhile another
// client asks for a small file now and then. Then they read everything.
// Printed: the server's resident memory and open descriptors while nobody
// reads, the other client's answer times, the server's wake-ups while
// nothing happens, the time to read everything,
// whether every reply arrived whole and in order, the server's peak
// resident memory (VmHWM) and its resident memory a few seconds after the
// clients have gone. Goal: under 100 MB at the peak, under 20 MB after.
// With --leave the clients go without reading anything (a flood that ends).
//
// The server runs at the shipped settings, on demand (helper_pass_ms 0, no
// per-pass limits), where every reply could be written in the pass that
// takes its request; --paced runs it at the paced ones (50 ms passes, 10
// replies each).
//
// Runs the real vornhelper from the build's staging directory
// (KV_STAGE_DIR) and needs the fixed ports free: start it through
// bench/run_unread_bench.sh.
//
//   bench_unread [--clients N] [--requests N] [--stall-seconds N] [--file-kib N] [--paced]
//                [--leave]
//
// Files up to 64 KiB go out as copies held in memory, larger ones from the
// open file: --file-kib 40 shows the bound on the copies.

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/external_tools.h"
#include "protocol/reply_frame.h"
#include "tests/support/install_dir.h"
#include "tests/support/process.h"
#include "tests/support/resource_client.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kResourcePort = 8492;
const std::string kBigName = "bench/m1.bin";
const std::string kSmallName = "bench/s.bin";
// Where the cached copies came from; nothing listens there, and nothing is
// downloaded.
const std::string kOrigin = "http://127.0.0.1:1";

std::string fileContent(std::size_t size, unsigned seed) {
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        content[i] = static_cast<char>((i * 2654435761u + seed) >> 13);
    }
    return content;
}

std::size_t openDescriptors(int pid) {
    std::size_t count = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end;
         !error && it != end; it.increment(error)) {
        ++count;
    }
    return count;
}

// Sends what the socket takes now of `bytes` from `sent` on, without
// waiting: a client that pipelines more than the server reads.
void sendWhatFits(int fd, const std::string& bytes, std::size_t& sent) {
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

// One reading client: puts replies together as bytes arrive and checks each
// against the expected name and content.
class Reader {
public:
    Reader(const std::string& name, const std::string& content, int expected)
        : m_name(name),
          m_content(content),
          m_left(expected),
          m_replies(static_cast<std::uint32_t>(content.size())) {}

    bool done() const { return m_left == 0 || m_broken; }
    bool broken() const { return m_broken; }
    int whole() const { return m_whole; }

    void feed(const char* bytes, std::size_t length) {
        std::string_view rest(bytes, length);
        while (!rest.empty() && !done()) {
            const protocol::ReplyDecoder::Status status = m_replies.feed(rest);
            if (status == protocol::ReplyDecoder::Status::NeedMore) return;
            // A size other than the content's is out of step at once.
            if (status == protocol::ReplyDecoder::Status::TooLarge) {
                m_broken = true;
                return;
            }
            const protocol::Reply reply = m_replies.take();
            if (reply.name != m_name || !reply.ok || reply.content != m_content) {
                m_broken = true;
                return;
            }
            ++m_whole;
            --m_left;
        }
    }

private:
    const std::string& m_name;
    const std::string& m_content;
    int m_left;
    int m_whole = 0;
    bool m_broken = false;
    protocol::ReplyDecoder m_replies;
};

}  // namespace

// Prints the server's peak resident memory and what it holds once the
// clients have gone and it has had a few seconds of quiet; false when it
// has ended.
bool printAfter(int pid) {
    const long peak = bench::processPeakRssKib(pid);
    std::printf("  server peak resident memory (VmHWM): %ld KiB = %.1f MB (goal < 100 MB)\n", peak,
                peak * 1024.0 / 1e6);
    std::this_thread::sleep_for(3s);
    const long after = bench::processRssKib(pid);
    std::printf(
        "  3 s after the clients have gone: %ld KiB = %.1f MB resident (goal < 20 MB), "
        "%zu descriptors\n",
        after, after * 1024.0 / 1e6, openDescriptors(pid));
    return after > 0;
}

int main(int argc, char** argv) {
    int clients = 100, requests = 2000, stallSeconds = 5;
    std::size_t fileSize = 1024 * 1024;
    bool paced = false;
    bool leave = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--clients" && i + 1 < argc) {
            clients = std::atoi(argv[++i]);
        } else if (arg == "--requests" && i + 1 < argc) {
            requests = std::atoi(argv[++i]);
        } else if (arg == "--stall-seconds" && i + 1 < argc) {
            stallSeconds = std::atoi(argv[++i]);
        } else if (arg == "--paced") {
            paced = true;
        } else if (arg == "--leave") {
            leave = true;
        } else if (arg == "--file-kib" && i + 1 < argc) {
            fileSize = static_cast<std::size_t>(std::atoi(argv[++i])) * 1024;
        } else {
            std::fprintf(stderr,
                         "usage: bench_unread [--clients N] [--requests N] [--stall-seconds N] "
                         "[--file-kib N] [--paced] [--leave]\n");
            return 2;
        }
    }
    try {
        testsupport::stageDir();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    const std::string big = fileContent(fileSize, 7);
    const std::string small = fileContent(10 * 1024, 9);
    testsupport::InstallDir install{"vornhelper"};
    if (paced) {
        install.setConfigInt("helper_pass_ms", 50);
        install.setConfigInt("helper_replies_per_pass", 10);
        install.setConfigInt("helper_waits_per_pass", 10);
    }
    install.writeFile("res/" + kBigName, big);
    install.addResourceVersion("res/" + kBigName, "v1", kOrigin);
    install.writeFile("res/" + kSmallName, small);
    install.addResourceVersion("res/" + kSmallName, "v1", kOrigin);
    auto loader = testsupport::ChildProcess::startStandIn(install.path(), "loader");
    auto server =
        testsupport::ChildProcess::start(install.file("vornhelper"), {}, install.path(),
                                         install.file("out.txt"), install.file("err.txt"));
    {
        testsupport::TcpClient probe;
        if (!probe.connect(kResourcePort, 20s)) {
            std::fprintf(stderr, "vornhelper does not listen\n");
            return 1;
        }
    }
    const int pid = server.pid();
    std::printf("bench_unread: %d clients x %d requests for a cached %zu KiB file, %s\n", clients,
                requests, fileSize / 1024,
                paced ? "paced settings" : "shipped settings, on demand");
    std::printf("  server before: %ld KiB resident, %zu descriptors\n", bench::processRssKib(pid),
                openDescriptors(pid));

    // Every client sends all its requests at once.
    const std::string frame =
        testsupport::encodeFrame("getfile," + kBigName + "," + kOrigin + "/v1/");
    std::string frames;
    for (int i = 0; i < requests; ++i) frames += frame;
    // What the server does not read stays with the clients; they send on
    // whenever their sockets take more.
    std::vector<testsupport::TcpClient> greedy(static_cast<std::size_t>(clients));
    std::vector<std::size_t> sent(greedy.size(), 0);
    auto sendMore = [&] {
        for (std::size_t i = 0; i < greedy.size(); ++i)
            sendWhatFits(greedy[i].fd(), frames, sent[i]);
    };
    for (auto& client : greedy) {
        if (!client.connect(kResourcePort, 10s)) {
            std::fprintf(stderr, "a client could not connect\n");
            return 1;
        }
    }
    sendMore();

    // Nobody reads; another client is answered meanwhile.
    long rssMax = 0;
    std::size_t fdMax = 0;
    double worstOtherMs = 0;
    int otherOk = 0, otherTries = 0;
    const auto stallEnd = Clock::now() + std::chrono::seconds(stallSeconds);
    while (Clock::now() < stallEnd) {
        testsupport::TcpClient other;
        ++otherTries;
        const auto asked = Clock::now();
        if (other.connect(kResourcePort, 5s) &&
            other.sendRequest("getfile," + kSmallName + "," + kOrigin + "/v1/")) {
            auto reply = other.readReply(10s);
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
            worstOtherMs = std::max(worstOtherMs, ms);
            if (reply && reply->ok && reply->data == small) ++otherOk;
        }
        rssMax = std::max(rssMax, bench::processRssKib(pid));
        fdMax = std::max(fdMax, openDescriptors(pid));
        std::this_thread::sleep_for(200ms);
        sendMore();
    }
    std::size_t sentTotal = 0;
    for (std::size_t count : sent) sentTotal += count;
    std::printf("  requests sent while nobody reads: %.1f MiB of %.1f MiB\n",
                static_cast<double>(sentTotal) / (1 << 20),
                static_cast<double>(frames.size()) * clients / (1 << 20));
    std::printf("  while nobody reads (%d s): resident up to %ld KiB, descriptors up to %zu\n",
                stallSeconds, rssMax, fdMax);
    std::printf("  another client meanwhile: %d of %d answered whole, slowest %.1f ms\n", otherOk,
                otherTries, worstOtherMs);

    // Nothing happens for a while: the server should sleep, not poll.
    const long long switchesBefore = bench::processSwitches(pid);
    const double cpuBefore = bench::processRunSeconds(pid);
    std::this_thread::sleep_for(3s);
    std::printf("  then 3 s of quiet: %.1f wake-ups per second (all threads), CPU %.4f s\n",
                static_cast<double>(bench::processSwitches(pid) - switchesBefore) / 3.0,
                bench::processRunSeconds(pid) - cpuBefore);

    // The clients go without reading: the server is left with what the
    // flood cost it.
    if (leave) {
        greedy.clear();
        return printAfter(pid) ? 0 : 1;
    }

    // Then everyone reads everything.
    std::vector<Reader> readers;
    readers.reserve(greedy.size());
    std::vector<pollfd> polls;
    for (auto& client : greedy) {
        readers.emplace_back(kBigName, big, requests);
        ::fcntl(client.fd(), F_SETFL, ::fcntl(client.fd(), F_GETFL) | O_NONBLOCK);
        polls.push_back({client.fd(), POLLIN, 0});
    }
    auto wantOutput = [&](std::size_t i) {
        polls[i].events = static_cast<short>(POLLIN | (sent[i] < frames.size() ? POLLOUT : 0));
    };
    for (std::size_t i = 0; i < polls.size(); ++i) wantOutput(i);
    std::vector<char> buffer(256 * 1024);
    const auto readStart = Clock::now();
    const auto deadline = readStart + 30min;
    std::size_t open = readers.size();
    bool lost = false;
    while (open > 0 && Clock::now() < deadline) {
        if (::poll(polls.data(), polls.size(), 1000) < 0) break;
        for (std::size_t i = 0; i < polls.size(); ++i) {
            if (polls[i].fd >= 0 && (polls[i].revents & POLLOUT)) {
                sendWhatFits(polls[i].fd, frames, sent[i]);
                wantOutput(i);
            }
            if (polls[i].fd < 0 || !(polls[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t got = ::recv(polls[i].fd, buffer.data(), buffer.size(), 0);
            if (got > 0) readers[i].feed(buffer.data(), static_cast<std::size_t>(got));
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) lost = true;
            if (got == 0 || readers[i].done() || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                polls[i].fd = -1;
                --open;
            }
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - readStart).count();
    long long whole = 0;
    int broken = 0;
    for (const Reader& reader : readers) {
        whole += reader.whole();
        if (reader.broken()) ++broken;
    }
    const long long expected = static_cast<long long>(clients) * requests;
    std::printf("  reading: %lld of %lld replies whole and in order in %.1f s (%.0f MB/s)%s%s\n",
                whole, expected, seconds, whole * double(fileSize) / seconds / 1e6,
                broken ? "  BROKEN REPLIES" : "", lost ? "  CONNECTION LOST" : "");
    std::printf("  every reply whole: %s\n", whole == expected && !broken ? "yes" : "NO");
    greedy.clear();
    const bool afterOk = printAfter(pid);
    return whole == expected && !broken && afterOk ? 0 : 1;
}
