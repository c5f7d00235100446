/*
 * Writes replies as name length, name, content size and content, and decodes a stream of them
 * piece by piece. feed moves a ReplyDecoder through the stages NameLength, Name, Size and Content.
 * It gathers the partial two- or four-byte fields in m_header and the name directly in the reply,
 * and wanted says how many bytes finish the current stage. finish marks a reply Done, and the
 * caller must take() it, which resets the decoder, before feeding more. A size above the limit
 * leaves the decoder Broken until reset.
 */
#include "protocol/reply_frame.h"

#include <algorithm>
#include <utility>

#include "protocol/little_endian.h"

namespace protocol {

namespace {

constexpr unsigned char kFailureByte = 0xFF;

}  // namespace

// The name ends at its first zero byte. For example, "ab\0cd" gives 2 and an empty name gives 0.
std::size_t replyNameLength(std::string_view name) {
    const std::size_t zero = name.find('\0');
    return zero == std::string_view::npos ? name.size() : zero;
}

std::string replyHeader(std::string_view name, std::uint32_t contentSize) {
    const std::size_t length = replyNameLength(name);
    // The cast keeps only the low 16 bits, so callers must keep the length within
    // kMaxReplyNameLength.
    std::string header = encodeUint16(static_cast<std::uint16_t>(length));
    header.append(name.substr(0, length));
    header += encodeUint32(contentSize);
    return header;
}

std::string failureReply(std::string_view name) {
    // A failure reply is M = 1 followed by the single byte 0xFF.
    return replyHeader(name, 1) + static_cast<char>(kFailureByte);
}

std::string dataReply(std::string_view name, std::string_view content) {
    std::string reply = replyHeader(name, static_cast<std::uint32_t>(content.size()));
    reply.append(content);
    return reply;
}

ReplyDecoder::Status ReplyDecoder::feed(std::string_view& bytes) {
    // A Done decoder returns Complete again without taking bytes, and a Broken one returns
    // TooLarge.
    while (m_stage != Stage::Done && m_stage != Stage::Broken) {
        if (m_stage == Stage::Content) {
            const std::size_t take =
                static_cast<std::size_t>(std::min<std::uint64_t>(m_contentLeft, bytes.size()));
            if (take == 0) return Status::NeedMore;
            // The first content byte is recorded while nothing has been taken yet, so finish can
            // recognise the failure form even when content is not kept.
            if (m_contentLeft == m_reply.size) m_firstByte = static_cast<unsigned char>(bytes[0]);
            if (m_keepContent) m_reply.content.append(bytes.substr(0, take));
            m_contentLeft -= take;
            bytes.remove_prefix(take);
            if (m_contentLeft == 0) finish();
            continue;
        }
        const std::size_t take = std::min(wanted(), bytes.size());
        // An empty name wants no bytes, so it passes on to Size even with no input left.
        if (take == 0 && wanted() > 0) return Status::NeedMore;
        if (m_stage == Stage::Name) {
            m_reply.name.append(bytes.substr(0, take));
        } else {
            m_header.append(bytes.substr(0, take));
        }
        bytes.remove_prefix(take);
        // The field is still short after all the input was taken, so every given byte has been
        // consumed.
        if (wanted() > 0) return Status::NeedMore;
        switch (m_stage) {
            case Stage::NameLength:
                // L is whole: it is decoded, and m_header is cleared so it can gather M next.
                m_nameLength = decodeUint16(m_header.data());
                m_header.clear();
                m_stage = Stage::Name;
                break;
            case Stage::Name: m_stage = Stage::Size; break;
            case Stage::Size:
                m_reply.size = decodeUint32(m_header.data());
                m_header.clear();
                startContent();
                break;
            default: break;
        }
    }
    // The loop ends only at Done or Broken, and Broken reports TooLarge.
    return m_stage == Stage::Done ? Status::Complete : Status::TooLarge;
}

void ReplyDecoder::startContent() {
    // M above the limit breaks the decoder before any content is taken. feed then returns TooLarge
    // on every call until reset.
    if (m_reply.size > m_maxSize) {
        m_stage = Stage::Broken;
        return;
    }
    m_contentLeft = m_reply.size;
    m_stage = Stage::Content;
    // With M = 0 there are no content bytes to wait for, so the reply completes at once.
    if (m_contentLeft == 0) finish();
}

void ReplyDecoder::finish() {
    // Only M = 1 with the byte 0xFF reads as a failure. Content 0xFF 0xFF (M = 2) stays a success.
    m_reply.ok = !(m_reply.size == 1 && m_firstByte == kFailureByte);
    if (!m_reply.ok) m_reply.content.clear();
    m_stage = Stage::Done;
}

std::size_t ReplyDecoder::wanted() const {
    switch (m_stage) {
        // These counts fall as bytes arrive. For example, after one byte of L, wanted is 1.
        case Stage::NameLength: return 2 - m_header.size();
        case Stage::Name: return m_nameLength - m_reply.name.size();
        case Stage::Size: return 4 - m_header.size();
        case Stage::Content: return static_cast<std::size_t>(m_contentLeft);
        default: return 0;
    }
}

Reply ReplyDecoder::take() {
    // Moving the reply out and resetting lets the next feed start on the next reply's L.
    Reply reply = std::move(m_reply);
    reset();
    return reply;
}

void ReplyDecoder::reset() {
    m_stage = Stage::NameLength;
    m_header.clear();
    m_nameLength = 0;
    m_contentLeft = 0;
    m_firstByte = 0;
    m_reply = Reply{};
}

}  // namespace protocol
