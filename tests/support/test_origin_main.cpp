// test_origin ROOT PORT: serves the files under ROOT on 127.0.0.1:PORT over
// HTTP/1.1 until SIGINT or SIGTERM. For demos and benchmarks run by hand.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "tests/support/http_origin.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ROOT PORT\n", argv[0]);
        return 2;
    }
    char* end = nullptr;
    long port = std::strtol(argv[2], &end, 10);
    if (*argv[2] == '\0' || *end != '\0' || port < 0 || port > 65535) {
        std::fprintf(stderr, "test_origin: bad port '%s' (0-65535)\n", argv[2]);
        return 2;
    }
    // Block the stop signals before any thread starts, then wait for one.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    try {
        testsupport::HttpOrigin origin(argv[1], static_cast<std::uint16_t>(port));
        std::printf("listening on %u\n", static_cast<unsigned>(origin.port()));
        std::fflush(stdout);
        int sig = 0;
        sigwait(&stopSignals, &sig);
        std::printf("stopping after %d requests on %d connections\n", origin.totalRequests(),
                    origin.connectionsAccepted());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "test_origin: %s\n", e.what());
        return 1;
    }
    return 0;
}
