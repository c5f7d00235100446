#include "helper/resource_name.h"

namespace helper {

bool isSafeResourceName(const std::string& name) {
    if (name.empty()) return false;
    if (name.find('\0') != std::string::npos) return false;
    if (name.find('\\') != std::string::npos) return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = name.find('/', start);
        std::size_t end = slash == std::string::npos ? name.size() : slash;
        const std::string segment = name.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

std::string cacheNameFor(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.back() == '/') return std::string();
    std::string cacheName;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = name.find('/', start);
        const std::size_t end = slash == std::string::npos ? name.size() : slash;
        const std::string segment = name.substr(start, end - start);
        if (!segment.empty() && segment != ".") {
            if (!cacheName.empty()) cacheName += '/';
            cacheName += segment;
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return isSafeResourceName(cacheName) ? cacheName : std::string();
}

std::string urlEncodedName(const std::string& name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        } else {
            encoded += c;
        }
    }
    return encoded;
}

}  // namespace helper
