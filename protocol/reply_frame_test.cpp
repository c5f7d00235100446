/*
 * Checks the exact bytes of each reply form. It also checks that ReplyDecoder rebuilds the same
 * replies whether the stream arrives a byte at a time, in odd-sized or large pieces, or whole,
 * with content kept or not. A reader that asks only for wanted() bytes must never read into the
 * next reply. A size above the limit must stop the decoder until reset.
 */
#include "protocol/reply_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using protocol::Reply;
using protocol::ReplyDecoder;

TEST(ReplyNameLength, CountsUpToTheFirstZeroByte) {
    EXPECT_EQ(protocol::replyNameLength("ui/a.swf"), 8u);
    EXPECT_EQ(protocol::replyNameLength(std::string("ab\0cd", 5)), 2u);
    EXPECT_EQ(protocol::replyNameLength(""), 0u);
}

TEST(ReplyFrame, WritesTheBytesOfEachForm) {
    EXPECT_EQ(protocol::dataReply("ui/a.swf", "abc"),
              std::string("\x08\0ui/a.swf\x03\0\0\0abc", 17));
    // An empty content still carries a four-byte M of zero, so the reply is 2 + 1 + 4 = 7 bytes.
    EXPECT_EQ(protocol::dataReply("e", ""), std::string("\x01\0e\0\0\0\0", 7));
    EXPECT_EQ(protocol::failureReply("ui/a.swf"), std::string("\x08\0ui/a.swf\x01\0\0\0\xFF", 15));
    // The name ends at its first zero byte.
    EXPECT_EQ(protocol::failureReply(std::string("ab\0cd", 5)),
              std::string("\x02\0ab\x01\0\0\0\xFF", 9));
    // A 300-byte name gives L = 0x012C, written as 2C 01.
    EXPECT_EQ(protocol::replyHeader(std::string(300, 'n'), 0x01020304).substr(0, 2), "\x2C\x01");
    EXPECT_EQ(protocol::replyHeader("", 0x01020304), std::string("\0\0\x04\x03\x02\x01", 6));
}

// Feeds `stream` in pieces of `piece` bytes; the replies in order, then
// whether the stream ended between replies.
std::vector<Reply> decode(ReplyDecoder& decoder, const std::string& stream, std::size_t piece,
                          bool& between) {
    std::vector<Reply> replies;
    // Each piece is fed until no further reply completes, because one piece may hold the end of
    // one reply and several whole replies after it.
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        std::string_view bytes = std::string_view(stream).substr(at, piece);
        for (;;) {
            const ReplyDecoder::Status status = decoder.feed(bytes);
            if (status != ReplyDecoder::Status::Complete) break;
            replies.push_back(decoder.take());
        }
        EXPECT_TRUE(bytes.empty());
    }
    // After take() the decoder wants the two bytes of the next reply's L, and that is the value
    // this checks for.
    between = decoder.wanted() == 2;
    return replies;
}

TEST(ReplyDecoder, PutsRepliesTogetherFromPiecesOfAnySize) {
    const std::string kBig(70000, 'b');
    const std::string kStream =
        protocol::dataReply("ui/a.swf", "abc") + protocol::failureReply("missing") +
        protocol::dataReply("", "") + protocol::dataReply("big", kBig) +
        protocol::dataReply("ff?", "\xFF\xFF") + protocol::dataReply("zero", std::string(1, '\0'));
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{4096}, kStream.size()}) {
        SCOPED_TRACE(piece);
        for (const bool keep : {true, false}) {
            ReplyDecoder decoder(UINT32_MAX, keep);
            bool between = false;
            const std::vector<Reply> replies = decode(decoder, kStream, piece, between);
            EXPECT_TRUE(between);
            ASSERT_EQ(replies.size(), 6u);
            const struct {
                std::string name;
                bool ok;
                std::uint32_t size;
                std::string content;
            } expected[] = {
                {"ui/a.swf", true, 3, "abc"},
                {"missing", false, 1, ""},
                {"", true, 0, ""},
                {"big", true, 70000, kBig},
                {"ff?", true, 2, "\xFF\xFF"},
                {"zero", true, 1, std::string(1, '\0')},
            };
            for (std::size_t i = 0; i < 6; ++i) {
                EXPECT_EQ(replies[i].name, expected[i].name) << i;
                EXPECT_EQ(replies[i].ok, expected[i].ok) << i;
                EXPECT_EQ(replies[i].size, expected[i].size) << i;
                // Without keepContent, content stays empty while name, size and ok still come
                // through.
                EXPECT_EQ(replies[i].content, keep ? expected[i].content : "") << i;
            }
        }
    }
}

TEST(ReplyDecoder, WantsNoByteOfTheNextReply) {
    const std::string kStream = protocol::dataReply("ab", "xyz") + protocol::failureReply("c");
    ReplyDecoder decoder;
    std::vector<Reply> replies;
    std::size_t at = 0;
    // As a reader that asks the socket for exactly what is wanted.
    while (at < kStream.size()) {
        // Asks for exactly wanted() bytes: 2 for L, 2 for "ab", 4 for M, 3 for xyz, then 2 for the
        // next reply's L.
        const std::size_t wanted = decoder.wanted();
        // Each completed reply is taken at once, so a reset decoder always wants the next L.
        ASSERT_GT(wanted, 0u);
        std::string_view bytes = std::string_view(kStream).substr(at, wanted);
        at += wanted;
        if (decoder.feed(bytes) == ReplyDecoder::Status::Complete)
            replies.push_back(decoder.take());
        EXPECT_TRUE(bytes.empty());
    }
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].content, "xyz");
    EXPECT_FALSE(replies[1].ok);
}

TEST(ReplyDecoder, RefusesASizeAboveTheLimit) {
    ReplyDecoder decoder(100);
    std::string stream =
        protocol::dataReply("a", std::string(100, 'x')) + protocol::replyHeader("b", 101) + "tail";
    std::string_view bytes(stream);
    ASSERT_EQ(decoder.feed(bytes), ReplyDecoder::Status::Complete);
    EXPECT_EQ(decoder.take().size, 100u);
    // Feeding again still gives TooLarge rather than resuming on the trailing "tail" bytes.
    EXPECT_EQ(decoder.feed(bytes), ReplyDecoder::Status::TooLarge);
    EXPECT_EQ(decoder.feed(bytes), ReplyDecoder::Status::TooLarge);
    // A new connection starts afresh.
    decoder.reset();
    // A failure reply for the name "a": L = 1, a, M = 1, then 0xFF.
    std::string_view again("\x01\0a\x01\0\0\0\xFF", 8);
    EXPECT_EQ(decoder.feed(again), ReplyDecoder::Status::Complete);
    EXPECT_FALSE(decoder.take().ok);
}

}  // namespace
