/*
 * Tests the request encoders and nextFrame: field joining with and without a base URL and digest,
 * the byte order of the length prefix, a round trip from encodeRequest through nextFrame, and how
 * partial, repeated, empty, maximal and oversized frames are cut from a buffer.
 */
#include "protocol/request_frame.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using protocol::FrameStatus;

// Writes n as four little-endian bytes without going through encodeRequest, so frames built with
// it check the decoder against a second encoding; for example, 9 gives 09 00 00 00.
std::string lengthBytes(std::uint32_t n) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    return s;
}

TEST(RequestText, JoinsTheFieldsThatAreGiven) {
    const std::string kHash(64, 'a');
    const struct {
        std::string command, name, baseUrl, sha256, expected;
    } cases[] = {
        {"getfile", "ui/a.swf", "", "", "getfile,ui/a.swf"},
        {"getfile", "ui/a.swf", "http://h/v2/", "", "getfile,ui/a.swf,http://h/v2/"},
        {"regetfile", "a", "http://h/v2/", kHash, "regetfile,a,http://h/v2/,sha256=" + kHash},
        // A hash without a base URL would be read as the base URL.
        {"getfile", "a", "", kHash, "getfile,a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(protocol::requestText(c.command, c.name, c.baseUrl, c.sha256), c.expected);
    EXPECT_EQ(protocol::withSha256("getfile,a,v1", "00"), "getfile,a,v1,sha256=00");
}

TEST(EncodeRequest, PutsTheLengthBeforeTheText) {
    EXPECT_EQ(protocol::encodeRequest(""), std::string(4, '\0'));
    EXPECT_EQ(protocol::encodeRequest("getfile,a"), std::string("\x09\0\0\0getfile,a", 13));
    // A text of 0x10203 bytes gives the length bytes 03 02 01 00, lowest byte first.
    EXPECT_EQ(protocol::encodeRequest(std::string(0x10203, 'x')).substr(0, 4),
              std::string("\x03\x02\x01\0", 4));
    const std::string kFrame = protocol::encodeRequest("getfile,a,http://h/v1/");
    const protocol::Frame frame = protocol::nextFrame(kFrame);
    EXPECT_EQ(frame.status, FrameStatus::Complete);
    EXPECT_EQ(frame.text, "getfile,a,http://h/v1/");
}

TEST(NextFrame, CutsOneFrameOffTheFront) {
    using protocol::kMaxRequestLength;
    const std::string kText = "getfile,a";
    // kFrame is 13 bytes, the length 9 and then the 9 text bytes; the cases below cut it at 2, 4
    // and 12 bytes.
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
        {lengthBytes(kMaxRequestLength) + std::string(kMaxRequestLength, 'x'),
         FrameStatus::Complete, kMaxRequestLength, kMaxRequestLength + 4u,
         std::string(kMaxRequestLength, 'x')},
        {lengthBytes(kMaxRequestLength), FrameStatus::NeedMore, kMaxRequestLength, 0, ""},
        {lengthBytes(kMaxRequestLength + 1), FrameStatus::TooLong, kMaxRequestLength + 1, 0, ""},
        // Lengths whose N + 4 would wrap in 32 bits.
        {lengthBytes(0xFFFFFFFF) + "abc", FrameStatus::TooLong, 0xFFFFFFFF, 0, ""},
        {lengthBytes(0xFFFFFFFD), FrameStatus::TooLong, 0xFFFFFFFD, 0, ""},
    };
    // Each failure names its case index. length is expected as soon as four bytes are present,
    // even when status stays NeedMore or TooLong, while frameSize stays 0 until Complete.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const protocol::Frame frame = protocol::nextFrame(c.buffer);
        EXPECT_EQ(frame.status, c.status) << "case " << i;
        EXPECT_EQ(frame.length, c.length) << "case " << i;
        EXPECT_EQ(frame.frameSize, c.frameSize) << "case " << i;
        EXPECT_EQ(std::string(frame.text), c.text) << "case " << i;
    }
}

TEST(NextFrame, ReadsTheLengthLittleEndian) {
    // Read little-endian, the bytes 02 01 00 00 give 0x102, so exactly 0x102 text bytes complete
    // the frame; read big-endian they would give 0x02010000, above kMaxRequestLength, and the
    // status would be TooLong.
    const std::string kBuffer = std::string("\x02\x01\x00\x00", 4) + std::string(0x102, 'a');
    const protocol::Frame frame = protocol::nextFrame(kBuffer);
    EXPECT_EQ(frame.status, FrameStatus::Complete);
    EXPECT_EQ(frame.length, 0x102u);
}

}  // namespace
