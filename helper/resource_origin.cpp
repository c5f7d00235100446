#include "helper/resource_origin.h"

#include <cstdint>

namespace helper {
namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
    return isDigit(c) || (lower(c) >= 'a' && lower(c) <= 'f');
}

// Letters, digits, "-", "." and "_" (which the transfer library accepts in
// host names).
bool isHostNameChar(char c) {
    return isDigit(c) || (lower(c) >= 'a' && lower(c) <= 'z') || c == '-' || c == '.' || c == '_';
}

std::string lowered(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = lower(c);
    return result;
}

// The port's number; 0 when the text is not a port.
std::uint32_t portNumber(std::string_view text) {
    if (text.empty()) return 0;
    std::uint32_t nPort = 0;
    for (char c : text) {
        if (!isDigit(c)) return 0;
        nPort = nPort * 10 + static_cast<std::uint32_t>(c - '0');
        if (nPort > 65535) return 0;
    }
    return nPort;
}

}  // namespace

std::string originOf(std::string_view baseUrl) {
    const std::size_t nSchemeEnd = baseUrl.find("://");
    if (nSchemeEnd == std::string_view::npos) return {};
    const std::string scheme = lowered(baseUrl.substr(0, nSchemeEnd));
    std::uint32_t nPort;
    if (scheme == "http") {
        nPort = 80;
    } else if (scheme == "https") {
        nPort = 443;
    } else {
        return {};
    }

    std::string_view authority = baseUrl.substr(nSchemeEnd + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    std::string_view host;
    std::string_view rest;  // after the host: empty, or ":" and the port
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t nClose = authority.find(']');
        if (nClose == std::string_view::npos || nClose == 1) return {};
        host = authority.substr(0, nClose + 1);
        for (char c : host.substr(1, host.size() - 2)) {
            if (!isHexDigit(c) && c != ':' && c != '.') return {};
        }
        rest = authority.substr(nClose + 1);
    } else {
        const std::size_t nColon = authority.find(':');
        host = authority.substr(0, nColon);
        if (host.empty()) return {};
        for (char c : host) {
            if (!isHostNameChar(c)) return {};
        }
        if (nColon != std::string_view::npos) rest = authority.substr(nColon);
    }
    if (!rest.empty()) {
        if (rest.front() != ':') return {};
        // "host:" is the default port, as browsers and the transfer library read it.
        if (rest.size() > 1) {
            nPort = portNumber(rest.substr(1));
            if (nPort == 0) return {};
        }
    }
    return scheme + "://" + lowered(host) + ":" + std::to_string(nPort);
}

}  // namespace helper
