/*
 * Reads the process's own /proc/self/maps into a fixed static buffer and parses each complete line
 * into a MemoryMapping kept in a static array, with each mapping's path copied, zero-ended, into a
 * separate static pool. MappingSnapshot::take must run first, and it resets all three stores, so
 * pointers handed out earlier by at, find or a mapping's path then show the new snapshot's
 * contents. Lookups scan the parsed mappings in listing order, and isReadable chains find across
 * adjacent mappings to cover a whole range. No heap memory is used, so the store sizes bound what
 * one snapshot can hold.
 */
#include "platform/proc_maps.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// Bounds both the listing text and the path pool; one byte of the text buffer is kept for its
// ending zero.
constexpr std::size_t kTextCapacity = 2 * 1024 * 1024;
// Lines beyond this many are left unparsed.
constexpr std::size_t kMaxMappings = 16384;

char g_text[kTextCapacity];
std::size_t g_textSize = 0;
char g_paths[kTextCapacity];  // the paths, each ended by a zero
std::size_t g_pathsSize = 0;
MemoryMapping g_mappings[kMaxMappings];
std::size_t g_count = 0;

// Reads hex digits in either case from p and leaves p at the first other character or at end; no
// digits gives 0 with p unmoved, and values over 64 bits wrap.
std::uint64_t parseHex(const char*& p, const char* end) {
    std::uint64_t value = 0;
    while (p < end) {
        char c = *p;
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            break;
        value = value * 16 + digit;
        ++p;
    }
    return value;
}

std::uint64_t parseDecimal(const char*& p, const char* end) {
    std::uint64_t value = 0;
    while (p < end && *p >= '0' && *p <= '9')
        value = value * 10 + static_cast<std::uint64_t>(*p++ - '0');
    return value;
}

void skipSpaces(char*& p, const char* end) {
    while (p < end && *p == ' ') ++p;
}

// One line "start-end perms offset dev inode   path"; the path is copied
// into the path pool.
bool parseLine(char* line, char* end, MemoryMapping& m) {
    const char* p = line;
    m.start = parseHex(p, end);
    if (p >= end || *p != '-') return false;
    ++p;
    m.end = parseHex(p, end);
    // Needs the space plus four permission letters before end, as in " r-xp", so p[0] to p[3]
    // below stay inside the line.
    if (p + 5 > end || *p != ' ') return false;
    ++p;
    m.readable = p[0] == 'r';
    m.writable = p[1] == 'w';
    m.executable = p[2] == 'x';
    m.isPrivate = p[3] == 'p';
    p += 4;
    // skipSpaces takes a mutable pointer, so the cursor moves through q and is copied back.
    char* q = const_cast<char*>(p);
    skipSpaces(q, end);
    p = q;
    m.fileOffset = parseHex(p, end);
    q = const_cast<char*>(p);
    skipSpaces(q, end);
    // The device field is stepped over without being parsed.
    while (q < end && *q != ' ')  // device
        ++q;
    skipSpaces(q, end);
    p = q;
    m.inode = parseDecimal(p, end);
    q = const_cast<char*>(p);
    skipSpaces(q, end);
    // Whatever follows the inode is the path, empty for a mapping without one; it is copied as it
    // stands, suffixes included.
    std::size_t length = static_cast<std::size_t>(end - q);
    // The line fails when the pool lacks room for the path and its zero.
    if (g_pathsSize + length + 1 > kTextCapacity) return false;
    char* path = g_paths + g_pathsSize;
    for (std::size_t i = 0; i < length; ++i) path[i] = q[i];
    path[length] = '\0';
    g_pathsSize += length + 1;
    m.path = path;
    // An empty or reversed range is dropped, though its path has already taken pool space.
    return m.end > m.start;
}

}  // namespace

bool MappingSnapshot::take() {
    // Reset before opening, so a failed open leaves an empty snapshot rather than the previous
    // one.
    g_count = 0;
    g_textSize = 0;
    g_pathsSize = 0;
    int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Leave room for the zero that ends the text.
    while (g_textSize + 1 < kTextCapacity) {
        ssize_t n = ::read(fd, g_text + g_textSize, kTextCapacity - 1 - g_textSize);
        // Interrupted reads retry; end of file or another error keeps what was read so far.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        g_textSize += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // A listing cut by the buffer loses its last, partial line.
    std::size_t usable = g_textSize;
    while (usable > 0 && g_text[usable - 1] != '\n') --usable;
    g_textSize = usable;
    // The zero lets text() be used as a C string.
    g_text[g_textSize] = '\0';

    char* p = g_text;
    char* end = g_text + g_textSize;
    // Each line goes to parseLine without its newline; rejected lines are skipped rather than
    // ending the parse.
    while (p < end && g_count < kMaxMappings) {
        char* lineEnd = p;
        while (lineEnd < end && *lineEnd != '\n') ++lineEnd;
        MemoryMapping m;
        if (parseLine(p, lineEnd, m)) g_mappings[g_count++] = m;
        p = lineEnd + 1;
    }
    return true;
}

std::size_t MappingSnapshot::count() {
    return g_count;
}

const MemoryMapping& MappingSnapshot::at(std::size_t index) {
    return g_mappings[index];
}

// Linear scan for the first mapping holding address; end is exclusive.
const MemoryMapping* MappingSnapshot::find(std::uint64_t address) {
    for (std::size_t i = 0; i < g_count; ++i) {
        if (address >= g_mappings[i].start && address < g_mappings[i].end) return &g_mappings[i];
    }
    return nullptr;
}

bool MappingSnapshot::isReadable(std::uint64_t address, std::uint64_t size) {
    std::uint64_t cursor = address;
    std::uint64_t last = address + size;
    // A range that wraps past 2^64 fails; a zero size passes without any lookup.
    if (last < address) return false;
    while (cursor < last) {
        const MemoryMapping* m = find(cursor);
        if (!m || !m->readable) return false;
        // Continues at the end of the mapping just checked, so a range across adjacent readable
        // mappings passes and any gap fails.
        cursor = m->end;
    }
    return true;
}

const char* MappingSnapshot::text() {
    return g_text;
}

std::size_t MappingSnapshot::textSize() {
    return g_textSize;
}

}  // namespace platform
