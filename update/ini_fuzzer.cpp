// Fuzzes the INI reader with arbitrary file contents and checks what every
// accepted key line must look like.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "update/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    const std::string content(reinterpret_cast<const char*>(pData), nSize);
    const CIni::Sections sections = CIni::Parse(content);
    for (const auto& section : sections) {
        // The explicit count 3 puts the NUL byte into the set; read as a C string, the set would
        // end before it.
        if (section.first.find_first_of("]\n\0", 0, 3) != std::string::npos) std::abort();
        if (section.first.empty() && !section.second.empty()) std::abort();
        for (const auto& key : section.second) {
            const std::string& name = key.first;
            const std::string& value = key.second;
            // strchr also matches the terminating NUL, so a name that starts with a NUL byte
            // aborts too.
            if (name.empty() || std::strchr(" \t\r\n/;=\\", name[0]) != nullptr) std::abort();
            if (name.find_first_of("=\n\0", 0, 3) != std::string::npos) std::abort();
            if (name.back() == ' ' || name.back() == '\t') std::abort();
            if (value.find_first_of(" \t;\r\n\0", 0, 6) != std::string::npos) std::abort();
            // Lines arrive in pieces of at most 1023 bytes, as the long-line parse case shows, and
            // the "=" takes one of them.
            if (name.size() + value.size() >= 1024) std::abort();
        }
    }
    return 0;
}
