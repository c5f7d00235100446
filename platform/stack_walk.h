#pragma once
// The call stack of a fault, the module and section an address lies in, and
// the function and source line of a frame. Safe inside fault handling (no
// allocation); the results live in the caller's storage.
#include <cstddef>
#include <cstdint>

#include "platform/fault_handler.h"

namespace platform {

struct StackFrame {
    std::uint64_t pc = 0;     // the frame's program counter
    std::uint64_t frame = 0;  // its frame pointer
    // True when `pc` is the address of the instruction itself (the faulting
    // frame); false for a return address, which lies after the call.
    bool exact = false;
};

// The frames of the faulting thread, innermost first, at most `capacity`;
// their number.
std::size_t walkStack(const Fault& fault, StackFrame* frames, std::size_t capacity);

constexpr std::size_t kMaxPathLength = 512;

struct ModuleLocation {
    bool found = false;
    char path[kMaxPathLength] = {};
    std::uint64_t base = 0;  // where the module starts in memory
    unsigned section = 0;    // numbered from 1; 0 when none holds the address
    std::uint64_t sectionOffset = 0;
    std::uint64_t moduleOffset = 0;  // address in the module's own numbering
};

// The module (executable or shared library) that holds `address`.
bool locateAddress(std::uint64_t address, ModuleLocation& location);

struct FrameSymbol {
    char function[256] = {};         // "" when unknown
    char file[kMaxPathLength] = {};  // "" when unknown
    unsigned line = 0;
};

// Finds the program that resolves functions and source lines; run once
// while the process is healthy.
void prepareSymbolizer();
// Function, source file and line of each frame, where debug information
// allows. Gives up after a deadline and leaves the rest unknown.
void symbolizeFrames(const StackFrame* frames, std::size_t count, FrameSymbol* symbols);

}  // namespace platform
