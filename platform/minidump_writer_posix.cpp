/*
 * Writes a minidump using static buffers and positioned writes, so the fault path needs no heap.
 * prepareMinidumpWriter fills g_system from cpuid and uname beforehand. writeMinidump takes a
 * mapping snapshot, reserves the 32-byte header and a 16-entry directory at the file's start, then
 * appends each stream's data through DumpFile::reserve and lists its type, size and offset with
 * Writer::addStream. The directory and header are written last, once every stream is known.
 * Process memory is copied with the kernel's pwrite so unreadable pages fail the write instead of
 * faulting.
 */
#include "platform/minidump_writer.h"

#include <cpuid.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/proc_maps.h"

namespace platform {

namespace {

// ---- Format constants --------------------------------------------------------

constexpr std::uint32_t kSignature = 0x504D444D;  // "MDMP"
constexpr std::uint32_t kVersion = 0xA793;
constexpr std::uint32_t kThreadListStream = 3;
constexpr std::uint32_t kModuleListStream = 4;
constexpr std::uint32_t kMemoryListStream = 5;
constexpr std::uint32_t kExceptionStream = 6;
constexpr std::uint32_t kSystemInfoStream = 7;
constexpr std::uint32_t kMemory64ListStream = 9;
constexpr std::uint32_t kMiscInfoStream = 15;
constexpr std::uint32_t kLinuxCpuInfo = 0x47670003;
constexpr std::uint32_t kLinuxProcStatus = 0x47670004;
constexpr std::uint32_t kLinuxCmdLine = 0x47670006;
constexpr std::uint32_t kLinuxAuxv = 0x47670008;
constexpr std::uint32_t kLinuxMaps = 0x47670009;
constexpr std::uint16_t kArchitectureAmd64 = 9;
constexpr std::uint32_t kPlatformLinux = 0x8201;
constexpr std::uint32_t kContextAmd64 = 0x00100000;
constexpr std::uint32_t kContextFlags =
    kContextAmd64 | 0x1 | 0x2 | 0x4 | 0x8;  // control, integer, segments, floating point
constexpr std::uint32_t kElfBuildIdSignature = 0x4270454C;  // "BpEL"
// Record sizes: writeContext pads its record to kContextSize, each module entry is kModuleSize
// bytes, and kThreadSize is one thread entry without the count.
constexpr std::size_t kContextSize = 1232;
constexpr std::size_t kModuleSize = 108;
constexpr std::size_t kThreadSize = 48;

// A mapping larger than kMaxMappingBytes is never stored; one that would push the total past
// kMaxMemoryBytes is skipped while smaller later ones may still fit; without full memory the stack
// copy stops after kStackBytesWithoutFullMemory.
constexpr std::uint64_t kMaxMappingBytes = 64ull * 1024 * 1024;
constexpr std::uint64_t kMaxMemoryBytes = 1024ull * 1024 * 1024;
constexpr std::uint64_t kStackBytesWithoutFullMemory = 1024 * 1024;
constexpr std::uint64_t kBelowStackPointer = 128;  // the red zone
// Fixed capacities: streams past kMaxStreams are written but not listed, and mappings or modules
// past their limits are left out.
constexpr std::size_t kMaxStreams = 16;
constexpr std::size_t kMaxRegions = 8192;
constexpr std::size_t kMaxModules = 1024;

// ---- Prepared system description --------------------------------------------

struct SystemDescription {
    // Filled by prepareMinidumpWriter and read by writeSystemInfo; until then all zero with one
    // processor.
    std::uint16_t level = 0, revision = 0;
    std::uint8_t processors = 1;
    std::uint32_t major = 0, minor = 0, build = 0;
    std::uint32_t vendor[3] = {};
    std::uint32_t version = 0, features = 0, extendedFeatures = 0;
    // Always zero-terminated, since at most 255 bytes are copied in.
    char release[256] = {};
} g_system;

// ---- Output -------------------------------------------------------------------

struct Region {
    std::uint64_t start;
    std::uint64_t size;
};

// g_directory holds type, size and offset triples; g_scratch is shared by every stream writer, so
// each puts its bytes before the next one starts building.
Region g_regions[kMaxRegions];
std::uint32_t g_directory[kMaxStreams * 3];
unsigned char g_scratch[64 * 1024];
char g_fileBuffer[256 * 1024];

// Lays the file out by offset: reserve hands out ranges past all earlier ones, so a table can be
// reserved before the data it points at and filled later. A failed write is remembered in m_ok
// rather than stopping the dump.
class DumpFile {
public:
    explicit DumpFile(int fd) : m_fd(fd) {}

    // Reserves `size` bytes (8-aligned) and returns where they start.
    std::uint64_t reserve(std::uint64_t size) {
        std::uint64_t at = m_end;
        // From m_end 32, reserving 5 returns 32 and moves m_end to 40.
        m_end = (m_end + size + 7) & ~std::uint64_t(7);
        return at;
    }
    std::uint64_t end() const { return m_end; }

    void put(std::uint64_t at, const void* data, std::size_t size) {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            ssize_t n = ::pwrite(m_fd, p, size, static_cast<off_t>(at));
            // An interrupted write is retried; a zero or failed one ends this put and marks the
            // file bad.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                m_ok = false;
                return;
            }
            p += n;
            at += static_cast<std::uint64_t>(n);
            size -= static_cast<std::size_t>(n);
        }
    }

    // Copies process memory; pages that cannot be read stay zero.
    void putMemory(std::uint64_t at, std::uint64_t start, std::uint64_t size) {
        const std::uint64_t page = 4096;
        while (size > 0) {
            // Chunks end at page boundaries so an unreadable page fails alone: from start 0x1ff0
            // with size 0x30 the first chunk is 0x10 bytes.
            std::uint64_t chunk = size < page - (start % page) ? size : page - (start % page);
            // Straight to the kernel: memory checkers that wrap pwrite
            // would take the copy of freed or foreign memory for a bug.
            long n = ::syscall(SYS_pwrite64, m_fd, reinterpret_cast<const void*>(start), chunk,
                               static_cast<off_t>(at));
            if (n < 0) n = -1;
            if (n == -1 && errno == EINTR) continue;
            // A failed chunk still counts as done, so the loop always advances, and it does not
            // mark the file bad; a short write advances only by what was written.
            std::uint64_t done = n > 0 ? static_cast<std::uint64_t>(n) : chunk;
            start += done;
            at += done;
            size -= done;
        }
    }

    bool ok() const { return m_ok; }

private:
    int m_fd;
    std::uint64_t m_end = 0;
    bool m_ok = true;
};

// Little-endian fields into a buffer.
class Bytes {
public:
    // A write that would pass capacity is dropped whole and zeros stops at capacity, so size never
    // exceeds the buffer. Fields go in host byte order, little-endian on amd64.
    Bytes(unsigned char* buffer, std::size_t capacity) : m_p(buffer), m_capacity(capacity) {}
    void u8(std::uint8_t v) { raw(&v, 1); }
    void u16(std::uint16_t v) { raw(&v, 2); }
    void u32(std::uint32_t v) { raw(&v, 4); }
    void u64(std::uint64_t v) { raw(&v, 8); }
    void zeros(std::size_t n) {
        for (std::size_t i = 0; i < n && m_size < m_capacity; ++i) m_p[m_size++] = 0;
    }
    void raw(const void* data, std::size_t n) {
        if (m_size + n > m_capacity) return;
        memcpy(m_p + m_size, data, n);
        m_size += n;
    }
    const unsigned char* data() const { return m_p; }
    std::size_t size() const { return m_size; }

private:
    unsigned char* m_p;
    std::size_t m_capacity;
    std::size_t m_size = 0;
};

// putBytes appends a built buffer and returns its offset; addStream lists a stream, storing size
// and offset in 32 bits each.
struct Writer {
    DumpFile& file;
    std::size_t streams = 0;

    void addStream(std::uint32_t type, std::uint64_t at, std::uint64_t size) {
        if (streams >= kMaxStreams) return;
        g_directory[streams * 3] = type;
        g_directory[streams * 3 + 1] = static_cast<std::uint32_t>(size);
        g_directory[streams * 3 + 2] = static_cast<std::uint32_t>(at);
        ++streams;
    }

    std::uint64_t putBytes(const Bytes& b) {
        std::uint64_t at = file.reserve(b.size());
        file.put(at, b.data(), b.size());
        return at;
    }
};

// A length-prefixed UTF-16 string ended by a zero unit; where it is.
std::uint64_t putString(Writer& w, const char* text) {
    // Room for the 4-byte length, 1024 UTF-16 units and the terminating unit.
    unsigned char buffer[4 + 2 * 1024 + 2];
    Bytes b(buffer, sizeof buffer);
    b.u32(0);
    std::size_t units = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    // Continues only while two units still fit, so a surrogate pair is never cut; longer text is
    // truncated.
    while (*p && units + 2 <= 1024) {
        std::uint32_t cp;
        int extra;
        // Decodes UTF-8 by its lead byte; a sequence ends early at the first byte that is not a
        // continuation, and any other lead is read as a four-byte lead.
        if (*p < 0x80) {
            cp = *p;
            extra = 0;
        } else if ((*p & 0xE0) == 0xC0) {
            cp = *p & 0x1F;
            extra = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            cp = *p & 0x0F;
            extra = 2;
        } else {
            cp = *p & 0x07;
            extra = 3;
        }
        ++p;
        for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i) cp = (cp << 6) | (*p++ & 0x3F);
        // Code points past the basic plane become a surrogate pair: U+1F600 gives 0xD83D then
        // 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            b.u16(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
            b.u16(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
            units += 2;
        } else {
            b.u16(static_cast<std::uint16_t>(cp));
            ++units;
        }
    }
    b.u16(0);
    // The length counts bytes without the terminator and replaces the placeholder written first.
    std::uint32_t length = static_cast<std::uint32_t>(units * 2);
    memcpy(buffer, &length, 4);
    return w.putBytes(b);
}

// Checking the snapshot first keeps reads of module headers from faulting; MappingSnapshot::take
// must have run.
bool readMemory(std::uint64_t address, void* out, std::size_t size) {
    if (!MappingSnapshot::isReadable(address, size)) return false;
    memcpy(out, reinterpret_cast<const void*>(address), size);
    return true;
}

// ---- Streams ----------------------------------------------------------------

void writeSystemInfo(Writer& w) {
    // The release string goes first because its offset is part of the record.
    std::uint64_t csd = putString(w, g_system.release);
    Bytes b(g_scratch, sizeof g_scratch);
    b.u16(kArchitectureAmd64);
    b.u16(g_system.level);
    b.u16(g_system.revision);
    b.u8(g_system.processors);
    b.u8(0);  // product type
    b.u32(g_system.major);
    b.u32(g_system.minor);
    b.u32(g_system.build);
    b.u32(kPlatformLinux);
    b.u32(static_cast<std::uint32_t>(csd));
    b.u16(0);  // suite mask
    b.u16(0);
    b.raw(g_system.vendor, 12);
    b.u32(g_system.version);
    b.u32(g_system.features);
    b.u32(g_system.extendedFeatures);
    w.addStream(kSystemInfoStream, w.putBytes(b), b.size());
}

void writeMiscInfo(Writer& w, const Fault& fault) {
    Bytes b(g_scratch, sizeof g_scratch);
    // The record size: size, flags and process id of 4 bytes each plus 12 zero bytes make 24.
    b.u32(24);
    b.u32(1);  // the process id is valid
    b.u32(fault.processId);
    b.zeros(12);
    w.addStream(kMiscInfoStream, w.putBytes(b), b.size());
}

// Returns the context's offset so the exception and thread records both point at the same context.
std::uint64_t writeContext(Writer& w, const Fault& fault) {
    const CpuRegisters& r = fault.registers;
    const ucontext_t* uc = static_cast<const ucontext_t*>(fault.systemContext);
    Bytes b(g_scratch, sizeof g_scratch);
    b.zeros(48);  // home addresses
    b.u32(kContextFlags);
    // MXCSR from the signal's saved floating-point state, 0 when there is none.
    b.u32(uc && uc->uc_mcontext.fpregs ? uc->uc_mcontext.fpregs->mxcsr : 0);
    b.u16(r.cs);
    b.u16(r.ds);
    b.u16(r.es);
    b.u16(r.fs);
    b.u16(r.gs);
    b.u16(r.ss);
    b.u32(r.flags);
    b.zeros(48);  // debug registers
    const std::uint64_t integers[] = {r.rax, r.rcx, r.rdx, r.rbx, r.rsp, r.rbp, r.rsi, r.rdi, r.r8,
                                      r.r9,  r.r10, r.r11, r.r12, r.r13, r.r14, r.r15, r.rip};
    for (std::uint64_t v : integers) b.u64(v);
    // The floating-point state has the processor's own save layout.
    if (uc && uc->uc_mcontext.fpregs)
        b.raw(uc->uc_mcontext.fpregs, 512);
    else
        b.zeros(512);
    // The fields take 768 bytes, so 464 zero bytes pad the record to kContextSize.
    b.zeros(kContextSize - b.size());
    return w.putBytes(b);
}

// Lists only the faulting thread; stackAt is 0 when no stack memory was stored.
void writeThreadList(Writer& w, const Fault& fault, std::uint64_t context, std::uint64_t stackStart,
                     std::uint64_t stackSize, std::uint64_t stackAt) {
    Bytes b(g_scratch, sizeof g_scratch);
    b.u32(1);
    b.u32(fault.threadId);
    b.u32(0);  // suspend count
    b.u32(0);  // priority class
    b.u32(0);  // priority
    b.u64(0);  // thread environment block
    b.u64(stackStart);
    b.u32(static_cast<std::uint32_t>(stackSize));
    b.u32(static_cast<std::uint32_t>(stackAt));
    b.u32(static_cast<std::uint32_t>(kContextSize));
    b.u32(static_cast<std::uint32_t>(context));
    w.addStream(kThreadListStream, w.putBytes(b), 4 + kThreadSize);
}

void writeException(Writer& w, const Fault& fault, std::uint64_t context) {
    Bytes b(g_scratch, sizeof g_scratch);
    b.u32(fault.threadId);
    b.u32(0);
    // Debuggers of this system read the code as the signal number.
    b.u32(static_cast<std::uint32_t>(fault.systemNumber));
    b.u32(static_cast<std::uint32_t>(fault.systemDetail));
    b.u64(0);  // no nested record
    // The accessed address when the fault had one, otherwise the faulting instruction's address.
    b.u64(fault.accessAddress ? fault.accessAddress : fault.instructionAddress);
    b.u32(1);  // one parameter: the system-independent fault code
    b.u32(0);
    b.u64(fault.code);
    // The other 14 parameter slots stay zero.
    b.zeros(14 * 8);
    b.u32(static_cast<std::uint32_t>(kContextSize));
    b.u32(static_cast<std::uint32_t>(context));
    w.addStream(kExceptionStream, w.putBytes(b), b.size());
}

// The build id note of the module mapped at `base`; its size, 0 when none.
std::size_t readBuildId(std::uint64_t base, unsigned char* out, std::size_t capacity) {
    // Pass 0 finds the first loadable segment to learn the load bias; pass 1 walks the note
    // segments at bias plus their virtual address for a GNU build-id note. A non-PIE executable at
    // 0x400000 whose first load segment has vaddr 0x400000 and offset 0 gets bias 0.
    Elf64_Ehdr header;
    if (!readMemory(base, &header, sizeof header) || memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return 0;
    std::uint64_t bias = base;
    for (int pass = 0; pass < 2; ++pass) {
        for (unsigned i = 0; i < header.e_phnum; ++i) {
            Elf64_Phdr ph;
            if (!readMemory(base + header.e_phoff + std::uint64_t(i) * header.e_phentsize, &ph,
                            sizeof ph))
                return 0;
            if (pass == 0) {
                if (ph.p_type == PT_LOAD) {
                    bias = base - (ph.p_vaddr - ph.p_offset);
                    break;
                }
                continue;
            }
            if (ph.p_type != PT_NOTE) continue;
            std::uint64_t at = bias + ph.p_vaddr;
            std::uint64_t end = at + ph.p_memsz;
            while (at + sizeof(Elf64_Nhdr) <= end) {
                Elf64_Nhdr note;
                if (!readMemory(at, &note, sizeof note)) break;
                std::uint64_t name = at + sizeof note;
                // Name and descriptor are each padded to 4 bytes: with a 4-byte name the
                // descriptor starts 16 bytes after the note (12-byte header plus 4).
                std::uint64_t desc = name + ((note.n_namesz + 3) & ~3u);
                char noteName[4] = {};
                // A build-id note larger than `out` is passed over and the walk goes on to the
                // next note.
                if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
                    readMemory(name, noteName, 4) && memcmp(noteName, "GNU", 4) == 0 &&
                    note.n_descsz <= capacity && readMemory(desc, out, note.n_descsz))
                    return note.n_descsz;
                at = desc + ((note.n_descsz + 3) & ~3u);
            }
        }
    }
    return 0;
}

struct ModuleEntry {
    std::uint64_t base;
    std::uint64_t size;
    const char* path;
};
// Filled by writeModuleList; each path points into the snapshot's text.
ModuleEntry g_modules[kMaxModules];

void writeModuleList(Writer& w) {
    std::size_t modules = 0;
    std::size_t count = MappingSnapshot::count();
    for (std::size_t i = 0; i < count && modules < kMaxModules; ++i) {
        const MemoryMapping& m = MappingSnapshot::at(i);
        // A module starts at a readable mapping of an absolute path at file offset 0 whose first
        // bytes are the ELF magic.
        if (m.fileOffset != 0 || m.path[0] != '/' || !m.readable) continue;
        char magic[4];
        if (!readMemory(m.start, magic, 4) || memcmp(magic, ELFMAG, SELFMAG) != 0) continue;
        std::uint64_t end = m.end;
        // The module extends through later mappings of the same path and inode until another
        // offset-0 mapping of that file, which begins a separate module; unrelated mappings in
        // between are passed over.
        for (std::size_t j = i + 1; j < count; ++j) {
            const MemoryMapping& next = MappingSnapshot::at(j);
            if (next.inode != m.inode || strcmp(next.path, m.path) != 0) continue;
            if (next.fileOffset == 0) break;
            end = next.end;
        }
        g_modules[modules++] = ModuleEntry{m.start, end - m.start, m.path};
    }

    // The names and build ids first, then the table that points at them.
    static std::uint64_t names[kMaxModules];
    static std::uint64_t records[kMaxModules];
    static std::uint32_t recordSizes[kMaxModules];
    // Each record is the 4-byte signature followed by the id; a module without one gets the
    // signature alone.
    for (std::size_t i = 0; i < modules; ++i) {
        names[i] = putString(w, g_modules[i].path);
        unsigned char buildId[64];
        std::size_t idSize = readBuildId(g_modules[i].base, buildId, sizeof buildId);
        unsigned char record[4 + sizeof buildId];
        memcpy(record, &kElfBuildIdSignature, 4);
        memcpy(record + 4, buildId, idSize);
        recordSizes[i] = static_cast<std::uint32_t>(4 + idSize);
        records[i] = w.file.reserve(recordSizes[i]);
        w.file.put(records[i], record, recordSizes[i]);
    }
    // The table is reserved after every name and record so their offsets are known when each entry
    // is built.
    std::uint64_t at = w.file.reserve(4 + modules * kModuleSize);
    std::uint32_t n = static_cast<std::uint32_t>(modules);
    w.file.put(at, &n, 4);
    for (std::size_t i = 0; i < modules; ++i) {
        unsigned char entry[kModuleSize];
        Bytes b(entry, sizeof entry);
        b.u64(g_modules[i].base);
        b.u32(static_cast<std::uint32_t>(g_modules[i].size));
        b.u32(0);  // checksum
        b.u32(0);  // time stamp
        b.u32(static_cast<std::uint32_t>(names[i]));
        // The entry's bytes, 8+4+4+4+4+52+4+4+24, add up to kModuleSize, 108.
        b.zeros(52);  // version information
        b.u32(recordSizes[i]);
        b.u32(static_cast<std::uint32_t>(records[i]));
        b.zeros(8 + 16);  // misc record, reserved
        w.file.put(at + 4 + i * kModuleSize, entry, kModuleSize);
    }
    w.addStream(kModuleListStream, at, 4 + modules * kModuleSize);
}

// Accepts anonymous mappings, bracketed kernel mappings other than [vvar…] and [vsyscall], and
// private writable file mappings; never an unreadable one or one larger than kMaxMappingBytes.
bool isFullMemoryCandidate(const MemoryMapping& m) {
    if (!m.readable || m.end - m.start > kMaxMappingBytes) return false;
    if (m.path[0] == '\0') return true;
    if (m.path[0] == '[')
        return strncmp(m.path, "[vvar", 5) != 0 && strcmp(m.path, "[vsyscall]") != 0;
    return m.isPrivate && m.writable;
}

// Copies a whole file of the system (which reports no size) into the dump.
void writeSystemFile(Writer& w, std::uint32_t type, const char* path) {
    // A file that cannot be opened adds no stream; an empty one adds an empty stream.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::size_t size = 0;
    // Reads until end of file or until g_fileBuffer is full, so a longer file is cut at 256 KB.
    while (size < sizeof g_fileBuffer) {
        ssize_t n = ::read(fd, g_fileBuffer + size, sizeof g_fileBuffer - size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        size += static_cast<std::size_t>(n);
    }
    ::close(fd);
    std::uint64_t at = w.file.reserve(size);
    w.file.put(at, g_fileBuffer, size);
    w.addStream(type, at, size);
}

}  // namespace

void prepareMinidumpWriter() {
    long processors = sysconf(_SC_NPROCESSORS_ONLN);
    // Fits the one-byte field: a failing sysconf, or 255 and more, gives 255.
    g_system.processors =
        static_cast<std::uint8_t>(processors > 0 && processors < 255 ? processors : 255);
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Leaf 0 returns the vendor text in ebx, edx, ecx, stored in that order so it reads
    // continuously.
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx)) {
        g_system.vendor[0] = ebx;
        g_system.vendor[1] = edx;
        g_system.vendor[2] = ecx;
    }
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        g_system.version = eax;
        g_system.features = edx;
        // eax 0x000906EA gives family 6, model 0xE plus extended 0x90 = 0x9E, stepping 0xA, so
        // revision 0x9E0A.
        unsigned family = (eax >> 8) & 0xF;
        unsigned model = (eax >> 4) & 0xF;
        if (family == 0xF) family += (eax >> 20) & 0xFF;
        if (family == 0x6 || family >= 0xF) model += ((eax >> 16) & 0xF) << 4;
        g_system.level = static_cast<std::uint16_t>(family);
        g_system.revision = static_cast<std::uint16_t>((model << 8) | (eax & 0xF));
    }
    if (__get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx)) g_system.extendedFeatures = edx;
    struct utsname names;
    if (uname(&names) == 0) {
        std::size_t length = strnlen(names.release, sizeof g_system.release - 1);
        memcpy(g_system.release, names.release, length);
        const char* p = names.release;
        std::uint32_t* parts[] = {&g_system.major, &g_system.minor, &g_system.build};
        // Reads dot-separated leading numbers: "1.2.3-x" gives 1, 2 and 3; parsing stops at the
        // first part not followed by a dot.
        for (std::uint32_t* part : parts) {
            while (*p >= '0' && *p <= '9')
                *part = *part * 10 + static_cast<std::uint32_t>(*p++ - '0');
            if (*p != '.') break;
            ++p;
        }
    }
}

bool writeMinidump(const char* path, const Fault& fault, bool fullMemory) {
    // Created readable only by the owner; an existing file is truncated.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // Every later step that reads memory or lists mappings uses this snapshot.
    MappingSnapshot::take();
    DumpFile file(fd);
    Writer w{file};
    // Reserved first so the header sits at 0 and the directory at 32, both filled in once the
    // streams are known.
    file.reserve(32);  // header
    std::uint64_t directory = file.reserve(kMaxStreams * 12);

    writeSystemInfo(w);
    writeMiscInfo(w, fault);
    std::uint64_t context = writeContext(w, fault);
    writeException(w, fault, context);
    writeModuleList(w);

    // The faulting thread's stack, from just below its stack pointer.
    std::uint64_t sp = fault.registers.rsp;
    // rsp 0x7ffd1000 gives start 0x7ffd0f80; the stack mapping's start raises it if lower, and the
    // copy runs to that mapping's end.
    std::uint64_t stackStart = sp > kBelowStackPointer ? sp - kBelowStackPointer : 0;
    std::uint64_t stackEnd = stackStart;
    // With no mapping for the stack pointer, start equals end and no stack is stored.
    if (const MemoryMapping* stack = MappingSnapshot::find(sp)) {
        if (stackStart < stack->start) stackStart = stack->start;
        stackEnd = stack->end;
        if (!fullMemory && stackEnd - stackStart > kStackBytesWithoutFullMemory)
            stackEnd = stackStart + kStackBytesWithoutFullMemory;
    }

    std::size_t regions = 0;
    std::uint64_t total = 0;
    if (fullMemory) {
        for (std::size_t i = 0; i < MappingSnapshot::count() && regions < kMaxRegions; ++i) {
            const MemoryMapping& m = MappingSnapshot::at(i);
            if (!isFullMemoryCandidate(m) || total + (m.end - m.start) > kMaxMemoryBytes) continue;
            g_regions[regions++] = Region{m.start, m.end - m.start};
            total += m.end - m.start;
        }
    }

    std::uint64_t stackAt = 0;
    if (fullMemory) {
        // All memory goes in one block; the stack is a part of it.
        std::uint64_t table = file.reserve(16 + regions * 16);
        std::uint64_t base = file.reserve(total);
        std::uint64_t header[2] = {regions, base};
        file.put(table, header, sizeof header);
        std::uint64_t at = base;
        for (std::size_t i = 0; i < regions; ++i) {
            std::uint64_t entry[2] = {g_regions[i].start, g_regions[i].size};
            file.put(table + 16 + i * 16, entry, sizeof entry);
            file.putMemory(at, g_regions[i].start, g_regions[i].size);
            // The stack's file offset is taken inside whichever region holds stackStart.
            if (stackStart >= g_regions[i].start &&
                stackStart < g_regions[i].start + g_regions[i].size)
                stackAt = at + (stackStart - g_regions[i].start);
            at += g_regions[i].size;
        }
        w.addStream(kMemory64ListStream, table, 16 + regions * 16);
        // A stack outside every stored region is listed as empty.
        if (!stackAt) stackEnd = stackStart;
    } else if (stackEnd > stackStart) {
        stackAt = file.reserve(stackEnd - stackStart);
        file.putMemory(stackAt, stackStart, stackEnd - stackStart);
    }
    // The stack also in the plain memory list, which every reader knows.
    {
        Bytes b(g_scratch, sizeof g_scratch);
        // Zero or one entry, with the stack's size and file offset stored in 32 bits.
        b.u32(stackEnd > stackStart ? 1 : 0);
        if (stackEnd > stackStart) {
            b.u64(stackStart);
            b.u32(static_cast<std::uint32_t>(stackEnd - stackStart));
            b.u32(static_cast<std::uint32_t>(stackAt));
        }
        w.addStream(kMemoryListStream, w.putBytes(b), b.size());
    }
    writeThreadList(w, fault, context, stackStart, stackEnd - stackStart, stackAt);

    writeSystemFile(w, kLinuxCpuInfo, "/proc/cpuinfo");
    writeSystemFile(w, kLinuxProcStatus, "/proc/self/status");
    writeSystemFile(w, kLinuxCmdLine, "/proc/self/cmdline");
    writeSystemFile(w, kLinuxAuxv, "/proc/self/auxv");
    {
        // The snapshot's own text, so the listing matches the mappings the dump was built from.
        std::uint64_t at = file.reserve(MappingSnapshot::textSize());
        file.put(at, MappingSnapshot::text(), MappingSnapshot::textSize());
        w.addStream(kLinuxMaps, at, MappingSnapshot::textSize());
    }

    // Only used entries are written; the rest of the reserved directory stays zero.
    file.put(directory, g_directory, w.streams * 12);
    std::uint32_t header[8] = {kSignature,
                               kVersion,
                               static_cast<std::uint32_t>(w.streams),
                               static_cast<std::uint32_t>(directory),
                               0,
                               0,
                               0,
                               0};
    file.put(0, header, sizeof header);
    // ftruncate sets the length to the last reserved byte, since padding and skipped pages may
    // leave the end unwritten.
    bool ok = file.ok() && ::ftruncate(fd, static_cast<off_t>(file.end())) == 0;
    // A failed close also reports failure, because buffered data may not have reached the file.
    return ::close(fd) == 0 && ok;
}

}  // namespace platform
