// A program with the crash reporter installed that dies on purpose, the way
// its first argument names. The functions that crash are kept out of line
// so that the report's call stack can name them.
#include <signal.h>
#include <fcntl.h>
#include <fenv.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

#include "common/crash_reporter.h"
#include "platform/fault_handler.h"

namespace {

volatile int g_zero = 0;
volatile int g_sink = 0;
volatile bool g_keepGoing = true;

__attribute__((noinline)) int divideByZero(int value) {
    return value / g_zero;
}

volatile double g_floatZero = 0.0;
volatile double g_floatSink = 0.0;

__attribute__((noinline)) void divideFloatByZero() {
    feenableexcept(FE_DIVBYZERO);  // the processor raises it instead of giving infinity
    g_floatSink = 1.0 / g_floatZero;
}

__attribute__((noinline)) void writeThroughNull() {
    int* volatile pointer = nullptr;
    *pointer = 42;
}

__attribute__((noinline)) int recurseForever(int depth) {
    volatile char frame[256];
    frame[0] = static_cast<char>(depth);
    if (!g_keepGoing) return frame[0];
    return recurseForever(depth + 1) + frame[0];
}

struct Shape {
    Shape() { describeWhileBuilding(); }
    virtual ~Shape() = default;
    virtual int corners() = 0;
    __attribute__((noinline)) void describeWhileBuilding() { g_sink = corners(); }
};

struct Square : Shape {
    int corners() override { return 4; }
};

__attribute__((noinline)) void callPureVirtual() {
    Square square;
    g_sink = square.corners();
}

__attribute__((noinline)) void terminateNow() {
    std::terminate();
}

__attribute__((noinline)) void abortNow() {
    std::abort();
}

__attribute__((noinline)) void hitBreakpoint() {
    asm volatile("int3");
}

__attribute__((noinline)) void raiseTrapSignal() {
    ::raise(SIGTRAP);
}

__attribute__((noinline)) void crashInWorkerThread() {
    std::thread worker([] { writeThroughNull(); });
    worker.join();
}

// A thread with a stack of its own for fault handling overflows its stack.
__attribute__((noinline)) void overflowInPreparedThread() {
    std::thread worker([] {
        platform::prepareThreadForFaults();
        g_sink = recurseForever(0);
    });
    worker.join();
}

// Several threads fault at the same moment; one report must come out whole.
__attribute__((noinline)) void crashInManyThreadsAtOnce() {
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&ready] {
            ready.fetch_add(1);
            while (ready.load() < 4) {}
            writeThroughNull();
        });
    }
    for (std::thread& t : threads) t.join();
}

// A handler another library installs after the reporter: it leaves a mark
// in "late_handler.txt" when it runs.
void lateHandler(int) {
    int fd = ::open("late_handler.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        ssize_t ignored = ::write(fd, "ran\n", 4);
        (void)ignored;
        ::close(fd);
    }
}

__attribute__((noinline)) void writeNullAfterLateHandler() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = lateHandler;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGSEGV, &sa, nullptr);
    writeThroughNull();
}

__attribute__((noinline)) void writeNullAfterUninstall() {
    CrashReporter::uninstall();
    writeThroughNull();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: crash_child MODE (see main)\n");
        return 2;
    }
    CrashReporter::install(&CrashReporter::writeReport, CrashReporter::kFullMemoryDump);
    const char* mode = argv[1];
    if (std::strcmp(mode, "divide") == 0)
        g_sink = divideByZero(7);
    else if (std::strcmp(mode, "float-divide") == 0)
        divideFloatByZero();
    else if (std::strcmp(mode, "null") == 0)
        writeThroughNull();
    else if (std::strcmp(mode, "overflow") == 0)
        g_sink = recurseForever(0);
    else if (std::strcmp(mode, "purecall") == 0)
        callPureVirtual();
    else if (std::strcmp(mode, "terminate") == 0)
        terminateNow();
    else if (std::strcmp(mode, "abort") == 0)
        abortNow();
    else if (std::strcmp(mode, "breakpoint") == 0)
        hitBreakpoint();
    else if (std::strcmp(mode, "raise-trap") == 0)
        raiseTrapSignal();
    else if (std::strcmp(mode, "worker-thread") == 0)
        crashInWorkerThread();
    else if (std::strcmp(mode, "worker-overflow") == 0)
        overflowInPreparedThread();
    else if (std::strcmp(mode, "many-threads") == 0)
        crashInManyThreadsAtOnce();
    else if (std::strcmp(mode, "late-handler") == 0)
        writeNullAfterLateHandler();
    else if (std::strcmp(mode, "uninstalled") == 0)
        writeNullAfterUninstall();
    else
        return 2;
    CrashReporter::uninstall();
    return 0;
}
