#pragma once
// The reference programs the cache server is compared with: nginx serving
// files over HTTP, wrk loading it, curl fetching in parallel. Plus readings
// of a process's CPU time and memory from /proc.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {
class ChildProcess;
class TempDir;
}  // namespace testsupport

namespace bench {

// nginx serving `rootDir` on 127.0.0.1:port, one worker, no access log,
// until destroyed.
class Nginx {
public:
    Nginx(const std::string& rootDir, std::uint16_t port);
    ~Nginx();
    std::string baseUrl() const;
    int pid() const;

private:
    std::unique_ptr<testsupport::TempDir> m_prefix;
    std::unique_ptr<testsupport::ChildProcess> m_process;
    std::uint16_t m_port;
};

struct WrkResult {
    bool ok = false;
    double requestsPerSecond = 0;
    double megabytesPerSecond = 0;
    double p50Ms = 0, p90Ms = 0, p99Ms = 0;
};

// wrk with 2 threads and `connections` connections on `url` for `duration`.
WrkResult runWrk(const std::string& url, int connections, std::chrono::seconds duration);

// curl --parallel --parallel-max `parallel` fetching every URL into
// `outputDir`; the wall time in seconds, negative when curl failed.
double runCurlParallel(const std::vector<std::string>& urls, const std::string& outputDir,
                       int parallel);

// CPU time (user + system) of a process in seconds, negative when unknown.
double processCpuSeconds(int pid);
// Time the live threads of a process have run so far, in seconds, to the
// nanosecond (the scheduler's own count); negative when unknown.
double processRunSeconds(int pid);
// Resident memory of a process in KiB, negative when unknown.
long processRssKib(int pid);

// Peak resident memory (VmHWM) of a process in KiB; -1 when unknown.
long processPeakRssKib(int pid);
// Times all threads of a process were switched out so far (voluntary and
// not): every wake-up of an idle thread adds at least one. -1 when unknown.
long long processSwitches(int pid);

}  // namespace bench
