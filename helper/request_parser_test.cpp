#include "helper/request_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using helper::FrameStatus;
using helper::ResourceRequest;

std::string lengthBytes(std::uint32_t n) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    return s;
}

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
    EXPECT_FALSE(helper::isPolicyRequest(nullptr, 0));
}

TEST(NextFrame, CutsOneFrameOffTheFront) {
    const std::string kText = "getfile,a";
    const std::string kFrame = lengthBytes(kText.size()) + kText;
    const struct {
        std::string buffer;
        FrameStatus status;
        std::uint32_t length;
        std::size_t frameSize;
        std::string text;
    } cases[] = {
        {"", FrameStatus::NeedMore, 0, 0, ""},
        {kFrame.substr(0, 2), FrameStatus::NeedMore, 0, 0, ""},
        {kFrame.substr(0, 4), FrameStatus::NeedMore, 9, 0, ""},
        {kFrame.substr(0, kFrame.size() - 1), FrameStatus::NeedMore, 9, 0, ""},
        {kFrame, FrameStatus::Complete, 9, 13, kText},
        {kFrame + kFrame, FrameStatus::Complete, 9, 13, kText},
        {lengthBytes(0), FrameStatus::Complete, 0, 4, ""},
        {lengthBytes(0) + kFrame, FrameStatus::Complete, 0, 4, ""},
        {lengthBytes(3) + std::string("a\0b", 3), FrameStatus::Complete, 3, 7,
         std::string("a\0b", 3)},
        {lengthBytes(helper::kMaxRequestLength) + std::string(helper::kMaxRequestLength, 'x'),
         FrameStatus::Complete, helper::kMaxRequestLength, helper::kMaxRequestLength + 4u,
         std::string(helper::kMaxRequestLength, 'x')},
        {lengthBytes(helper::kMaxRequestLength), FrameStatus::NeedMore, helper::kMaxRequestLength,
         0, ""},
        {lengthBytes(helper::kMaxRequestLength + 1), FrameStatus::TooLong,
         helper::kMaxRequestLength + 1, 0, ""},
        // Lengths whose N + 4 would wrap in 32 bits.
        {lengthBytes(0xFFFFFFFF) + "abc", FrameStatus::TooLong, 0xFFFFFFFF, 0, ""},
        {lengthBytes(0xFFFFFFFD), FrameStatus::TooLong, 0xFFFFFFFD, 0, ""},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const helper::Frame frame = helper::nextFrame(c.buffer);
        EXPECT_EQ(frame.status, c.status) << "case " << i;
        EXPECT_EQ(frame.nLength, c.length) << "case " << i;
        EXPECT_EQ(frame.nFrameSize, c.frameSize) << "case " << i;
        EXPECT_EQ(std::string(frame.text), c.text) << "case " << i;
    }
}

TEST(NextFrame, ReadsTheLengthLittleEndian) {
    const std::string kBuffer = std::string("\x02\x01\x00\x00", 4) + std::string(0x102, 'a');
    const helper::Frame frame = helper::nextFrame(kBuffer);
    EXPECT_EQ(frame.status, FrameStatus::Complete);
    EXPECT_EQ(frame.nLength, 0x102u);
}

TEST(ParseRequestText, CountsFieldsAndTakesTheVersionTag) {
    using Kind = ResourceRequest::Kind;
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
        if (request.kind != c.kind) continue;
        if (c.kind == Kind::WithoutUrl || c.kind == Kind::WithUrl) {
            EXPECT_EQ(request.command(), c.command) << c.text;
            EXPECT_EQ(request.name(), c.name) << c.text;
        }
        if (c.kind == Kind::WithUrl) {
            EXPECT_EQ(request.baseUrl(), c.url) << c.text;
            EXPECT_EQ(request.versionTag(), c.tag) << c.text;
            EXPECT_EQ(request.strSha256, c.sha256) << c.text;
        }
    }
}

}  // namespace
