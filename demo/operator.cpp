// kestavar-operator: the demo's game operator, a small HTTP/1.1 server on
// 127.0.0.1 that serves the operator's site: the platform INI file, the
// update information, the launcher and game pages and the game's resources
// under their version folders.
//
//   kestavar-operator ROOT PORT
//
// Every request is logged on standard output, so a run shows which of the
// game's resources the client asked the operator for (a resource served from
// the client's cache is not asked for again). SIGINT or SIGTERM end it with a
// summary.
//
// The files of an update (under update/<version>/) are sent in pieces over
// KV_DEMO_UPDATE_SECONDS seconds each (default 3; 0 sends them at once): the
// demo's update is a few small files, and the client's update dialog would
// otherwise close before anyone saw it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string g_root;
std::mutex g_logMutex;
std::atomic<int> g_requests{0};
std::atomic<int> g_resourceRequests{0};
double g_updateSeconds = 3;

const char* ContentType(const std::string& path) {
    static const struct {
        const char* extension;
        const char* type;
    } types[] = {
        {".html", "text/html; charset=utf-8"},
        {".ini", "text/plain; charset=utf-8"},
        {".txt", "text/plain; charset=utf-8"},
        {".css", "text/css"},
        {".js", "text/javascript"},
        {".json", "application/json"},
        {".png", "image/png"},
        {".wav", "audio/wav"},
    };
    for (const auto& entry : types) {
        const std::size_t n = std::strlen(entry.extension);
        if (path.size() >= n && path.compare(path.size() - n, n, entry.extension) == 0) {
            return entry.type;
        }
    }
    return "application/octet-stream";
}

void Log(const std::string& line) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    std::printf("operator: %s\n", line.c_str());
    std::fflush(stdout);
}

bool SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// The file for a request path, or "" when the path leaves the root.
std::string FileFor(std::string path) {
    path = path.substr(0, path.find_first_of("?#"));
    if (path.empty() || path[0] != '/' || path.find("..") != std::string::npos) return {};
    if (path.back() == '/') path += "index.html";
    return g_root + path;
}

// A file of an update: "/update/<version>/<file>", not update.ini itself.
bool IsUpdateFile(const std::string& target) {
    const std::string path = target.substr(0, target.find_first_of("?#"));
    if (path.rfind("/update/", 0) != 0) return false;
    const std::size_t slash = path.find('/', std::strlen("/update/"));
    return slash != std::string::npos && slash + 1 < path.size();
}

// Sends `body` in pieces spread over g_updateSeconds.
bool SendPaced(int fd, const std::string& body) {
    constexpr int kPieces = 10;
    const auto pause = std::chrono::duration<double>(g_updateSeconds / kPieces);
    const std::size_t piece = body.size() / kPieces + 1;
    for (std::size_t at = 0; at < body.size(); at += piece) {
        std::this_thread::sleep_for(pause);
        if (!SendAll(fd, body.substr(at, piece))) return false;
    }
    return true;
}

// One answer; false when the connection should end.
bool Answer(int fd, const std::string& method, const std::string& target, bool keepAlive) {
    ++g_requests;
    if (target.rfind("/res/", 0) == 0) ++g_resourceRequests;
    std::string status = "200 OK", body, type = "text/plain; charset=utf-8";
    const std::string file = FileFor(target);
    struct stat st {};
    if (method != "GET" && method != "HEAD") {
        status = "405 Method Not Allowed";
        body = "GET or HEAD only\n";
    } else if (file.empty() || ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        status = "404 Not Found";
        body = "not found\n";
    } else {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        body = content.str();
        type = ContentType(file);
    }
    Log(method + " " + target + " " + status.substr(0, 3) + " (" + std::to_string(body.size()) +
        " bytes)");
    std::string head =
        "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
        "\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nCache-Control: no-cache\r\nConnection: " + (keepAlive ? "keep-alive" : "close") +
        "\r\n\r\n";
    if (method == "HEAD") return SendAll(fd, head) && keepAlive;
    if (status[0] == '2' && g_updateSeconds > 0 && IsUpdateFile(target)) {
        return SendAll(fd, head) && SendPaced(fd, body) && keepAlive;
    }
    return SendAll(fd, head + body) && keepAlive;
}

void ServeConnection(int fd) {
    std::string buffer;
    char chunk[8192];
    for (;;) {
        const std::size_t end = buffer.find("\r\n\r\n");
        if (end == std::string::npos) {
            if (buffer.size() > 64 * 1024) break;
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            buffer.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        const std::string head = buffer.substr(0, end);
        buffer.erase(0, end + 4);
        std::istringstream lines(head);
        std::string method, target, version;
        lines >> method >> target >> version;
        std::string lower = head;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const bool keepAlive =
            version == "HTTP/1.1" && lower.find("\nconnection: close") == std::string::npos;
        if (!Answer(fd, method, target, keepAlive)) break;
    }
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ROOT PORT\n", argv[0]);
        return 2;
    }
    g_root = argv[1];
    if (const char* seconds = std::getenv("KV_DEMO_UPDATE_SECONDS")) {
        char* rest = nullptr;
        const double value = std::strtod(seconds, &rest);
        if (*seconds != '\0' && *rest == '\0' && value >= 0 && value <= 600) {
            g_updateSeconds = value;
        } else {
            std::fprintf(stderr,
                         "kestavar-operator: KV_DEMO_UPDATE_SECONDS '%s' is not 0-600, using %g\n",
                         seconds, g_updateSeconds);
        }
    }
    char* end = nullptr;
    const long port = std::strtol(argv[2], &end, 10);
    if (*argv[2] == '\0' || *end != '\0' || port <= 0 || port > 65535) {
        std::fprintf(stderr, "kestavar-operator: bad port '%s' (1-65535)\n", argv[2]);
        return 2;
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener < 0 ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 64) != 0) {
        std::fprintf(stderr, "kestavar-operator: cannot listen on 127.0.0.1:%ld: %s\n", port,
                     std::strerror(errno));
        return 1;
    }
    std::thread([listener] {
        for (;;) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;
            }
            std::thread(ServeConnection, fd).detach();
        }
    }).detach();
    Log("serving " + g_root + " on http://127.0.0.1:" + std::to_string(port));

    int sig = 0;
    sigwait(&stopSignals, &sig);
    Log("stopping after " + std::to_string(g_requests.load()) + " requests, " +
        std::to_string(g_resourceRequests.load()) + " of them for game resources");
    return 0;
}
