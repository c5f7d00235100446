#pragma once
// A reply on the resource port:
//
//   L  2 bytes, little-endian: length of the name
//   the name's L bytes, as received in the request
//   M  4 bytes, little-endian, then M bytes: the file's content, or M = 1
//      and the single byte 0xFF for a failure
//
// A file whose content is the single byte 0xFF reads as a failure: the
// format cannot tell them apart.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace protocol {

// L for a name: its bytes up to the first zero byte. A reply can be written
// only when this is at most kMaxReplyNameLength.
std::size_t replyNameLength(std::string_view name);
constexpr std::size_t kMaxReplyNameLength = 0xFFFF;

// L and the name (cut at its first zero byte), then M = contentSize: the
// content's bytes follow. The name must fit L (replyNameLength).
std::string replyHeader(std::string_view name, std::uint32_t contentSize);
// The whole failure reply for `name`.
std::string failureReply(std::string_view name);
// The whole data reply.
std::string dataReply(std::string_view name, std::string_view content);

struct Reply {
    std::string name;
    bool ok = false;         // false: the failure reply
    std::uint32_t size = 0;  // M
    std::string content;     // the bytes when ok (and kept, see ReplyDecoder)
};

// Takes the bytes of a reply stream as they come, in pieces of any size,
// and puts replies together from them.
class ReplyDecoder {
public:
    enum class Status {
        NeedMore,  // every byte given was taken; the reply is not complete
        Complete,  // a reply is complete: take() it before feeding more
        TooLarge,  // M exceeds the limit: the stream is not one to trust
    };

    // Replies whose M exceeds maxSize are TooLarge. Without keepContent
    // only the size and the outcome are kept (for clients that count).
    explicit ReplyDecoder(std::uint32_t maxSize = std::numeric_limits<std::uint32_t>::max(),
                          bool keepContent = true)
        : m_maxSize(maxSize), m_keepContent(keepContent) {}

    // Takes bytes from the front of `bytes` (and drops them there) up to the
    // end of the current reply.
    Status feed(std::string_view& bytes);
    // Bytes still to come before the current part of the reply (L, the
    // name, M or the content) is whole: a reader may ask for exactly so
    // many and never read into the next reply.
    std::size_t wanted() const;
    // Whether the current reply's name and M are whole and its content is
    // next (or partly taken): name() and size() tell them. A reader that
    // passes the content on elsewhere feeds only the header parts (wanted()
    // bytes at a time), takes the content itself and reset()s after it.
    bool inContent() const { return m_stage == Stage::Content; }
    const std::string& name() const { return m_reply.name; }
    std::uint32_t size() const { return m_reply.size; }
    // The complete reply; the decoder starts on the next one.
    Reply take();
    // Forgets a partial reply (a new connection).
    void reset();

private:
    enum class Stage { NameLength, Name, Size, Content, Done, Broken };

    void startContent();
    void finish();

    std::uint32_t m_maxSize;
    bool m_keepContent;
    Stage m_stage = Stage::NameLength;
    std::string m_header;  // the bytes of L or M read so far
    std::size_t m_nameLength = 0;
    std::uint64_t m_contentLeft = 0;
    unsigned char m_firstByte = 0;
    Reply m_reply;
};

}  // namespace protocol
