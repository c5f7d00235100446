#pragma once
// Fault handling: turns the system's fault notifications (signals here) into
// one callback per fatal fault, run on a stack of its own so that a stack
// overflow is reported too. Everything the callback calls must be safe in
// that context: no allocation, no locks.
#include <cstdint>

namespace platform {

// Codes of the faults, the same on every platform of the system.
namespace faultcode {
constexpr std::uint32_t kDatatypeMisalignment = 0x80000002;
constexpr std::uint32_t kBreakpoint = 0x80000003;
constexpr std::uint32_t kSingleStep = 0x80000004;
constexpr std::uint32_t kAccessViolation = 0xC0000005;
constexpr std::uint32_t kIllegalInstruction = 0xC000001D;
constexpr std::uint32_t kArrayBoundsExceeded = 0xC000008C;
constexpr std::uint32_t kFltDenormalOperand = 0xC000008D;
constexpr std::uint32_t kFltDivideByZero = 0xC000008E;
constexpr std::uint32_t kFltInexactResult = 0xC000008F;
constexpr std::uint32_t kFltInvalidOperation = 0xC0000090;
constexpr std::uint32_t kFltOverflow = 0xC0000091;
constexpr std::uint32_t kFltUnderflow = 0xC0000093;
constexpr std::uint32_t kIntDivideByZero = 0xC0000094;
constexpr std::uint32_t kIntOverflow = 0xC0000095;
constexpr std::uint32_t kPrivInstruction = 0xC0000096;
constexpr std::uint32_t kStackOverflow = 0xC00000FD;
}  // namespace faultcode

struct CpuRegisters {
    std::uint64_t rax = 0, rbx = 0, rcx = 0, rdx = 0, rsi = 0, rdi = 0;
    std::uint64_t r8 = 0, r9 = 0, r10 = 0, r11 = 0, r12 = 0, r13 = 0, r14 = 0, r15 = 0;
    std::uint64_t rip = 0, rsp = 0, rbp = 0;
    std::uint32_t flags = 0;
    std::uint16_t cs = 0, ss = 0, ds = 0, es = 0, fs = 0, gs = 0;
};

struct Fault {
    // One of faultcode::*, or, for a fault without such a code, the
    // system's own number for it.
    std::uint32_t code = 0;
    // The system's text for the fault; never null.
    const char* systemText = "";
    std::uint64_t instructionAddress = 0;  // where the fault happened
    std::uint64_t accessAddress = 0;       // the address it touched, when known
    std::uint32_t processId = 0;
    std::uint32_t threadId = 0;
    CpuRegisters registers;
    // The system's own description (signal number and code, machine
    // context); only the platform layer reads it.
    int systemNumber = 0;
    int systemDetail = 0;
    const void* systemContext = nullptr;
};

using FaultCallback = void (*)(const Fault&);
using AbortCallback = void (*)();

// Makes `onFault` the handler of every fatal fault of the process and
// `onAbort` (may be null) what an abnormal end requested by the program
// (abort) runs first. Reserves an alternate stack for the calling thread.
// Installing again replaces the callbacks only.
//
// Once installed, later requests of other code to handle these faults are
// recorded instead of carried out; after the report, the most recent of
// them (or the handler that was in place before installing) still runs,
// then the process ends the way the system ends it for that fault.
bool installFaultHandlers(FaultCallback onFault, AbortCallback onAbort);

// Makes `handler` what runs when a pure virtual function is called (the
// runtime's own message and end when null); returns the previous one.
using PureCallHandler = void (*)();
PureCallHandler setPureCallHandler(PureCallHandler handler);

// Reserves an alternate stack for the calling thread, so that a stack
// overflow of this thread is reported too. False when none could be made.
bool prepareThreadForFaults();

}  // namespace platform
