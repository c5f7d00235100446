// bench_cache: figures of the resource cache server.
//
//   1. cached replies: replies/s, MB/s and latency for 64 clients asking for
//      cached 10 KB and 1 MB files, at the paced settings (50 ms pass, 10
//      replies per pass; design ceiling 200 replies/s) and at the shipped
//      ones (cfgdata.s3db as installed: passes on demand, no per-pass
//      limits) beside nginx on the same files, measured by the same client
//      as the cache server and by wrk;
//   2. cold fill: 2,000 files of 20 KB from a local nginx into an empty
//      cache, against curl --parallel --parallel-max 5 on the same URLs;
//   3. idle cost: wake-ups per second of all threads, CPU time and resident
//      memory of an idle server at both settings, beside the CPU time of a
//      bare 50 ms sleep loop over the same time;
//   4. a 1 GiB reply: the server's peak resident memory while it goes out,
//      and the latency of 8 other clients asking for 10 KB meanwhile;
//   5. verified replies: the cached 10 KB file asked for with its SHA-256
//      ("sha256=<hex>" after the base URL) beside the same requests without
//      it, on demand, runs alternating (target: at most 1.1 times the cost).
//
// Runs the real vornhelper from the build's staging directory
// (KV_STAGE_DIR) and needs the fixed ports free: start it through
// bench/run_cache_bench.sh.
//
//   bench_cache [--load-seconds N] [--idle-seconds N] [--shipped-only]
//               [cached] [cold] [idle] [big] [verified]
//
// --shipped-only leaves out the paced settings.

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/external_tools.h"
#include "bench/reply_load.h"
#include "tests/support/install_dir.h"
#include "tests/support/process.h"
#include "tests/support/resource_client.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "transfer/sha256.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kResourcePort = 8492;
constexpr std::uint16_t kNginxPort = 18080;
constexpr int kClients = 64;
constexpr int kClientThreads = 2;  // as wrk -t2
constexpr int kColdFiles = 2000;
constexpr double kDesignCeiling = 200.0;  // 10 replies per 50 ms pass

struct Settings {
    const char* label;
    int passMs;          // < 0: as shipped in cfgdata.s3db
    int repliesPerPass;  // < 0: as shipped
    int waitsPerPass;
};

const Settings kPaced{"paced (50 ms pass, 10 replies/pass)", 50, 10, 10};
const Settings kShipped{"shipped (on demand, no per-pass limits)", -1, -1, -1};
bool g_shippedOnly = false;

std::vector<const Settings*> settingsToRun() {
    if (g_shippedOnly) return {&kShipped};
    return {&kPaced, &kShipped};
}

std::string fileContent(std::size_t size, unsigned seed) {
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        content[i] = static_cast<char>((i * 2654435761u + seed) >> 13);
    }
    return content;
}

// A running vornhelper in an installation of its own, kept alive by a
// stand-in loader.
class Server {
public:
    explicit Server(const Settings& settings) {
        if (settings.passMs >= 0) m_install.setConfigInt("helper_pass_ms", settings.passMs);
        if (settings.repliesPerPass >= 0) {
            m_install.setConfigInt("helper_replies_per_pass", settings.repliesPerPass);
        }
        if (settings.waitsPerPass >= 0) {
            m_install.setConfigInt("helper_waits_per_pass", settings.waitsPerPass);
        }
    }

    // A cached copy of `name` downloaded from `origin` with tag v1.
    void seed(const std::string& name, const std::string& content, const std::string& origin) {
        m_install.writeFile("res/" + name, content);
        m_install.addResourceVersion("res/" + name, "v1", origin);
    }

    void start() {
        m_loader = testsupport::ChildProcess::startStandIn(m_install.path(), "loader");
        m_server =
            testsupport::ChildProcess::start(m_install.file("vornhelper"), {}, m_install.path(),
                                             m_install.file("out.txt"), m_install.file("err.txt"));
        testsupport::TcpClient probe;
        if (!probe.connect(kResourcePort, 20s)) {
            std::fprintf(stderr, "vornhelper does not listen\n");
            std::exit(1);
        }
    }

    int pid() const { return m_server.pid(); }

    // Makes a cached file `size` bytes long without writing them.
    void growFile(const std::string& name, std::uint64_t size) {
        std::filesystem::resize_file(m_install.file("res/" + name), size);
    }

private:
    testsupport::InstallDir m_install{"vornhelper"};
    testsupport::ChildProcess m_loader;
    testsupport::ChildProcess m_server;
};

void printLoad(const char* what, const bench::LoadResult& r) {
    std::printf(
        "  %-28s %9.1f replies/s %9.2f MB/s  p50 %8.2f ms  p90 %8.2f ms  p99 %8.2f ms%s%s\n", what,
        r.repliesPerSecond(), r.megabytesPerSecond(), r.percentileMs(0.5), r.percentileMs(0.9),
        r.percentileMs(0.99), r.failures ? "  FAILURES" : "",
        r.complete ? "" : "  (connection lost)");
}

void printWrk(const char* what, const bench::WrkResult& r) {
    if (!r.ok) {
        std::printf("  %-28s wrk failed\n", what);
        return;
    }
    std::printf("  %-28s %9.1f replies/s %9.2f MB/s  p50 %8.2f ms  p90 %8.2f ms  p99 %8.2f ms\n",
                what, r.requestsPerSecond, r.megabytesPerSecond, r.p50Ms, r.p90Ms, r.p99Ms);
}

double ratio(double a, double b) {
    return b > 0 ? a / b : 0;
}

struct CachedFile {
    const char* label;
    std::string name;
    std::size_t size;
};

// Times the server's threads were switched out per reply during `run`: the
// thread hand-offs and sleeps a reply costs.
template <typename Run>
bench::LoadResult countingSwitches(int pid, double& switchesPerReply, Run run) {
    const long long before = bench::processSwitches(pid);
    bench::LoadResult result = run();
    const long long after = bench::processSwitches(pid);
    switchesPerReply = result.replies ? static_cast<double>(after - before) / result.replies : 0;
    return result;
}

void cachedReplies(const bench::Nginx& nginx, std::chrono::seconds loadTime) {
    const std::string nginxUrl = nginx.baseUrl();
    const CachedFile files[] = {{"10 KB", "bench/c10k.bin", 10 * 1024},
                                {"1 MB", "bench/c1m.bin", 1024 * 1024}};
    std::printf("\n== Cached replies, %d clients, %lld s per run\n", kClients,
                static_cast<long long>(loadTime.count()));
    for (const Settings* settings : settingsToRun()) {
        Server server(*settings);
        for (const auto& f : files) server.seed(f.name, fileContent(f.size, 7), nginxUrl);
        server.start();
        std::printf(" %s\n", settings->label);
        for (const auto& f : files) {
            const std::vector<std::string> requests{"getfile," + f.name + "," + nginxUrl + "/v1/"};
            if (settings == &kPaced) {
                auto ours = bench::runClosedLoop(kResourcePort, kClients, requests, loadTime);
                printLoad((std::string("vornhelper ") + f.label).c_str(), ours);
                std::printf("  %-28s %.3f of the %.0f replies/s ceiling (target >= 0.97)\n", "",
                            ratio(ours.repliesPerSecond(), kDesignCeiling), kDesignCeiling);
                continue;
            }
            // Both servers by the same client (two threads, the same reads,
            // content bytes counted), then nginx by wrk as well: wrk reads
            // 8 KiB at a time and counts HTTP headers in its MB/s, so for
            // large files its own cost, not nginx's, sets its figure.
            double oursSwitches = 0, sameSwitches = 0;
            auto ours = countingSwitches(server.pid(), oursSwitches, [&] {
                return bench::runClosedLoop(kResourcePort, kClients, requests, loadTime,
                                            bench::Protocol::Resource, kClientThreads);
            });
            printLoad((std::string("vornhelper ") + f.label).c_str(), ours);
            auto same = countingSwitches(nginx.pid(), sameSwitches, [&] {
                return bench::runClosedLoop(kNginxPort, kClients, {"/" + f.name}, loadTime,
                                            bench::Protocol::Http, kClientThreads);
            });
            printLoad((std::string("nginx ") + f.label).c_str(), same);
            std::printf(
                "  %-28s server threads switched out per reply: vornhelper %.3f, "
                "nginx %.3f\n",
                "", oursSwitches, sameSwitches);
            auto theirs = bench::runWrk(nginxUrl + "/" + f.name, kClients, loadTime);
            printWrk((std::string("nginx+wrk ") + f.label).c_str(), theirs);
            std::printf(
                "  %-28s ours/nginx, same client: replies/s %.3f, MB/s %.3f, p50 %.3f, "
                "p99 %.3f\n",
                "", ratio(ours.repliesPerSecond(), same.repliesPerSecond()),
                ratio(ours.megabytesPerSecond(), same.megabytesPerSecond()),
                ratio(ours.percentileMs(0.5), same.percentileMs(0.5)),
                ratio(ours.percentileMs(0.99), same.percentileMs(0.99)));
            std::printf(
                "  %-28s ours/nginx+wrk:         replies/s %.3f, MB/s %.3f, p50 %.3f, "
                "p99 %.3f\n",
                "", ratio(ours.repliesPerSecond(), theirs.requestsPerSecond),
                ratio(ours.megabytesPerSecond(), theirs.megabytesPerSecond),
                ratio(ours.percentileMs(0.5), theirs.p50Ms),
                ratio(ours.percentileMs(0.99), theirs.p99Ms));
        }
    }
}

void coldFill(const std::string& nginxUrl) {
    std::printf("\n== Cold fill: %d files of 20 KB from local nginx into an empty cache\n",
                kColdFiles);
    std::vector<std::string> requests, urls;
    for (int i = 0; i < kColdFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%04d.bin", i);
        requests.push_back(std::string("getfile,") + name + "," + nginxUrl + "/cold/v1/");
        urls.push_back(nginxUrl + "/cold/v1/" + name);
    }
    testsupport::TempDir curlOut;
    const double curlSeconds = bench::runCurlParallel(urls, curlOut.path(), 5);
    if (curlSeconds < 0) {
        std::printf("  curl --parallel failed\n");
    } else {
        std::printf("  %-44s %8.2f s\n", "curl --parallel --parallel-max 5", curlSeconds);
    }
    for (const Settings* settings : settingsToRun()) {
        Server server(*settings);
        server.start();
        // The server's own cost, which does not move with the machine's
        // load the way the wall time does.
        const double cpuBefore = bench::processRunSeconds(server.pid());
        const long long switchesBefore = bench::processSwitches(server.pid());
        auto ours = bench::runBatch(kResourcePort, 1, requests, 10min);
        const double cpu = bench::processRunSeconds(server.pid()) - cpuBefore;
        const long long switches = bench::processSwitches(server.pid()) - switchesBefore;
        std::printf("  vornhelper, %-32s %8.2f s  (%llu replies, %llu failures)%s\n",
                    settings->label, ours.seconds, static_cast<unsigned long long>(ours.replies),
                    static_cast<unsigned long long>(ours.failures),
                    ours.complete ? "" : "  INCOMPLETE");
        std::printf("  %-44s CPU %.3f s, %.2f thread switches per file\n",
                    "vornhelper meanwhile, all threads", cpu,
                    static_cast<double>(switches) / kColdFiles);
        if (curlSeconds > 0) {
            std::printf("  %-44s ours/curl %.2f\n", "", ratio(ours.seconds, curlSeconds));
        }
    }
}

// A process that does nothing but sleep 50 ms at a time: the least that any
// program waking up once per pass costs on this machine.
class BareSleepLoop {
public:
    BareSleepLoop() {
        m_pid = ::fork();
        if (m_pid == 0) {
            const timespec pass{0, 50 * 1000 * 1000};
            for (;;) ::nanosleep(&pass, nullptr);
        }
    }
    ~BareSleepLoop() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    BareSleepLoop(const BareSleepLoop&) = delete;
    BareSleepLoop& operator=(const BareSleepLoop&) = delete;
    int pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

void idleCost(std::chrono::seconds idleTime) {
    std::printf("\n== Idle cost over %lld s\n", static_cast<long long>(idleTime.count()));
    const double seconds = static_cast<double>(idleTime.count());
    auto print = [&](const char* what, double cpu) {
        std::printf("  %-44s CPU %.4f s = %.4f %% of a core\n", what, cpu, cpu / seconds * 100.0);
    };
    {
        BareSleepLoop floor;
        const double before = bench::processRunSeconds(floor.pid());
        std::this_thread::sleep_for(idleTime);
        print("floor: bare 50 ms sleep loop", bench::processRunSeconds(floor.pid()) - before);
    }
    for (const Settings* settings : settingsToRun()) {
        Server server(*settings);
        server.start();
        std::this_thread::sleep_for(3s);  // past start-up
        const double cpuBefore = bench::processRunSeconds(server.pid());
        const long long switchesBefore = bench::processSwitches(server.pid());
        std::this_thread::sleep_for(idleTime);
        const double cpu = bench::processRunSeconds(server.pid()) - cpuBefore;
        const long long switches = bench::processSwitches(server.pid()) - switchesBefore;
        std::printf(" %s\n", settings->label);
        std::printf("  %-44s %.3f per second, all threads (target <= 1)\n", "wake-ups",
                    static_cast<double>(switches) / seconds);
        print("vornhelper (target < 0.01 %)", cpu);
        std::printf("  %-44s %ld KiB (target < 10240)\n", "resident memory (VmRSS)",
                    bench::processRssKib(server.pid()));
    }
}

void bigReply(const std::string& nginxUrl) {
    constexpr std::uint64_t kBigSize = 1ull << 30;
    std::printf("\n== A 1 GiB reply (shipped settings), 8 clients asking for 10 KB meanwhile\n");
    Server server(kShipped);
    server.seed("bench/c10k.bin", fileContent(10 * 1024, 7), nginxUrl);
    server.seed("bench/big.bin", "", nginxUrl);
    server.growFile("bench/big.bin", kBigSize);  // sparse
    server.start();
    const long rssBefore = bench::processRssKib(server.pid());
    bench::LoadResult big;
    std::thread bigClient([&] {
        big =
            bench::runBatch(kResourcePort, 1, {"getfile,bench/big.bin," + nginxUrl + "/v1/"}, 5min);
    });
    auto others =
        bench::runClosedLoop(kResourcePort, 8, {"getfile,bench/c10k.bin," + nginxUrl + "/v1/"}, 5s);
    bigClient.join();
    printLoad("8 clients, 10 KB, meanwhile", others);
    std::printf("  %-28s %.2f s, %llu bytes%s\n", "1 GiB reply", big.seconds,
                static_cast<unsigned long long>(big.bytes), big.complete ? "" : "  INCOMPLETE");
    std::printf("  %-28s %ld KiB before, peak %ld KiB (target: bounded, about 1 MiB per reply)\n",
                "server resident memory", rssBefore, bench::processPeakRssKib(server.pid()));
}

}  // namespace

// The cost of the hash check on a cached reply: the same file, the same
// clients, with and without the hash, three runs of each in turn.
void verifiedReplies(const std::string& nginxUrl, std::chrono::seconds loadTime) {
    const std::string name = "bench/c10k.bin";
    const std::string content = fileContent(10 * 1024, 7);
    const std::string plain = "getfile," + name + "," + nginxUrl + "/v1/";
    const std::string verified = testsupport::withSha256(plain, transfer::Sha256Hex(content));
    std::printf("\n== Verified cached replies, 10 KB, %d clients, %lld s per run, %s\n", kClients,
                static_cast<long long>(loadTime.count()), kShipped.label);
    Server server(kShipped);
    server.seed(name, content, nginxUrl);
    server.start();
    double plainTotal = 0, verifiedTotal = 0;
    for (int round = 0; round < 3; ++round) {
        for (const bool bVerified : {false, true}) {
            auto result =
                bench::runClosedLoop(kResourcePort, kClients, {bVerified ? verified : plain},
                                     loadTime, bench::Protocol::Resource, kClientThreads);
            printLoad(bVerified ? "with sha256" : "without", result);
            (bVerified ? verifiedTotal : plainTotal) += result.repliesPerSecond();
        }
    }
    std::printf("  %-28s cost with/without (replies/s without / with) %.3f (target <= 1.1)\n", "",
                ratio(plainTotal, verifiedTotal));
}

int main(int argc, char** argv) {
    std::chrono::seconds loadTime(10), idleTime(30);
    std::vector<std::string> sections;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--load-seconds" && i + 1 < argc) {
            loadTime = std::chrono::seconds(std::atoi(argv[++i]));
        } else if (arg == "--idle-seconds" && i + 1 < argc) {
            idleTime = std::chrono::seconds(std::atoi(argv[++i]));
        } else if (arg == "--shipped-only") {
            g_shippedOnly = true;
        } else if (arg == "cached" || arg == "cold" || arg == "idle" || arg == "big" ||
                   arg == "verified") {
            sections.push_back(arg);
        } else {
            std::fprintf(stderr,
                         "usage: bench_cache [--load-seconds N] [--idle-seconds N] "
                         "[--shipped-only] [cached] [cold] [idle] [big] [verified]\n");
            return 2;
        }
    }
    if (sections.empty()) sections = {"cached", "cold", "idle", "big", "verified"};
    auto wanted = [&](const char* name) {
        for (const auto& s : sections) {
            if (s == name) return true;
        }
        return false;
    };
    try {
        testsupport::stageDir();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("bench_cache: %ld cores online\n", ::sysconf(_SC_NPROCESSORS_ONLN));

    testsupport::TempDir www;
    www.writeFile("bench/c10k.bin", fileContent(10 * 1024, 7));
    www.writeFile("bench/c1m.bin", fileContent(1024 * 1024, 7));
    for (int i = 0; i < kColdFiles; ++i) {
        char name[48];
        std::snprintf(name, sizeof name, "cold/v1/f%04d.bin", i);
        www.writeFile(name, fileContent(20 * 1024, static_cast<unsigned>(i)));
    }
    try {
        bench::Nginx nginx(www.path(), kNginxPort);
        if (wanted("cached")) cachedReplies(nginx, loadTime);
        if (wanted("cold")) coldFill(nginx.baseUrl());
        if (wanted("idle")) idleCost(idleTime);
        if (wanted("big")) bigReply(nginx.baseUrl());
        if (wanted("verified")) verifiedReplies(nginx.baseUrl(), loadTime);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_cache: %s\n", e.what());
        return 1;
    }
    return 0;
}
