#pragma once
// A snapshot of the process's own memory mappings, taken without allocating
// so that fault handling can use it. The storage is process-wide: one
// snapshot at a time.
#include <cstddef>
#include <cstdint>

namespace platform {

struct MemoryMapping {
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // one past the last byte
    std::uint64_t fileOffset = 0;
    std::uint64_t inode = 0;
    bool readable = false;
    bool writable = false;
    bool executable = false;
    bool isPrivate = false;
    const char* path = nullptr;  // "" for anonymous memory; points into the snapshot
};

class MappingSnapshot {
public:
    // Reads the current mappings; false when they cannot be read.
    static bool take();
    static std::size_t count();
    static const MemoryMapping& at(std::size_t index);
    // The mapping that contains `address`, or null.
    static const MemoryMapping* find(std::uint64_t address);
    // Whether [address, address + size) lies in readable mappings.
    static bool isReadable(std::uint64_t address, std::uint64_t size);
    // The raw text of the snapshot (the system's own listing).
    static const char* text();
    static std::size_t textSize();
};

}  // namespace platform
