/*
 * Parses and builds the bridge's vornres URLs and compares page origins. ParseBridgeUrl splits the
 * path at "/", percent-decodes the first piece into the base URL and each other piece into the
 * name, and refuses anything the cache protocol cannot carry; MakeBridgeUrl encodes the other way.
 * SplitUrl reduces http and https URLs to a scheme and a lower-case host and port for UrlOrigin
 * and BridgeOriginAllowed.
 */
#include "loader/browser/bridge_request.h"

#include <cctype>

const char* const kBridgeScheme = "vornres";
const char* const kBridgeHost = "cache";

namespace {

// Counts bytes of the decoded name, slashes included, checked after the pieces are joined.
constexpr std::size_t kMaxNameLength = 4096;

std::string Lower(std::string text) {
    // The cast keeps bytes above 0x7f from reaching tolower as negative values.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> PercentDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // For "a%2", i is 1 and i+2 is 3, not below the size 3, so the truncated escape fails the
        // whole text.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = HexValue(text[i + 1]);
        const int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// Characters the cache protocol cannot carry in a field.
bool Carriable(const std::string& text) {
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Bytes above 0x7f pass, so UTF-8 text is carried.
        if (u < 0x20 || u == 0x7f || c == ',') return false;
    }
    return true;
}

// Keeps empty pieces: "a//b" gives "a", "", "b" and "a/" gives "a", "", since the loop runs while
// start is at most the size.
std::vector<std::string> Pieces(const std::string& text, char delimiter) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(delimiter, start);
        if (end == std::string::npos) end = text.size();
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

struct Authority {
    std::string scheme;
    std::string hostPort;  // lower case, default port removed
    std::string rest;      // path, query and fragment
};

// Anything but http and https, including "null" with no "://", gives nothing.
std::optional<Authority> SplitUrl(const std::string& url) {
    const std::size_t colon = url.find("://");
    if (colon == std::string::npos) return std::nullopt;
    Authority parts;
    parts.scheme = Lower(url.substr(0, colon));
    if (parts.scheme != "http" && parts.scheme != "https") return std::nullopt;
    const std::size_t start = colon + 3;
    std::size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos) end = url.size();
    std::string authority = url.substr(start, end - start);
    parts.rest = url.substr(end);
    // Userinfo up to the last "@" is dropped from the origin.
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos) authority = authority.substr(at + 1);
    authority = Lower(authority);
    // A port after the host (not inside an IPv6 literal's brackets).
    const std::size_t portColon = authority.rfind(':');
    const std::size_t bracket = authority.rfind(']');
    std::string host = authority, port;
    // A colon before the last "]" is inside an IPv6 literal: "[::1]" stays whole, while
    // "[::1]:8080" splits off 8080. A bare trailing colon leaves an empty port, which is dropped.
    if (portColon != std::string::npos && (bracket == std::string::npos || portColon > bracket)) {
        host = authority.substr(0, portColon);
        port = authority.substr(portColon + 1);
        for (char c : port) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        }
        if (port.size() > 5) return std::nullopt;
    }
    if (host.empty()) return std::nullopt;
    if ((parts.scheme == "http" && port == "80") || (parts.scheme == "https" && port == "443")) {
        port.clear();
    }
    parts.hostPort = port.empty() ? host : host + ":" + port;
    return parts;
}

}  // namespace

std::optional<BridgeRequest> ParseBridgeUrl(const std::string& url) {
    const std::string prefix = std::string(kBridgeScheme) + "://" + kBridgeHost + "/";
    if (url.size() <= prefix.size() || Lower(url.substr(0, prefix.size())) != prefix) {
        return std::nullopt;
    }
    std::string path = url.substr(prefix.size());
    // Cut on the raw text, so an encoded "%3F" in a piece survives.
    path = path.substr(0, path.find_first_of("?#"));

    const std::vector<std::string> pieces = Pieces(path, '/');
    if (pieces.size() < 2) return std::nullopt;
    const std::optional<std::string> base = PercentDecode(pieces[0]);
    if (!base || !Carriable(*base)) return std::nullopt;
    const std::optional<Authority> baseParts = SplitUrl(*base);
    // A query or fragment in the base is refused, since the tag is taken from its path pieces.
    if (!baseParts || baseParts->rest.find_first_of("?#") != std::string::npos) return std::nullopt;

    BridgeRequest request;
    request.baseUrl = *base;
    for (const std::string& piece : Pieces(baseParts->rest, '/')) {
        if (!piece.empty()) request.versionTag = piece;
    }
    if (request.versionTag.empty()) return std::nullopt;

    for (std::size_t i = 1; i < pieces.size(); ++i) {
        // Pieces decode one by one, so "%2F" puts a "/" inside a piece and is refused, as is an
        // empty piece from "a//b" or a trailing "/".
        const std::optional<std::string> piece = PercentDecode(pieces[i]);
        if (!piece || piece->empty() || *piece == "." || *piece == ".." ||
            piece->find('/') != std::string::npos || !Carriable(*piece)) {
            return std::nullopt;
        }
        if (i > 1) request.name += "/";
        request.name += *piece;
    }
    if (request.name.size() > kMaxNameLength) return std::nullopt;
    return request;
}

std::string MakeBridgeUrl(const std::string& baseUrl, const std::string& name) {
    static const char* const hex = "0123456789ABCDEF";
    // The base keeps no slash and stays the first piece; the name keeps its slashes so its folders
    // become pieces.
    auto encode = [](const std::string& text, bool keepSlash) {
        std::string out;
        for (char c : text) {
            const unsigned char u = static_cast<unsigned char>(c);
            if (std::isalnum(u) || c == '-' || c == '_' || c == '.' || c == '~' ||
                (keepSlash && c == '/')) {
                out += c;
            } else {
                // Anything but letters, digits and "-_.~" becomes %XX in upper-case hex.
                out += '%';
                out += hex[u >> 4];
                out += hex[u & 15];
            }
        }
        return out;
    };
    return std::string(kBridgeScheme) + "://" + kBridgeHost + "/" + encode(baseUrl, false) + "/" +
           encode(name, true);
}

std::string UrlOrigin(const std::string& url) {
    const std::optional<Authority> parts = SplitUrl(url);
    if (!parts) return {};
    return parts->scheme + "://" + parts->hostPort;
}

bool BridgeOriginAllowed(const std::string& initiator,
                         const std::vector<std::string>& allowedUrls) {
    const std::string origin = UrlOrigin(initiator);
    // Without this, "about:blank" would match any configured entry that also has no origin.
    if (origin.empty()) return false;
    for (const std::string& url : allowedUrls) {
        if (UrlOrigin(url) == origin) return true;
    }
    return false;
}

std::string BridgeContentType(const std::string& name) {
    static const struct {
        const char* extension;
        const char* type;
    } types[] = {
        {"png", "image/png"},         {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},       {"gif", "image/gif"},
        {"webp", "image/webp"},       {"svg", "image/svg+xml"},
        {"ico", "image/x-icon"},      {"css", "text/css"},
        {"js", "text/javascript"},    {"mjs", "text/javascript"},
        {"json", "application/json"}, {"html", "text/html"},
        {"htm", "text/html"},         {"txt", "text/plain"},
        {"xml", "text/xml"},          {"wav", "audio/wav"},
        {"mp3", "audio/mpeg"},        {"ogg", "audio/ogg"},
        {"oga", "audio/ogg"},         {"m4a", "audio/mp4"},
        {"mp4", "video/mp4"},         {"webm", "video/webm"},
        {"woff", "font/woff"},        {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},          {"otf", "font/otf"},
        {"wasm", "application/wasm"}, {"swf", "application/x-shockwave-flash"},
    };
    const std::size_t slash = name.rfind('/');
    const std::size_t dot = name.rfind('.');
    // Only a dot after the last slash counts: "ui.v2/readme" gets application/octet-stream, while
    // "HERO.PNG" matches "png".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        const std::string extension = Lower(name.substr(dot + 1));
        for (const auto& entry : types) {
            if (extension == entry.extension) return entry.type;
        }
    }
    return "application/octet-stream";
}

std::string ManifestHash(const manifest::Manifest* listed, const BridgeRequest& request) {
    // Base URLs compare as exact strings, so one differing only in case or in a default port finds
    // no hash.
    if (listed == nullptr || listed->baseUrl != request.baseUrl) return {};
    const manifest::Entry* entry = listed->find(request.name);
    return entry != nullptr ? entry->sha256 : std::string();
}
