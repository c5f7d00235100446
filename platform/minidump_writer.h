#pragma once
// Minidump files in the standard format (header, stream directory, system,
// thread, exception, module and memory streams, plus this system's own
// process streams) that debuggers open. Safe inside fault handling.
#include "platform/fault_handler.h"

namespace platform {

// Learns what the dump's system description needs; run while the process
// is healthy.
void prepareMinidumpWriter();

// Writes a dump of this process at `fault` into `path`, replacing any file
// there. With `fullMemory` every readable private mapping is stored (each up
// to 64 MB, 1 GB in all); otherwise only the faulting thread's stack. False
// when the file could not be created.
bool writeMinidump(const char* path, const Fault& fault, bool fullMemory);

}  // namespace platform
