/*
 * Starts nginx, wrk and curl as child processes to compare the cache server against, and reads a
 * process's CPU time, memory and context switches from /proc. Nginx writes a config into its own
 * temporary prefix, starts nginx in the foreground and returns only once its port accepts a
 * connection; the prefix and the child are held for the object's lifetime. runWrk and
 * runCurlParallel each start their tool in a temporary directory, wait for it to exit, then parse
 * its saved output or report the wall time. The /proc readers mostly return -1 when the entry or
 * line they need is missing.
 */
#include "bench/external_tools.h"

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/process.h"
#include "tests/support/resource_client.h"
#include "tests/support/temp_dir.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

bool endsWith(const std::string& text, const char* suffix) {
    const std::string s(suffix);
    return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

// "1.23ms" / "800.00us" / "1.02s" / "1.10m" in milliseconds.
double parseDurationMs(const std::string& text) {
    double value = std::stod(text);
    // The two-letter suffixes are tested before "s" because "800.00us" and "1.23ms" also end in
    // "s": "1.23ms" gives 1.23, "800.00us" gives 0.8, "1.02s" gives 1020. stod reads the leading
    // number and stops at the unit.
    if (endsWith(text, "us")) return value / 1000;
    if (endsWith(text, "ms")) return value;
    if (endsWith(text, "s")) return value * 1000;
    // "1.10m" gives 66000.
    if (endsWith(text, "m")) return value * 60000;
    // A bare number is taken as milliseconds.
    return value;
}

// "12.34MB" in megabytes (10^6 bytes).
double parseSizeMB(const std::string& text) {
    double value = std::stod(text);
    // Units are binary multiples turned into decimal megabytes: "12.34MB" gives 12.34 × 1048576 /
    // 1e6, about 12.94. The unit is found anywhere in the text, not only at its end.
    if (text.find("GB") != std::string::npos) return value * 1073741824.0 / 1e6;
    if (text.find("MB") != std::string::npos) return value * 1048576.0 / 1e6;
    if (text.find("KB") != std::string::npos) return value * 1024.0 / 1e6;
    // A bare number counts as bytes.
    return value / 1e6;
}

}  // namespace

Nginx::Nginx(const std::string& rootDir, std::uint16_t port)
    : m_prefix(std::make_unique<testsupport::TempDir>()), m_port(port) {
    // With daemon off and master_process off, nginx stays in the foreground as the single process
    // started below, so pid() reports the process that serves. Logs, the pid file and the body
    // temp path all live under m_prefix.
    std::ostringstream conf;
    conf << "daemon off;\n"
            "master_process off;\n"
            "worker_processes 1;\n"
            "error_log "
         << m_prefix->file("error.log")
         << " warn;\n"
            "pid "
         << m_prefix->file("nginx.pid")
         << ";\n"
            "events { worker_connections 4096; }\n"
            "http {\n"
            "  access_log off;\n"
            "  sendfile on;\n"
            "  tcp_nopush on;\n"
            "  keepalive_requests 1000000;\n"
            "  default_type application/octet-stream;\n"
            "  client_body_temp_path "
         << m_prefix->file("tmp")
         << ";\n"
            "  server {\n"
            "    listen 127.0.0.1:"
         << port
         << ";\n"
            "    root "
         << rootDir
         << ";\n"
            "  }\n"
            "}\n";
    m_prefix->writeFile("nginx.conf", conf.str());
    m_process = std::make_unique<testsupport::ChildProcess>(testsupport::ChildProcess::start(
        "/usr/sbin/nginx",
        {"-p", m_prefix->path(), "-c", m_prefix->file("nginx.conf"), "-e",
         m_prefix->file("error.log")},
        m_prefix->path(), m_prefix->file("stdout.txt"), m_prefix->file("stderr.txt")));
    testsupport::TcpClient probe;
    // Waits up to 10 s for the port. On failure it throws with the error log and nginx's stderr,
    // so the cause is visible.
    if (!probe.connect(port, std::chrono::seconds(10))) {
        throw std::runtime_error("nginx did not start: " + m_prefix->readFile("error.log") +
                                 m_prefix->readFile("stderr.txt"));
    }
}

// Defined here, not in the header, because unique_ptr must see the complete TempDir and
// ChildProcess types to destroy them, and the header only declares them.
Nginx::~Nginx() = default;

int Nginx::pid() const {
    return m_process->pid();
}

std::string Nginx::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

WrkResult runWrk(const std::string& url, int connections, std::chrono::seconds duration) {
    testsupport::TempDir dir;
    auto wrk = testsupport::ChildProcess::start(
        "/usr/bin/wrk",
        {"-t2", "-c" + std::to_string(connections), "-d" + std::to_string(duration.count()) + "s",
         "--latency", url},
        dir.path(), dir.file("out.txt"), dir.file("err.txt"));
    WrkResult result;
    // Allows 30 s beyond the run. On a timeout or a nonzero exit, the result keeps ok false and
    // every figure 0.
    auto code = wrk.waitExit(duration + std::chrono::seconds(30));
    if (!code || *code != 0) return result;
    std::istringstream out(dir.readFile("out.txt"));
    std::string line;
    bool inDistribution = false;
    while (std::getline(out, line)) {
        std::istringstream words(line);
        std::string first, second;
        words >> first >> second;
        // Percentile lines are taken only between the "Latency Distribution" header and the 99%
        // line, so percentages elsewhere in the output are ignored.
        if (first == "Latency" && second == "Distribution") {
            inDistribution = true;
        } else if (inDistribution && first == "50%") {
            result.p50Ms = parseDurationMs(second);
        } else if (inDistribution && first == "90%") {
            result.p90Ms = parseDurationMs(second);
        } else if (inDistribution && first == "99%") {
            result.p99Ms = parseDurationMs(second);
            inDistribution = false;
        } else if (first == "Requests/sec:") {
            result.requestsPerSecond = std::stod(second);
            // ok is set only when the Requests/sec line is found.
            result.ok = true;
        } else if (first == "Transfer/sec:") {
            result.megabytesPerSecond = parseSizeMB(second);
        }
    }
    return result;
}

double runCurlParallel(const std::vector<std::string>& urls, const std::string& outputDir,
                       int parallel) {
    testsupport::TempDir dir;
    std::ostringstream config;
    // Each URL writes to a file named by its index, so URLs that share a file name do not
    // overwrite each other.
    for (std::size_t i = 0; i < urls.size(); ++i) {
        config << "url = \"" << urls[i] << "\"\n"
               << "output = \"" << outputDir << "/" << i << "\"\n";
    }
    dir.writeFile("urls.conf", config.str());
    // The time includes curl's startup and its reading of the config.
    const auto start = Clock::now();
    auto curl =
        testsupport::ChildProcess::start("/usr/bin/curl",
                                         {"--silent", "--fail", "--parallel", "--parallel-max",
                                          std::to_string(parallel), "-K", dir.file("urls.conf")},
                                         dir.path(), dir.file("out.txt"), dir.file("err.txt"));
    auto code = curl.waitExit(std::chrono::minutes(10));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Returns -1 after 10 minutes without exit, or on a nonzero exit. With --fail, HTTP errors
    // also give a nonzero exit.
    if (!code || *code != 0) return -1;
    return seconds;
}

double processCpuSeconds(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name, which is in parentheses and may hold spaces.
    std::size_t close = content.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(content.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // After ")": state is field 3; utime is field 14, stime 15.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) utime = std::stoull(field);
        if (index == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double processRunSeconds(int pid) {
    const std::string taskDir = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(taskDir.c_str());
    if (!dir) return -1;
    unsigned long long nanoseconds = 0;
    bool any = false;
    while (const dirent* entry = ::readdir(dir)) {
        // Skips "." and "..". Each other entry is one thread's id.
        if (entry->d_name[0] == '.') continue;
        // First field: nanoseconds on the CPU.
        std::ifstream schedstat(taskDir + "/" + entry->d_name + "/schedstat");
        unsigned long long ran = 0;
        if (schedstat >> ran) {
            nanoseconds += ran;
            any = true;
        }
    }
    ::closedir(dir);
    // Returns -1 when no thread's schedstat could be read.
    return any ? static_cast<double>(nanoseconds) / 1e9 : -1;
}

long processRssKib(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind at position 0 is a prefix test. stol skips the spaces after the tag and stops at "
        // kB".
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

long processPeakRssKib(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // VmHWM is the highest resident size since the process started.
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

long long processSwitches(int pid) {
    const std::string taskDir = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(taskDir.c_str());
    if (!dir) return -1;
    long long total = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream status(taskDir + "/" + entry->d_name + "/status");
        std::string key;
        // Reads each thread's status word by word and adds the number after either switch key. A
        // thread whose status cannot be read adds nothing, and it is not an error.
        while (status >> key) {
            long long value = 0;
            if ((key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") &&
                status >> value) {
                total += value;
            }
        }
    }
    ::closedir(dir);
    return total;
}

}  // namespace bench
