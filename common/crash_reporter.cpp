/*
 * Writes a minidump and a text crash report when the process faults. The constructor, reached
 * through install, prepares local time, symbols and the minidump writer, then routes fault
 * handlers, the pure-call handler and std::terminate to this class; topLevelFilter writes the dump
 * and hands the fault to the registered callback. composeReport builds text in a caller's buffer:
 * time, ids, the exception name, the fault address located in a module, registers and a symbolized
 * call stack. writeReport appends that text after a separator to log/error.log. The report, frame
 * and symbol buffers are file-level arrays rather than stack or heap storage.
 */
#include "common/crash_reporter.h"

#include <cstring>
#include <exception>

#include "common/crash_text.h"
#include "platform/crash_files.h"
#include "platform/minidump_writer.h"
#include "platform/proc_maps.h"
#include "platform/stack_walk.h"

namespace {

const char kLogFile[] = "log/error.log";
const char kSeparator[] = "\n________________________________________\n\n";
const char kCutMarker[] = "(call stack cut here: the report is full)\r\n";
constexpr std::size_t kMaxFrames = 128;
constexpr std::size_t kDumpPathSize = 260;

CrashReporter* g_instance = nullptr;
// Set once handlers are installed; a second constructor sees it and returns at once.
bool g_filterRecorded = false;
CrashReporter::ReportCallback g_reportCallback = nullptr;
int g_minidumpType = 0;
platform::PureCallHandler g_previousPureCallHandler = nullptr;
bool g_pureCallHandlerRecorded = false;

char g_report[CrashReporter::kReportBufferSize];
platform::StackFrame g_frames[kMaxFrames];
platform::FrameSymbol g_symbols[kMaxFrames];
// Shared by composeReport and appendCallStack; each locateAddress call overwrites it, so the fault
// address is reported before the stack is walked.
platform::ModuleLocation g_location;

struct NamedCode {
    std::uint32_t code;
    const char* name;
};

// Looked up by exceptionName; a code not listed here is shown with fault.systemText instead.
const NamedCode kExceptionNames[] = {
    {0x80000001, "GUARD_PAGE"},
    {0x80000002, "DATATYPE_MISALIGNMENT"},
    {0x80000003, "BREAKPOINT"},
    {0x80000004, "SINGLE_STEP"},
    {0xC0000005, "ACCESS_VIOLATION"},
    {0xC0000006, "IN_PAGE_ERROR"},
    {0xC0000008, "INVALID_HANDLE"},
    {0xC000001D, "ILLEGAL_INSTRUCTION"},
    {0xC0000025, "NONCONTINUABLE_EXCEPTION"},
    {0xC0000026, "INVALID_DISPOSITION"},
    {0xC000008C, "ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008D, "FLT_DENORMAL_OPERAND"},
    {0xC000008E, "FLT_DIVIDE_BY_ZERO"},
    {0xC000008F, "FLT_INEXACT_RESULT"},
    {0xC0000090, "FLT_INVALID_OPERATION"},
    {0xC0000091, "FLT_OVERFLOW"},
    {0xC0000092, "FLT_STACK_CHECK"},
    {0xC0000093, "FLT_UNDERFLOW"},
    {0xC0000094, "INT_DIVIDE_BY_ZERO"},
    {0xC0000095, "INT_OVERFLOW"},
    {0xC0000096, "PRIV_INSTRUCTION"},
    {0xC00000FD, "STACK_OVERFLOW"},
};

using ull = unsigned long long;

void appendRegisters(CrashText& text, const platform::CpuRegisters& r) {
    text.append("\r\nRegisters:\r\n");
    text.append(
        "RAX:%016llX\tRBX:%016llX\r\nRCX:%016llX\tRDX:%016llX\r\nRSI:%016llX\tRDI:%016llX\r\n",
        ull(r.rax), ull(r.rbx), ull(r.rcx), ull(r.rdx), ull(r.rsi), ull(r.rdi));
    text.append(
        "R8:%016llX\tR9:%016llX\r\nR10:%016llX\tR11:%016llX\r\n"
        "R12:%016llX\tR13:%016llX\r\nR14:%016llX\tR15:%016llX\r\n",
        ull(r.r8), ull(r.r9), ull(r.r10), ull(r.r11), ull(r.r12), ull(r.r13), ull(r.r14),
        ull(r.r15));
    text.append("CS:RIP:%04X:%016llX\r\n", unsigned(r.cs), ull(r.rip));
    text.append("SS:RSP:%04X:%016llX  RBP:%016llX\r\n", unsigned(r.ss), ull(r.rsp), ull(r.rbp));
    text.append("DS:%04X  ES:%04X  FS:%04X  GS:%04X\r\n", unsigned(r.ds), unsigned(r.es),
                unsigned(r.fs), unsigned(r.gs));
    text.append("Flags:%08X\r\n", unsigned(r.flags));
}

// One line per frame: address, frame pointer, function (or module and
// offset), and source file and line where known. A stack that does not fit
// ends with a marker line.
void appendCallStack(CrashText& text, const CrashReporter::FaultRecord& fault) {
    // Every line of the report is built from the walked and symbolized frames.
    text.append("\r\nCall stack:\r\n");
    text.append("Address           Frame             Function\r\n");
    std::size_t count = platform::walkStack(fault, g_frames, kMaxFrames);
    platform::symbolizeFrames(g_frames, count, g_symbols);
    // Every line must leave room for the cut marker, so the marker always fits when the stack is
    // cut.
    const std::size_t reserve = sizeof kCutMarker;
    bool cut = false;
    for (std::size_t i = 0; i < count && !cut; ++i) {
        const platform::StackFrame& frame = g_frames[i];
        const platform::FrameSymbol& symbol = g_symbols[i];
        char line[2 * platform::kMaxPathLength + 512];
        // Each line is built in a local buffer first, so it goes into the report whole or not at
        // all.
        CrashText entry(line, sizeof line);
        entry.append("%016llX  %016llX  ", ull(frame.pc), ull(frame.frame));
        if (symbol.function[0]) {
            entry.append("%s", symbol.function);
        } else if (platform::locateAddress(frame.exact ? frame.pc : frame.pc - 1, g_location)) {
            const char* name = std::strrchr(g_location.path, '/');
            entry.append("%s+0x%llx", name ? name + 1 : g_location.path,
                         ull(g_location.moduleOffset + (frame.exact ? 0 : 1)));
        } else {
            entry.append("?");
        }
        if (symbol.file[0]) entry.append("  %s line %u", symbol.file, symbol.line);
        entry.append("\r\n");
        // Once one line is refused the loop stops, so no later frame appears after a gap.
        if (entry.size() + reserve > text.room() + 1 || !text.append("%s", entry.text()))
            cut = true;
    }
    // A walk that filled its table stopped before the stack's end.
    if (cut || count == kMaxFrames) text.append("%s", kCutMarker);
}

}  // namespace

// Services are prepared before the handlers are installed, so they are ready by the time a fault
// arrives.
CrashReporter::CrashReporter(ReportCallback reportCallback, int minidumpType) {
    if (g_filterRecorded) return;
    g_reportCallback = reportCallback;
    g_minidumpType = minidumpType;
    // What the report needs later is learnt now, while the process is sound.
    platform::prepareLocalTime();
    platform::prepareSymbolizer();
    platform::prepareMinidumpWriter();
    platform::installFaultHandlers(&CrashReporter::topLevelFilter, &CrashReporter::crashNow);
    g_filterRecorded = true;
    // The previous pure-call handler is saved so the destructor can restore it.
    g_previousPureCallHandler = platform::setPureCallHandler(&CrashReporter::crashNow);
    g_pureCallHandlerRecorded = true;
    // Uncaught exceptions also end in crashNow, and so in the fault handlers.
    std::set_terminate(&CrashReporter::crashNow);
}

// The fault and terminate handlers stay installed; with the callback cleared, topLevelFilter only
// writes the dump.
CrashReporter::~CrashReporter() {
    if (g_filterRecorded) {
        g_filterRecorded = false;
        g_reportCallback = nullptr;
    }
    if (g_pureCallHandlerRecorded) {
        platform::setPureCallHandler(g_previousPureCallHandler);
        g_previousPureCallHandler = nullptr;
        g_pureCallHandlerRecorded = false;
    }
}

// At most one instance exists; later calls are ignored until uninstall.
void CrashReporter::install(ReportCallback reportCallback, int minidumpType) {
    if (!g_instance) g_instance = new CrashReporter(reportCallback, minidumpType);
}

void CrashReporter::uninstall() {
    if (g_instance) {
        delete g_instance;
        g_instance = nullptr;
    }
}

// Writes through a null pointer to raise a fault that the installed handlers catch; the trap
// follows if that write returns.
void CrashReporter::crashNow() {
    // Read through a volatile pointer so that the compiler keeps the write.
    static int* volatile s_address = nullptr;
    *s_address = 0;
    __builtin_trap();
}

// The dump is written before the callback runs.
void CrashReporter::topLevelFilter(const FaultRecord& fault) {
    writeDump(fault);
    if (g_reportCallback) g_reportCallback(fault);
}

// Named by local time to the second, e.g. dump/20240102030405.dmp; two dumps in the same second
// share a path.
void CrashReporter::writeDump(const FaultRecord& fault) {
    platform::LocalTime t = platform::localTimeNow();
    platform::ensureDirectory("dump");
    char path[kDumpPathSize];
    CrashText name(path, sizeof path);
    name.append("dump/%04u%02u%02u%02u%02u%02u.dmp", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
    platform::writeMinidump(path, fault, g_minidumpType == kFullMemoryDump);
}

void CrashReporter::writeReport(const FaultRecord& fault) {
    std::size_t size = composeReport(fault, g_report, sizeof g_report);
    platform::ensureDirectory("log");
    // The separator's length leaves out its terminating NUL.
    platform::appendTwoParts(kLogFile, kSeparator, sizeof kSeparator - 1, g_report, size);
}

std::size_t CrashReporter::composeReport(const FaultRecord& fault, char* buffer,
                                         std::size_t capacity) {
    CrashText text(buffer, capacity);
    platform::LocalTime t = platform::localTimeNow();
    text.append("\nException Time: %d:%d:%d (%d-%d-%d)\n\n", int(t.hour), int(t.minute),
                int(t.second), int(t.year), int(t.month), int(t.day));
    text.append("Process ID=%d, Thread ID=%d\n", int(fault.processId), int(fault.threadId));
    const char* name = exceptionName(fault.code);
    text.append("Exception code: %08X %s\r\n", unsigned(fault.code),
                name ? name : fault.systemText);

    // The mapping snapshot is taken before any locateAddress call below.
    platform::MappingSnapshot::take();
    platform::ModuleLocation& where = g_location;
    // With a section known, the offset within it is shown, otherwise the offset within the module.
    if (platform::locateAddress(fault.instructionAddress, where))
        text.append("Fault address:  %016llX %02X:%016llX\r\nFile: %s\r\n",
                    ull(fault.instructionAddress), where.section,
                    ull(where.section ? where.sectionOffset : where.moduleOffset), where.path);
    else
        text.append("Fault address:  %016llX %02X:%016llX\r\nFile: %s\r\n",
                    ull(fault.instructionAddress), 0u, ull(fault.instructionAddress),
                    "(outside every module)");
    appendRegisters(text, fault.registers);
    appendCallStack(text, fault);
    return text.size();
}

// Linear search of the table; an unknown code gives nullptr.
const char* CrashReporter::exceptionName(std::uint32_t code) {
    for (const NamedCode& entry : kExceptionNames) {
        if (entry.code == code) return entry.name;
    }
    return nullptr;
}
