/*
 * Checks the policy reply bytes and the policy request match on chunks with and without zero
 * bytes. It also checks how parseRequestText sorts request texts by field count, hash field and
 * base URL pieces, and what it extracts.
 */
#include "helper/request_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using helper::ResourceRequest;

// The size constant counts the terminating zero, one more than the text length, so one send
// delivers the document and its end byte.
TEST(PolicyReply, IsTheDocumentAndOneZeroByte) {
    EXPECT_EQ(helper::kPolicyReplySize, 162u);
    EXPECT_EQ(std::strlen(helper::kPolicyReply), 161u);
    EXPECT_EQ(helper::kPolicyReply[161], '\0');
    EXPECT_EQ(std::string(helper::kPolicyReply),
              "<?xml version=\"1.0\"?><cross-domain-policy><site-control "
              "permitted-cross-domain-policies=\"all\"/><allow-access-from domain=\"*\" "
              "to-ports=\"*\"/></cross-domain-policy>");
}

TEST(IsPolicyRequest, ComparesTheChunkAsAZeroTerminatedText) {
    const std::string kRequest = "<policy-file-request/>";
    // A chunk is read up to its first zero byte or its length, whichever comes first. The request
    // followed by "more" is too long, while the request, a zero and "more" stops at the zero.
    const struct {
        std::string chunk;
        bool expected;
    } cases[] = {
        {kRequest + '\0', true},
        {kRequest, true},                     // the byte after the chunk ends the text
        {kRequest + '\0' + "more", true},     // read up to its zero byte
        {kRequest + "more", false},           // trailing bytes without a zero
        {kRequest.substr(0, 10), false},      // cut in two
        {kRequest.substr(10) + '\0', false},  // the second half
        {"<POLICY-FILE-REQUEST/>" + std::string(1, '\0'), false},
        {std::string(1, '\0'), false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(helper::isPolicyRequest(c.chunk.c_str(), c.chunk.size()), c.expected)
            << "[" << c.chunk << "] size " << c.chunk.size();
    // A null buffer is rejected before any byte is read.
    EXPECT_FALSE(helper::isPolicyRequest(nullptr, 0));
}

TEST(ParseRequestText, CountsFieldsAndTakesTheVersionTag) {
    using Kind = ResourceRequest::Kind;
    // The fields after kind default to empty, so NoFields, NoUrlPieces and Ignored cases give only
    // a text and a kind.
    const struct {
        std::string text;
        Kind kind;
        std::string command = {}, name = {}, url = {}, tag = {}, sha256 = {};
    } cases[] = {
        {"", Kind::NoFields},
        {",,,", Kind::NoFields},
        {"getfile", Kind::Ignored},
        {",getfile,", Kind::Ignored},
        {"getfile,ui/a.swf,x,y", Kind::Ignored},
        {"getfile,ui/a.swf", Kind::WithoutUrl, "getfile", "ui/a.swf"},
        {"getfile,,ui/a.swf", Kind::WithoutUrl, "getfile", "ui/a.swf"},
        {",getfile,ui/a.swf,", Kind::WithoutUrl, "getfile", "ui/a.swf"},
        {"anything,x", Kind::WithoutUrl, "anything", "x"},
        {"getfile,ui/a.swf,http://h/r/ver7/", Kind::WithUrl, "getfile", "ui/a.swf",
         "http://h/r/ver7/", "ver7"},
        {"getfile,ui/a.swf,http://h/r/ver7", Kind::WithUrl, "getfile", "ui/a.swf",
         "http://h/r/ver7", "ver7"},
        {"regetfile,a,http://h//v2//", Kind::WithUrl, "regetfile", "a", "http://h//v2//", "v2"},
        {"getfile,a,ver", Kind::WithUrl, "getfile", "a", "ver", "ver"},
        {"getfile,a,/", Kind::NoUrlPieces},
        {"getfile,a,///", Kind::NoUrlPieces},
        // The hash field: exactly "sha256=" and 64 hex digits, kept in lower
        // case; any other fourth field leaves the request ignored.
        {"getfile,a,http://h/v2/"
         ",sha256=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
         Kind::WithUrl, "getfile", "a", "http://h/v2/", "v2",
         "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"},
        {"regetfile,a,http://h/v2/"
         ",,sha256=0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF,",
         Kind::WithUrl, "regetfile", "a", "http://h/v2/", "v2",
         "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"},
        {"getfile,a,///,sha256=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
         Kind::NoUrlPieces},
        {"getfile,a,http://h/v2/"
         ",sha256=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0",
         Kind::Ignored},
        {"getfile,a,http://h/v2/"
         ",sha256=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde",
         Kind::Ignored},
        {"getfile,a,http://h/v2/"
         ",sha256=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdeg",
         Kind::Ignored},
        {"getfile,a,http://h/v2/"
         ",SHA256=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
         Kind::Ignored},
        {"getfile,a,http://h/v2/"
         ",sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
         Kind::Ignored},
        {"getfile,a,http://h/v2/,0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
         Kind::Ignored},
        {"getfile,a,http://h/v2/"
         ",sha256=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef,x",
         Kind::Ignored},
        {"getfile,a,sha256=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
         Kind::WithUrl, "getfile", "a",
         "sha256=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
         "sha256=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"},
    };
    for (const auto& c : cases) {
        const ResourceRequest request = helper::parseRequestText(c.text);
        EXPECT_EQ(request.kind, c.kind) << c.text;
        // After a kind mismatch the accessors are skipped, since they index vectors that may hold
        // too few elements.
        if (request.kind != c.kind) continue;
        if (c.kind == Kind::WithoutUrl || c.kind == Kind::WithUrl) {
            EXPECT_EQ(request.command(), c.command) << c.text;
            EXPECT_EQ(request.name(), c.name) << c.text;
        }
        // Only WithUrl guarantees a third field and a non-empty vecResURL for baseUrl() and
        // versionTag(). The digest is compared here as well; it is empty when no hash field was
        // sent.
        if (c.kind == Kind::WithUrl) {
            EXPECT_EQ(request.baseUrl(), c.url) << c.text;
            // For "getfile,a,ver" the URL has no "/", so the tag is the whole field. The last case
            // shows a hash-like third field is just a URL when there are only three fields.
            EXPECT_EQ(request.versionTag(), c.tag) << c.text;
            EXPECT_EQ(request.strSha256, c.sha256) << c.text;
        }
    }
}

}  // namespace
