#include "platform/fault_handler.h"

#include <dlfcn.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <exception>

namespace platform {

namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};
constexpr std::size_t kAltStackSize = 256 * 1024;
// A report that has not finished after this long is given up: the process
// ends by the alarm's default action instead of hanging.
constexpr unsigned kReportDeadlineSeconds = 120;
// A segmentation fault this close to the stack pointer is a stack overflow.
constexpr std::uint64_t kStackOverflowReach = 64 * 1024;

using SigactionFunction = int (*)(int, const struct sigaction*, struct sigaction*);

SigactionFunction g_realSigaction = nullptr;
std::atomic<bool> g_installed{false};
FaultCallback g_onFault = nullptr;
AbortCallback g_onAbort = nullptr;
// Per fault signal: what runs after our report (the handler in place before
// installing, or the latest one another part of the program asked for).
struct sigaction g_chained[NSIG];
std::atomic<int> g_reportingThread{0};
std::atomic<PureCallHandler> g_pureCallHandler{nullptr};

bool isFaultSignal(int sig) {
    for (int s : kFaultSignals) {
        if (s == sig) return true;
    }
    return false;
}

SigactionFunction realSigaction() {
    if (!g_realSigaction)
        g_realSigaction = reinterpret_cast<SigactionFunction>(dlsym(RTLD_NEXT, "sigaction"));
    return g_realSigaction;
}

__attribute__((constructor)) void resolveRealSigaction() {
    realSigaction();
}

int currentThreadId() {
    return static_cast<int>(syscall(SYS_gettid));
}

std::uint16_t readSegment(int which) {
    std::uint16_t value = 0;
    if (which == 0)
        asm volatile("mov %%ds, %0" : "=r"(value));
    else
        asm volatile("mov %%es, %0" : "=r"(value));
    return value;
}

std::uint32_t codeFor(int sig, int detail, std::uint64_t accessAddress, std::uint64_t sp) {
    using namespace faultcode;
    switch (sig) {
        case SIGSEGV: {
            std::uint64_t distance = accessAddress > sp ? accessAddress - sp : sp - accessAddress;
            if (detail > 0 && distance <= kStackOverflowReach) return kStackOverflow;
            return kAccessViolation;
        }
        case SIGBUS: return detail == BUS_ADRALN ? kDatatypeMisalignment : kAccessViolation;
        case SIGFPE:
            switch (detail) {
                case FPE_INTDIV: return kIntDivideByZero;
                case FPE_INTOVF: return kIntOverflow;
                case FPE_FLTDIV: return kFltDivideByZero;
                case FPE_FLTOVF: return kFltOverflow;
                case FPE_FLTUND: return kFltUnderflow;
                case FPE_FLTRES: return kFltInexactResult;
                case FPE_FLTINV: return kFltInvalidOperation;
                case FPE_FLTSUB: return kArrayBoundsExceeded;
                default: break;
            }
            break;
        case SIGILL:
            return (detail == ILL_PRVOPC || detail == ILL_PRVREG) ? kPrivInstruction
                                                                  : kIllegalInstruction;
        case SIGTRAP:
            if (detail == TRAP_BRKPT || detail == SI_KERNEL) return kBreakpoint;
            if (detail == TRAP_TRACE) return kSingleStep;
            break;
        default: break;
    }
    return static_cast<std::uint32_t>(sig);
}

void fillRegisters(const ucontext_t& uc, CpuRegisters& r) {
    const greg_t* g = uc.uc_mcontext.gregs;
    r.rax = static_cast<std::uint64_t>(g[REG_RAX]);
    r.rbx = static_cast<std::uint64_t>(g[REG_RBX]);
    r.rcx = static_cast<std::uint64_t>(g[REG_RCX]);
    r.rdx = static_cast<std::uint64_t>(g[REG_RDX]);
    r.rsi = static_cast<std::uint64_t>(g[REG_RSI]);
    r.rdi = static_cast<std::uint64_t>(g[REG_RDI]);
    r.r8 = static_cast<std::uint64_t>(g[REG_R8]);
    r.r9 = static_cast<std::uint64_t>(g[REG_R9]);
    r.r10 = static_cast<std::uint64_t>(g[REG_R10]);
    r.r11 = static_cast<std::uint64_t>(g[REG_R11]);
    r.r12 = static_cast<std::uint64_t>(g[REG_R12]);
    r.r13 = static_cast<std::uint64_t>(g[REG_R13]);
    r.r14 = static_cast<std::uint64_t>(g[REG_R14]);
    r.r15 = static_cast<std::uint64_t>(g[REG_R15]);
    r.rip = static_cast<std::uint64_t>(g[REG_RIP]);
    r.rsp = static_cast<std::uint64_t>(g[REG_RSP]);
    r.rbp = static_cast<std::uint64_t>(g[REG_RBP]);
    r.flags = static_cast<std::uint32_t>(g[REG_EFL]);
    // cs, gs, fs and ss share one slot, 16 bits each.
    std::uint64_t segments = static_cast<std::uint64_t>(g[REG_CSGSFS]);
    r.cs = static_cast<std::uint16_t>(segments & 0xFFFF);
    r.gs = static_cast<std::uint16_t>((segments >> 16) & 0xFFFF);
    r.fs = static_cast<std::uint16_t>((segments >> 32) & 0xFFFF);
    r.ss = static_cast<std::uint16_t>((segments >> 48) & 0xFFFF);
    r.ds = readSegment(0);
    r.es = readSegment(1);
}

bool isHandlerFunction(const struct sigaction& sa) {
    if (sa.sa_flags & SA_SIGINFO) return sa.sa_sigaction != nullptr;
    return sa.sa_handler != SIG_DFL && sa.sa_handler != SIG_IGN && sa.sa_handler != nullptr;
}

// The system's default action for `sig`, taken as soon as this handler
// returns: the signal is queued while it is blocked here.
void endWithDefaultAction(int sig) {
    struct sigaction dfl;
    memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    realSigaction()(sig, &dfl, nullptr);
    syscall(SYS_tgkill, getpid(), currentThreadId(), sig);
    // A fault signal sent while unblocked (a nested fault) ends the process
    // here already; otherwise it is delivered when the handler returns.
}

void onSignal(int sig, siginfo_t* info, void* context) {
    int self = currentThreadId();
    int idle = 0;
    if (!g_reportingThread.compare_exchange_strong(idle, self)) {
        if (idle == self) {
            // A fault while reporting: give up the report.
            endWithDefaultAction(sig);
            return;
        }
        // Another thread is reporting and ends the process.
        for (;;) {
            struct timespec wait = {1, 0};
            nanosleep(&wait, nullptr);
        }
    }

    struct sigaction dfl;
    memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    realSigaction()(SIGALRM, &dfl, nullptr);
    alarm(kReportDeadlineSeconds);

    if (sig == SIGABRT && g_onAbort) {
        // The abort callback raises the fault that is reported; let it in.
        g_reportingThread.store(0);
        g_onAbort();
    }

    const ucontext_t* uc = static_cast<const ucontext_t*>(context);
    Fault fault;
    fault.systemNumber = sig;
    fault.systemDetail = info ? info->si_code : 0;
    fault.systemContext = uc;
    fault.processId = static_cast<std::uint32_t>(getpid());
    fault.threadId = static_cast<std::uint32_t>(self);
    if (uc) fillRegisters(*uc, fault.registers);
    fault.instructionAddress = fault.registers.rip;
    // Only faults raised by the processor carry an accessed address.
    if (info && info->si_code > 0 && (sig == SIGSEGV || sig == SIGBUS))
        fault.accessAddress = reinterpret_cast<std::uint64_t>(info->si_addr);
    fault.code = codeFor(sig, fault.systemDetail, fault.accessAddress, fault.registers.rsp);
    const char* text = sigdescr_np(sig);
    fault.systemText = text ? text : "Unknown signal";

    if (g_onFault) g_onFault(fault);

    const struct sigaction& next = g_chained[sig];
    if (isHandlerFunction(next)) {
        if (next.sa_flags & SA_SIGINFO)
            next.sa_sigaction(sig, info, context);
        else
            next.sa_handler(sig);
    }
    endWithDefaultAction(sig);
}

}  // namespace

bool prepareThreadForFaults() {
    long page = sysconf(_SC_PAGESIZE);
    std::size_t size = kAltStackSize + static_cast<std::size_t>(page);
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return false;
    // The lowest page stays inaccessible: an overrun of the handler's own
    // stack faults instead of writing over other memory.
    mprotect(memory, static_cast<std::size_t>(page), PROT_NONE);
    stack_t ss;
    memset(&ss, 0, sizeof ss);
    ss.ss_sp = static_cast<char*>(memory) + page;
    ss.ss_size = kAltStackSize;
    if (sigaltstack(&ss, nullptr) != 0) {
        munmap(memory, size);
        return false;
    }
    return true;
}

PureCallHandler setPureCallHandler(PureCallHandler handler) {
    return g_pureCallHandler.exchange(handler);
}

bool installFaultHandlers(FaultCallback onFault, AbortCallback onAbort) {
    g_onFault = onFault;
    g_onAbort = onAbort;
    if (g_installed.load()) return true;
    SigactionFunction install = realSigaction();
    if (!install) return false;
    bool stackReady = prepareThreadForFaults();

    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = onSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // Everything else waits while a report is written; the fault signals
    // stay open so that the abort callback can raise its fault, and so does
    // the alarm that ends a report which hangs.
    sigfillset(&sa.sa_mask);
    for (int sig : kFaultSignals) sigdelset(&sa.sa_mask, sig);
    sigdelset(&sa.sa_mask, SIGALRM);
    for (int sig : kFaultSignals) install(sig, &sa, &g_chained[sig]);
    g_installed.store(true);
    return stackReady;
}

}  // namespace platform

// While fault handlers are installed, requests of other code to take over
// the fault signals are recorded for chaining rather than carried out, so no
// library can silently end crash reporting. All other signals pass through.
extern "C" int sigaction(int sig, const struct sigaction* act, struct sigaction* old) {
    using namespace platform;
    if (g_installed.load() && isFaultSignal(sig)) {
        if (old) *old = g_chained[sig];
        if (act) g_chained[sig] = *act;
        return 0;
    }
    SigactionFunction real = realSigaction();
    if (!real) {
        errno = ENOSYS;
        return -1;
    }
    return real(sig, act, old);
}

extern "C" sighandler_t signal(int sig, sighandler_t handler) {
    struct sigaction sa;
    struct sigaction old;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    if (sigaction(sig, &sa, &old) != 0) return SIG_ERR;
    // The handler slot is shared by both kinds of handler.
    return old.sa_handler;
}

// The runtime calls this for a pure virtual function; it replaces the
// runtime's own version so that a handler can be set.
extern "C" void __cxa_pure_virtual() {
    if (platform::PureCallHandler handler = platform::g_pureCallHandler.load()) handler();
    static const char message[] = "pure virtual method called\n";
    ssize_t ignored = ::write(2, message, sizeof message - 1);
    (void)ignored;
    std::terminate();
}
