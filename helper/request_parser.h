#pragma once
// The pure half of the loopback protocol: recognising the socket policy
// request and reading the fields of a request text (the frames around it
// are protocol/request_frame.h). No sockets here; NetManager::processBuffer
// drives it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace helper {

// The policy reply: the document and its terminating zero byte, 162 bytes,
// sent with one send.
extern const char kPolicyReply[];
constexpr std::size_t kPolicyReplySize = 162;

// Whether a chunk of a policy port, read as a zero-terminated text, is the
// policy request "<policy-file-request/>".
bool isPolicyRequest(const char* pszBuf, std::size_t nLength);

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
    // WithUrl with a fourth field "sha256=<64 hex>"
    // (protocol::kSha256FieldPrefix): the digest in lower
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
