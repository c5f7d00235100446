#pragma once
// CrashReporter: when a process of the system dies from a fault, a pure
// virtual call, std::terminate or abort, it leaves in the working directory
// a full-memory minidump "dump/YYYYMMDDhhmmss.dmp" and a plain-text report
// appended to "log/error.log". One process-wide instance; its state lives in
// process-wide variables.
#include <cstddef>
#include <cstdint>

#include "platform/fault_handler.h"

class CrashReporter {
public:
    // What the report callback and the internal steps receive: the fault as
    // the platform describes it.
    using FaultRecord = platform::Fault;
    using ReportCallback = void (*)(const FaultRecord&);

    // The only dump type the programs use: the dump holds full memory.
    static constexpr int kFullMemoryDump = 2;
    static constexpr std::size_t kReportBufferSize = 10000;

    // Both programs call install(&CrashReporter::writeReport,
    // CrashReporter::kFullMemoryDump) first and uninstall() last.
    static void install(ReportCallback reportCallback, int minidumpType);
    // Forgets the report callback and gives the pure-call handler back.
    // Fault handling itself stays in force to the end of the process (a
    // fault after this still leaves a dump), as does the terminate handler.
    static void uninstall();

    // Ends the process with an access violation, which is then reported.
    [[noreturn]] static void crashNow();

    // The fault handler: dump, then the report callback.
    static void topLevelFilter(const FaultRecord& fault);
    static void writeDump(const FaultRecord& fault);
    static void writeReport(const FaultRecord& fault);

    // The report text (without the separator that precedes it in the log)
    // for `fault`, composed into `buffer`; its length. The buffer of
    // writeReport holds kReportBufferSize characters.
    static std::size_t composeReport(const FaultRecord& fault, char* buffer, std::size_t capacity);
    // The fixed name of an exception code; null for a code without one.
    static const char* exceptionName(std::uint32_t code);

private:
    CrashReporter(ReportCallback reportCallback, int minidumpType);
    ~CrashReporter();
};
