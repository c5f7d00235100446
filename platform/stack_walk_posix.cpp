/*
 * Builds a stack trace for a Fault and resolves frames to module, section, function and source
 * line using only static storage. walkStack lets the unwinder walk the stack and falls back to
 * following saved frame pointers, whose reads are checked against a fresh MappingSnapshot.
 * locateAddress finds an address's file-backed module from the ELF headers in memory, and
 * symbolizeFrames groups frames by module and runs addr2line once per module in a child made by a
 * raw fork system call, reading its output through a pipe under one overall deadline.
 * prepareSymbolizer must run first to find addr2line; without it no names or lines are filled in.
 */
#include "platform/stack_walk.h"

#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/proc_maps.h"

namespace platform {

namespace {

// ---- Stack walk ------------------------------------------------------------

struct UnwindState {
    StackFrame* frames;
    std::size_t capacity;
    std::size_t count;
    // Frames are recorded only from the one reporting this address onward.
    std::uint64_t faultPc;
    bool reachedFault;
    // Handler frames passed over so far; more than 64 ends the walk with no frame recorded.
    std::size_t skipped;
};

// The unwinder starts inside the fault handler; frames up to the faulting
// instruction belong to the handler and are left out.
_Unwind_Reason_Code onUnwindFrame(struct _Unwind_Context* context, void* arg) {
    UnwindState& state = *static_cast<UnwindState*>(arg);
    int beforeInstruction = 0;
    // beforeInstruction is set when pc is the instruction itself (a signal frame) rather than a
    // return address.
    std::uint64_t pc = _Unwind_GetIPInfo(context, &beforeInstruction);
    if (!state.reachedFault) {
        // Both the address and the signal-frame flag must match, so a return address equal to
        // faultPc is not taken for the faulting frame.
        if (pc == state.faultPc && beforeInstruction) {
            state.reachedFault = true;
        } else {
            return ++state.skipped > 64 ? _URC_END_OF_STACK : _URC_NO_REASON;
        }
    }
    // A zero pc marks the bottom of the stack; a full buffer also ends the walk.
    if (pc == 0 || state.count >= state.capacity) return _URC_END_OF_STACK;
    StackFrame& f = state.frames[state.count++];
    f.pc = pc;
    // Register 6 is rbp in the x86-64 DWARF numbering.
    f.frame = _Unwind_GetGR(context, 6);  // rbp
    f.exact = beforeInstruction != 0;
    return _URC_NO_REASON;
}

// Follows the chain of saved frame pointers; every read is checked against
// the readable mappings first.
std::size_t walkFramePointers(const Fault& fault, StackFrame* frames, std::size_t capacity) {
    std::size_t count = 0;
    if (capacity == 0) return 0;
    // The faulting instruction comes first, marked exact.
    frames[count++] = StackFrame{fault.registers.rip, fault.registers.rbp, true};
    std::uint64_t fp = fault.registers.rbp;
    std::uint64_t lowest = fault.registers.rsp;
    while (count < capacity) {
        // A frame pointer must lie at or above the lowest address not yet read (starting at the
        // stack pointer), be 8-byte aligned, and have its two saved words readable.
        if (fp < lowest || (fp & 7) != 0 || !MappingSnapshot::isReadable(fp, 16)) break;
        const std::uint64_t* slot = reinterpret_cast<const std::uint64_t*>(fp);
        // On x86-64 the caller's frame pointer is saved at fp and the return address at fp + 8.
        std::uint64_t next = slot[0];
        std::uint64_t returnAddress = slot[1];
        if (returnAddress == 0) break;
        frames[count++] = StackFrame{returnAddress, next, false};
        // Callers' frames lie at higher addresses, so a pointer that does not rise ends the walk,
        // which also stops loops.
        if (next <= fp) break;
        // Later frames must lie above the two words just read.
        lowest = fp + 16;
        fp = next;
    }
    return count;
}

// ---- Modules ---------------------------------------------------------------

bool readMemory(std::uint64_t address, void* out, std::size_t size) {
    // Memory is copied only when the snapshot shows the whole range readable.
    if (!MappingSnapshot::isReadable(address, size)) return false;
    memcpy(out, reinterpret_cast<const void*>(address), size);
    return true;
}

// Copies at most capacity - 1 characters and always ends with a zero; capacity must be at least 1.
void copyText(char* out, std::size_t capacity, const char* text) {
    std::size_t i = 0;
    for (; text[i] && i + 1 < capacity; ++i) out[i] = text[i];
    out[i] = '\0';
}

bool endsWith(const char* text, const char* suffix) {
    std::size_t a = strlen(text), b = strlen(suffix);
    return a >= b && memcmp(text + a - b, suffix, b) == 0;
}

// Finds in the module's section headers (read from its file) the allocated
// section that holds `vaddr`.
void findSection(const char* path, const Elf64_Ehdr& header, std::uint64_t vaddr,
                 ModuleLocation& location) {
    // With no section table, undersized entries, or a mapping that reports its file removed,
    // section stays 0.
    if (header.e_shoff == 0 || header.e_shentsize < sizeof(Elf64_Shdr) ||
        endsWith(path, " (deleted)"))
        return;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    // Index 0 is the null section, which matches numbering sections from 1.
    for (unsigned i = 1; i < header.e_shnum; ++i) {
        Elf64_Shdr section;
        off_t at =
            static_cast<off_t>(header.e_shoff + static_cast<std::uint64_t>(i) * header.e_shentsize);
        if (::pread(fd, &section, sizeof section, at) != static_cast<ssize_t>(sizeof section))
            break;
        // Sections not loaded into memory, or empty, cannot hold a runtime address.
        if (!(section.sh_flags & SHF_ALLOC) || section.sh_size == 0) continue;
        if (vaddr >= section.sh_addr && vaddr < section.sh_addr + section.sh_size) {
            location.section = i;
            location.sectionOffset = vaddr - section.sh_addr;
            break;
        }
    }
    ::close(fd);
}

// ---- Symbolizer ------------------------------------------------------------

constexpr std::size_t kMaxSymbolizedFrames = 256;
// One deadline, in milliseconds, shared by all symbolizer runs of one symbolizeFrames call.
constexpr int kSymbolizeDeadlineMs = 20000;

char g_symbolizerPath[kMaxPathLength];
// Each holds "0x", up to 16 hex digits and a zero.
char g_addressText[kMaxSymbolizedFrames][24];
// Five fixed arguments, one address per frame at most, and the ending null fit.
const char* g_argv[kMaxSymbolizedFrames + 8];
char g_output[128 * 1024];
ModuleLocation g_locations[kMaxSymbolizedFrames];
// Per frame: already given to a run, or never to be symbolized.
bool g_done[kMaxSymbolizedFrames];
// Maps each address position of the current run back to its frame index.
std::size_t g_batch[kMaxSymbolizedFrames];

bool isExecutableFile(const char* path) {
    return ::access(path, X_OK) == 0;
}

// Digits come out lowest first and are then reversed: 0 gives "0x0", 255 gives "0xff".
void formatHex(char* out, std::uint64_t value) {
    static const char digits[] = "0123456789abcdef";
    char reversed[17];
    int n = 0;
    do {
        reversed[n++] = digits[value & 15];
        value >>= 4;
    } while (value);
    *out++ = '0';
    *out++ = 'x';
    while (n) *out++ = reversed[--n];
    *out = '\0';
}

long millisecondsSince(const struct timespec& start) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds and nanoseconds are subtracted separately; from 1.9 s to 3.1 s gives 2000 - 800 =
    // 1200.
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// Runs the symbolizer on the given argument list and collects its output;
// the size read.
std::size_t runSymbolizer(const struct timespec& start) {
    // The pipe is close-on-exec; the child's dup2 onto standard output gives addr2line a copy
    // without that flag.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return 0;
    // addr2line gets a fixed environment instead of the process's.
    static const char* const environment[] = {"LC_ALL=C", "PATH=/usr/bin:/bin", nullptr};
    // A plain copy of the process made by the kernel itself: the library's
    // fork would run fork handlers and take allocator locks, which a
    // crashed process may hold. The copy only makes system calls and execs.
    pid_t child = static_cast<pid_t>(::syscall(SYS_fork));
    if (child == 0) {
        // Standard input and error go to /dev/null, so only addr2line's standard output reaches
        // the pipe.
        long null = ::syscall(SYS_open, "/dev/null", O_RDWR);
        if (null >= 0) {
            ::syscall(SYS_dup2, null, 0);
            ::syscall(SYS_dup2, null, 2);
        }
        ::syscall(SYS_dup2, pipeFds[1], 1);
        ::syscall(SYS_execve, g_symbolizerPath, g_argv, environment);
        ::syscall(SYS_exit_group, 127);
    }
    ::close(pipeFds[1]);
    // With its write end closed, the parent sees end of file once the child's copy closes.
    std::size_t size = 0;
    if (child > 0) {
        for (;;) {
            long left = kSymbolizeDeadlineMs - millisecondsSince(start);
            // Stops at the deadline, or when only the byte for the ending zero is left.
            if (left <= 0 || size + 1 >= sizeof g_output) break;
            struct pollfd pfd = {pipeFds[0], POLLIN, 0};
            // poll waits no longer than the time left on the shared deadline.
            int ready = ::poll(&pfd, 1, static_cast<int>(left));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            ssize_t n = ::read(pipeFds[0], g_output + size, sizeof g_output - 1 - size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            size += static_cast<std::size_t>(n);
        }
        ::kill(child, SIGKILL);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    }
    ::close(pipeFds[0]);
    // The zero lets the output be scanned as C strings.
    g_output[size] = '\0';
    return size;
}

// The next line of the output, ended by a zero in place of its newline;
// null when the output is used up.
char* nextLine(char*& cursor, char* end) {
    // The zero replaces the newline; a last line without one gets it at end, which runSymbolizer
    // has already zeroed.
    if (cursor >= end) return nullptr;
    char* line = cursor;
    while (cursor < end && *cursor != '\n') ++cursor;
    *cursor = '\0';
    ++cursor;
    return line;
}

void parseSourceLine(char* text, FrameSymbol& symbol) {
    // "file:line" or "file:line (discriminator n)"; "??:0" or "??:?" when unknown.
    char* colon = strrchr(text, ':');
    // Unknown source lines start with '?', and a line without a colon is left unknown too.
    if (!colon || text[0] == '?') return;
    unsigned line = 0;
    // Digits after the last colon give the line; a following " (discriminator n)" is ignored, and
    // 0 counts as unknown.
    for (const char* p = colon + 1; *p >= '0' && *p <= '9'; ++p)
        line = line * 10 + static_cast<unsigned>(*p - '0');
    if (line == 0) return;
    *colon = '\0';
    // The colon has been cut, so only the file name is copied.
    copyText(symbol.file, sizeof symbol.file, text);
    symbol.line = line;
}

}  // namespace

std::size_t walkStack(const Fault& fault, StackFrame* frames, std::size_t capacity) {
    // A fresh snapshot backs the frame-pointer walk's memory checks.
    MappingSnapshot::take();
    // reachedFault starts false, so recording begins only at the faulting instruction.
    UnwindState state{frames, capacity, 0, fault.registers.rip, false, 0};
    _Unwind_Backtrace(onUnwindFrame, &state);
    // The unwinder needs tables that every module has; where it could not
    // get past the handler, the saved frame pointers still give a stack.
    if (state.count <= 1) return walkFramePointers(fault, frames, capacity);
    return state.count;
}

bool locateAddress(std::uint64_t address, ModuleLocation& location) {
    location = ModuleLocation();
    const MemoryMapping* m = MappingSnapshot::find(address);
    // Mappings without a path, or with a bracketed name, have no module file.
    if (!m || m->path[0] != '/') return false;
    // The module starts at the mapping of the same file that maps its
    // first bytes.
    const MemoryMapping* first = nullptr;
    for (std::size_t i = 0; i < MappingSnapshot::count(); ++i) {
        const MemoryMapping& candidate = MappingSnapshot::at(i);
        // The listing is in address order, so the scan stops past address; the last offset-0
        // mapping of the same path and inode at or below it is kept.
        if (candidate.start > address) break;
        if (candidate.fileOffset == 0 && candidate.inode == m->inode &&
            strcmp(candidate.path, m->path) == 0)
            first = &candidate;
    }
    if (!first) return false;
    Elf64_Ehdr header;
    // The ELF header is read at the module's start, only if readable, and must begin with the ELF
    // magic.
    if (!readMemory(first->start, &header, sizeof header) ||
        memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return false;
    // Without a PT_LOAD header the module's start itself is the bias.
    std::uint64_t bias = first->start;
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr ph;
        if (!readMemory(
                first->start + header.e_phoff + static_cast<std::uint64_t>(i) * header.e_phentsize,
                &ph, sizeof ph))
            break;
        if (ph.p_type == PT_LOAD) {
            // A first segment with p_vaddr 0x400000 and p_offset 0 loaded at 0x400000 gives bias
            // 0; one with p_vaddr 0 loaded at 0x7f0000000000 gives that start as bias.
            bias = first->start - (ph.p_vaddr - ph.p_offset);
            break;
        }
    }
    location.found = true;
    copyText(location.path, sizeof location.path, m->path);
    location.base = first->start;
    location.moduleOffset = address - bias;
    // The module offset uses the same numbering as the section headers' sh_addr.
    findSection(m->path, header, location.moduleOffset, location);
    return true;
}

void prepareSymbolizer() {
    // The first unwind binds the unwinder's functions; do it now rather
    // than inside a fault.
    _Unwind_Backtrace([](struct _Unwind_Context*, void*) { return _URC_END_OF_STACK; }, nullptr);
    static const char* const candidates[] = {"/usr/bin/addr2line", "/bin/addr2line",
                                             "/usr/local/bin/addr2line"};
    for (const char* candidate : candidates) {
        if (isExecutableFile(candidate)) {
            copyText(g_symbolizerPath, sizeof g_symbolizerPath, candidate);
            return;
        }
    }
    // Otherwise each non-empty PATH entry is tried in order with "/addr2line" appended.
    const char* path = getenv("PATH");
    while (path && *path) {
        const char* end = strchr(path, ':');
        std::size_t length = end ? static_cast<std::size_t>(end - path) : strlen(path);
        char candidate[kMaxPathLength];
        // Keeps the entry, the 10 characters of "/addr2line" and the zero inside the buffer.
        if (length > 0 && length + 12 < sizeof candidate) {
            memcpy(candidate, path, length);
            memcpy(candidate + length, "/addr2line", 11);
            if (isExecutableFile(candidate)) {
                copyText(g_symbolizerPath, sizeof g_symbolizerPath, candidate);
                return;
            }
        }
        path = end ? end + 1 : nullptr;
    }
    // With no addr2line found, symbolizeFrames fills in nothing.
    g_symbolizerPath[0] = '\0';
}

void symbolizeFrames(const StackFrame* frames, std::size_t count, FrameSymbol* symbols) {
    // Frames past kMaxSymbolizedFrames are left untouched.
    if (count > kMaxSymbolizedFrames) count = kMaxSymbolizedFrames;
    // A fresh snapshot, since locateAddress works from it.
    MappingSnapshot::take();
    for (std::size_t i = 0; i < count; ++i) {
        symbols[i] = FrameSymbol();
        // A return address lies after its call; the call itself is what
        // belongs to the frame.
        std::uint64_t pc = frames[i].exact ? frames[i].pc : frames[i].pc - 1;
        // Frames outside any module file, or in a removed one, are done from the start and stay
        // unknown.
        g_done[i] =
            !locateAddress(pc, g_locations[i]) || endsWith(g_locations[i].path, " (deleted)");
    }
    if (g_symbolizerPath[0] == '\0') return;
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    // One run of the symbolizer per module, for all frames in it.
    for (std::size_t i = 0; i < count; ++i) {
        if (g_done[i]) continue;
        std::size_t batch = 0;
        std::size_t argc = 0;
        // argv[0] is only a name; the program run is g_symbolizerPath.
        g_argv[argc++] = "addr2line";
        g_argv[argc++] = "-f";
        // -f prints a function line before each source line; -C demangles names.
        g_argv[argc++] = "-C";
        g_argv[argc++] = "-e";
        g_argv[argc++] = g_locations[i].path;
        // Gathers this frame and every later one in the same module, in frame order, and marks
        // them done so later passes skip them.
        for (std::size_t j = i; j < count; ++j) {
            if (g_done[j] || strcmp(g_locations[j].path, g_locations[i].path) != 0) continue;
            g_done[j] = true;
            formatHex(g_addressText[batch], g_locations[j].moduleOffset);
            g_argv[argc++] = g_addressText[batch];
            g_batch[batch++] = j;
        }
        g_argv[argc] = nullptr;
        // Past the deadline the remaining modules are marked done but never run, so their frames
        // stay unknown.
        if (millisecondsSince(start) >= kSymbolizeDeadlineMs) continue;
        std::size_t size = runSymbolizer(start);
        char* cursor = g_output;
        char* end = g_output + size;
        // Output gives two lines per address in argument order, and g_batch ties the k-th pair to
        // its frame; output cut short leaves the rest unknown.
        for (std::size_t k = 0; k < batch; ++k) {
            char* function = nextLine(cursor, end);
            char* source = nextLine(cursor, end);
            if (!function || !source) break;
            FrameSymbol& symbol = symbols[g_batch[k]];
            if (strcmp(function, "??") != 0)
                copyText(symbol.function, sizeof symbol.function, function);
            parseSourceLine(source, symbol);
        }
    }
}

}  // namespace platform
