// bench_warm: the warm start's fill against a test origin through the real
// vornhelper. Prints (1) the time from the fill's start to its end for N
// resources of S KB, beside `curl --parallel --parallel-max 5` fetching the
// same files straight from the origin, and (2) how long a game request
// (on the bridge's own client) waits when issued mid-fill, beside the same
// request with no fill running. Needs the fixed ports free: run it through
// bench/run_warm_bench.sh.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "loader/browser/cache_client.h"
#include "loader/startup/warm_start.h"
#include "platform/env.h"
#include "tests/support/http_origin.h"
#include "tests/support/install_dir.h"
#include "tests/support/process.h"
#include "tests/support/resource_client.h"
#include "tests/support/temp_dir.h"
#include "transfer/sha256.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string Name(int i) {
    return "r/" + std::to_string(i) + ".bin";
}

manifest::Manifest Publish(testsupport::TempDir& site, const std::string& baseUrl,
                           const std::string& version, int count, std::size_t size) {
    manifest::Manifest listed;
    listed.baseUrl = baseUrl + "/" + version + "/";
    for (int i = 0; i < count; ++i) {
        std::string bytes(size, char('a' + i % 26));
        bytes.replace(0, std::min(size, std::to_string(i).size()), std::to_string(i));
        site.writeFile(version + "/" + Name(i), bytes);
        listed.entries.push_back({Name(i), bytes.size(), transfer::Sha256Hex(bytes)});
    }
    return listed;
}

// Runs a fill for `listed` to its end; its duration in ms.
double Fill(const manifest::Manifest& listed) {
    loader::WarmStart warm;
    const Clock::time_point start = Clock::now();
    warm.startWith(listed, CacheClient::kDefaultPort);
    while (!warm.progress().ended) std::this_thread::sleep_for(1ms);
    const double ms = msSince(start);
    warm.stop();
    return ms;
}

double GameRequest(CacheClient& client, const manifest::Manifest& listed, const std::string& name,
                   bool& ok) {
    std::promise<bool> done;
    const Clock::time_point start = Clock::now();
    client.fetch(BridgeRequest{name, listed.baseUrl, "", listed.find(name)->sha256},
                 [&](CacheClient::Result result) { done.set_value(result.ok); });
    ok = done.get_future().get();
    return msSince(start);
}

}  // namespace

int main(int argc, char** argv) {
    int count = 500;
    std::size_t kb = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--files") count = std::atoi(argv[i + 1]);
        if (arg == "--kb") kb = static_cast<std::size_t>(std::atoi(argv[i + 1]));
    }
    try {
        testsupport::InstallDir install{"vornhelper"};
        platform::Env::get().setCurrentDirectory(install.path());
        testsupport::TempDir site;
        testsupport::HttpOrigin origin{site.path()};
        auto loaderStandIn = testsupport::ChildProcess::startStandIn(install.path(), "loader");
        auto server =
            testsupport::ChildProcess::start(install.file("vornhelper"), {}, install.path());
        testsupport::TcpClient probe;
        if (!probe.connect(CacheClient::kDefaultPort, 20s)) {
            std::fprintf(stderr, "vornhelper does not listen\n");
            return 1;
        }
        probe.close();

        std::printf("bench_warm: %d resources x %zu KB\n", count, kb);
        // (1) The fill, from its start to its end, on an empty cache.
        const manifest::Manifest fillSet = Publish(site, origin.baseUrl(), "f1", count, kb * 1024);
        const double fillMs = Fill(fillSet);
        std::printf("  fill (3 outstanding, one connection): %.0f ms, origin requests %d\n", fillMs,
                    origin.totalRequests());

        // The same files straight from the origin with curl.
        const std::string config = site.file("curl.cfg");
        {
            std::ofstream out(config);
            for (const manifest::Entry& entry : fillSet.entries)
                out << "url = \"" << fillSet.baseUrl << entry.name
                    << "\"\noutput = \"/dev/null\"\n";
        }
        const Clock::time_point curlStart = Clock::now();
        const int rc = std::system(
            ("curl -s --parallel --parallel-max 5 -K '" + config + "' >/dev/null 2>&1").c_str());
        std::printf("  curl --parallel --parallel-max 5, straight from the origin: %.0f ms%s\n",
                    msSince(curlStart), rc == 0 ? "" : " (curl failed)");

        // (2) A game request while no fill runs, for a resource not cached.
        CacheClient game;  // the bridge's client: 4 connections
        const manifest::Manifest quiet = Publish(site, origin.baseUrl(), "q1", 10, kb * 1024);
        bool ok = false;
        double quietMs = 0;
        for (int i = 0; i < 10; ++i) quietMs += GameRequest(game, quiet, Name(i), ok);
        std::printf("  game request, no fill running (not cached): %.2f ms average of 10\n",
                    quietMs / 10);

        // The same mid-fill: requests for resources the fill has not
        // reached, issued while it runs.
        const manifest::Manifest midSet = Publish(site, origin.baseUrl(), "m1", count, kb * 1024);
        loader::WarmStart warm;
        warm.startWith(midSet, CacheClient::kDefaultPort);
        double worst = 0, sum = 0;
        int asked = 0, failed = 0;
        for (int i = 0; i < 10; ++i) {
            const std::size_t target = std::size_t(count) * (i + 1) / 12;
            while (warm.progress().done < target && !warm.progress().ended)
                std::this_thread::sleep_for(1ms);
            if (warm.progress().ended) break;
            const double ms = GameRequest(game, midSet, Name(count - 1 - i), ok);
            if (!ok) ++failed;
            worst = std::max(worst, ms);
            sum += ms;
            ++asked;
        }
        const bool endedEarly = warm.progress().ended;
        while (!warm.progress().ended) std::this_thread::sleep_for(1ms);
        warm.stop();
        if (asked > 0)
            std::printf(
                "  game request mid-fill (not cached): %.2f ms average, %.2f ms worst of "
                "%d%s%s\n",
                sum / asked, worst, asked, failed ? " (some failed)" : "",
                endedEarly ? " (the fill ended before all were asked)" : "");
        server.kill();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
