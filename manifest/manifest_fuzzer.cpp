// Fuzzes the manifest reader with arbitrary texts and checks that every
// manifest it accepts keeps the format's rules and survives being written
// and read again unchanged.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "manifest/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    const std::string text(reinterpret_cast<const char*>(pData), nSize);
    const manifest::Parsed parsed = manifest::parse(text);
    if (!parsed.manifest) {
        if (parsed.error.empty() || parsed.line == 0) std::abort();
        return 0;
    }
    const manifest::Manifest& read = *parsed.manifest;
    if (!manifest::isBaseUrl(read.baseUrl)) std::abort();
    std::set<std::string> names;
    for (const manifest::Entry& entry : read.entries) {
        if (!manifest::isResourceName(entry.name)) std::abort();
        if (entry.name.find_first_of(",\n\r\0", 0, 4) != std::string::npos) std::abort();
        if (!manifest::isSha256Hex(entry.sha256)) std::abort();
        if (manifest::lowerHex(entry.sha256) != entry.sha256) std::abort();
        if (!names.insert(entry.name).second) std::abort();
    }
    const manifest::Parsed again = manifest::parse(manifest::format(read));
    if (!again.manifest || again.manifest->baseUrl != read.baseUrl ||
        again.manifest->entries != read.entries)
        std::abort();
    return 0;
}
