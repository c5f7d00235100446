/*
 * Recognises the socket policy request and splits a request text into comma fields, choosing a
 * Kind by the field count. A fourth field counts only when it is a valid hash field. When there is
 * a base URL, it is split on "/" so the version tag can be taken from it. Neither function keeps
 * state between calls.
 */
#include "helper/request_parser.h"

#include <cstring>
#include <string_view>

#include "helper/split_string.h"
#include "manifest/manifest.h"
#include "protocol/request_frame.h"

namespace helper {

const char kPolicyReply[] =
    "<?xml version=\"1.0\"?><cross-domain-policy>"
    "<site-control permitted-cross-domain-policies=\"all\"/>"
    "<allow-access-from domain=\"*\" to-ports=\"*\"/></cross-domain-policy>";
// The reply goes out as kPolicyReplySize bytes, so the array must hold exactly that many, its
// terminating zero included.
static_assert(sizeof(kPolicyReply) == kPolicyReplySize, "161 characters and a zero byte");

bool isPolicyRequest(const char* pszBuf, std::size_t nLength) {
    static constexpr std::string_view kRequest = "<policy-file-request/>";
    if (!pszBuf) return false;
    // strnlen never reads past nLength, so a chunk without a zero byte is compared over its full
    // length.
    return std::string_view(pszBuf, strnlen(pszBuf, nLength)) == kRequest;
}

namespace {

// The digest of a hash field, lower case; empty when the field is not one.
std::string hashOfField(const std::string& strField) {
    const std::string_view field(strField);
    const std::string_view prefix(protocol::kSha256FieldPrefix);
    // A field shorter than the prefix gives a shorter substr, which differs from the prefix and is
    // rejected too.
    if (field.substr(0, prefix.size()) != prefix) return std::string();
    const std::string_view digest = field.substr(prefix.size());
    return manifest::isSha256Hex(digest) ? manifest::lowerHex(digest) : std::string();
}

}  // namespace

ResourceRequest parseRequestText(const std::string& strText) {
    ResourceRequest request;
    splitString(request.vecResRequest, strText, ",");
    switch (request.vecResRequest.size()) {
        case 0: request.kind = ResourceRequest::Kind::NoFields; break;
        case 2: request.kind = ResourceRequest::Kind::WithoutUrl; break;
        case 4:
            // Only the hash extension has four fields; any other fourth
            // field is ignored as before it existed.
            request.strSha256 = hashOfField(request.vecResRequest[3]);
            if (request.strSha256.empty()) {
                request.kind = ResourceRequest::Kind::Ignored;
                break;
            }
            [[fallthrough]];
        case 3:
            splitString(request.vecResURL, request.vecResRequest[2], "/");
            request.kind = request.vecResURL.empty() ? ResourceRequest::Kind::NoUrlPieces
                                                     : ResourceRequest::Kind::WithUrl;
            break;
        default: request.kind = ResourceRequest::Kind::Ignored; break;
    }
    return request;
}

}  // namespace helper
