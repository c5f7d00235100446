#pragma once
// A request on the resource port: a 4-byte little-endian length N, then N
// bytes of text, "<command>,<name>[,<base URL>[,sha256=<hex>]]". The text
// is ASCII; the server splits it on ",".

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace protocol {

// Longest request text the server accepts. A client announcing more is cut
// off, with every request it has outstanding.
constexpr std::uint32_t kMaxRequestLength = 64 * 1024;

// The fourth field of a verified request starts with this, followed by
// the 64 hex digits of the SHA-256 the reply's bytes must have. A server
// that does not know the field ignores four-field requests, so a client
// that sends one to it gets no reply rather than unchecked bytes.
extern const char kSha256FieldPrefix[];  // "sha256="

// "<command>,<name>", then ",<base URL>" when one is given, then
// ",sha256=<hex>" when a digest is given (only after a base URL: the
// server reads a hash only as the fourth field).
std::string requestText(std::string_view command, std::string_view name,
                        std::string_view baseUrl = {}, std::string_view sha256Hex = {});

// `text` with the hash field appended.
std::string withSha256(std::string_view text, std::string_view sha256Hex);

// The frame of a request text: its length, then the text.
std::string encodeRequest(std::string_view text);

enum class FrameStatus {
    NeedMore,  // the length or the text is not complete yet
    Complete,  // text and frameSize are set
    TooLong,   // the announced length exceeds kMaxRequestLength
};

struct Frame {
    FrameStatus status = FrameStatus::NeedMore;
    std::uint32_t length = 0;   // N, once the 4 length bytes are there
    std::size_t frameSize = 0;  // N + 4 when complete
    std::string_view text;      // the N bytes of the request text
};

// The frame at the front of `buffer`, which holds the bytes received so
// far; the caller drops frameSize bytes once it took a complete one.
Frame nextFrame(std::string_view buffer);

}  // namespace protocol
