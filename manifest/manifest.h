#pragma once
// Manifest: what one resource version of a game holds, published by its
// operator: one base URL and, for every resource under it, the name, the
// size in bytes and the SHA-256 of its bytes. The launcher can fetch the
// listed resources before the game asks, and the cache server refuses
// bytes that differ from the listed hash.
//
// The text form, UTF-8 or plain bytes, lines ending in "\n":
//
//   kestavar-manifest 1
//   base http://game.example/res/v7/
//   <64 lower-case hex digits> <size> <name>
//   ...
//
// The first line names the format, the second the base URL; every further
// line is one resource: hash, one space, size in decimal, one space, and
// the name to the end of the line (a name may hold spaces). No other
// lines, no blank lines; the last line may lack its "\n". Pure: no
// sockets, no files.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace manifest {

// The first line of every manifest.
extern const char kFormatLine[];  // "kestavar-manifest 1"

struct Entry {
    std::string name;
    std::uint64_t size = 0;
    std::string sha256;  // 64 lower-case hex digits

    bool operator==(const Entry& other) const {
        return name == other.name && size == other.size && sha256 == other.sha256;
    }
};

struct Manifest {
    std::string baseUrl;
    std::vector<Entry> entries;  // in the order listed, each name once

    // The entry named `name` exactly; null when it is not listed.
    const Entry* find(std::string_view name) const;
};

// The outcome of reading a manifest's text: the manifest, or the first
// fault with its line number (1-based) for the log.
struct Parsed {
    std::optional<Manifest> manifest;
    std::size_t line = 0;
    std::string error;
};

// Reads a manifest's text. Every rule of the format is checked: the
// format line, a base URL (isBaseUrl), hashes of exactly 64 hex digits
// (either case; kept in lower case), sizes of decimal digits without a
// sign or leading zero that fit 64 bits, names that pass isResourceName,
// no name twice, at most kMaxEntries entries.
Parsed parse(std::string_view text);

// The text of a manifest; parse() reads it back as it was (hashes in lower
// case). The caller gives names and a base URL that are valid.
std::string format(const Manifest& manifest);

// More entries than this make the manifest invalid: a loader never keeps
// an unbounded list from a server.
constexpr std::size_t kMaxEntries = 1000000;

// A resource name the cache server keeps and the loopback request can
// carry: a relative path of plain "/"-separated pieces (not empty, no
// empty, "." or ".." piece), no backslash, and no "," or control byte
// (0x00..0x1F, 0x7F), which the request text cannot carry.
bool isResourceName(std::string_view name);

// A base URL a manifest may name: "http://" or "https://", a host, and a
// path ending in "/" (the last folder is the version the cache keeps), no
// "," or byte at or below the space or 0x7F.
bool isBaseUrl(std::string_view url);

// Whether `text` is a SHA-256 digest: exactly 64 hex digits, either case.
bool isSha256Hex(std::string_view text);

// The digest in lower case (for a text that isSha256Hex).
std::string lowerHex(std::string_view text);

}  // namespace manifest
