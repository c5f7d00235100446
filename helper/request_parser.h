#pragma once
// The pure half of the loopback protocol: recognising the socket policy
// request, cutting request frames off a byte buffer and reading the fields
// of a request text. No sockets here; NetManager::processBuffer drives it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace helper {

// The policy reply: the document and its terminating zero byte, 162 bytes,
// sent with one send.
extern const char kPolicyReply[];
constexpr std::size_t kPolicyReplySize = 162;

// Whether a chunk of a policy port, read as a zero-terminated text, is the
// policy request "<policy-file-request/>".
bool isPolicyRequest(const char* pszBuf, std::size_t nLength);

// Longest request text accepted on the resource port. A client announcing
// more is not waited for.
constexpr std::uint32_t kMaxRequestLength = 64 * 1024;

enum class FrameStatus {
    NeedMore,  // the length or the text is not complete yet
    Complete,  // text and nFrameSize are set
    TooLong,   // the announced length exceeds kMaxRequestLength
};

struct Frame {
    FrameStatus status = FrameStatus::NeedMore;
    std::uint32_t nLength = 0;   // N, once the 4 length bytes are there
    std::size_t nFrameSize = 0;  // N + 4 when complete
    std::string_view text;       // the N bytes of the request text
};

// The frame at the front of `buffer`: a 4-byte little-endian length N, then
// N bytes of text.
Frame nextFrame(std::string_view buffer);

// The fourth field of a verified request starts with this, followed by
// the 64 hex digits of the SHA-256 the reply's bytes must have. A server
// that does not know the field ignores four-field requests, so a client
// that sends one to it gets no reply rather than unchecked bytes.
extern const char kSha256FieldPrefix[];  // "sha256="

// What a request text asks for.
struct ResourceRequest {
    enum class Kind {
        NoFields,     // the text splits into no field
        NoUrlPieces,  // three fields (or four with a hash), but the base URL
                      // splits into no piece
        Ignored,      // one field, four whose last is no hash field, or five
                      // or more
        WithoutUrl,   // command, name
        WithUrl,      // command, name, base URL, and maybe a hash field
    };
    Kind kind = Kind::Ignored;
    std::vector<std::string> vecResRequest;  // the fields split on ","
    std::vector<std::string> vecResURL;      // the base URL split on "/"
    // WithUrl with a fourth field "sha256=<64 hex>": the digest in lower
    // case; empty otherwise.
    std::string strSha256;

    const std::string& command() const { return vecResRequest[0]; }
    const std::string& name() const { return vecResRequest[1]; }
    // Only for WithUrl:
    const std::string& baseUrl() const { return vecResRequest[2]; }
    // The last non-empty "/" segment of the base URL.
    const std::string& versionTag() const { return vecResURL.back(); }
};

ResourceRequest parseRequestText(const std::string& strText);

}  // namespace helper
