// Fuzzes the decoders of the resource port over arbitrary byte streams, fed
// in arbitrary piece sizes: request frames as the server cuts them off its
// buffer, replies as a client puts them together; and checks that what the
// encoders write decodes back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "protocol/reply_frame.h"
#include "protocol/request_frame.h"

namespace {

void consumeRequests(const std::string& input, std::size_t piece) {
    std::string buffer;
    for (std::size_t at = 0; at < input.size(); at += piece) {
        buffer.append(input, at, piece);
        std::size_t consumed = 0;
        for (;;) {
            const protocol::Frame frame =
                protocol::nextFrame(std::string_view(buffer).substr(consumed));
            if (frame.status == protocol::FrameStatus::NeedMore) break;
            if (frame.status == protocol::FrameStatus::TooLong) {
                if (frame.length <= protocol::kMaxRequestLength) std::abort();
                return;  // the connection would be closed
            }
            if (frame.frameSize != frame.text.size() + 4 ||
                consumed + frame.frameSize > buffer.size())
                std::abort();
            if (protocol::encodeRequest(frame.text) != buffer.substr(consumed, frame.frameSize))
                std::abort();
            consumed += frame.frameSize;
        }
        buffer.erase(0, consumed);
        if (buffer.size() > protocol::kMaxRequestLength + 4 + piece) std::abort();
    }
}

void consumeReplies(const std::string& input, std::size_t piece, std::uint32_t maxSize) {
    protocol::ReplyDecoder decoder(maxSize);
    for (std::size_t at = 0; at < input.size(); at += piece) {
        const std::string_view whole = std::string_view(input).substr(at, piece);
        std::string_view bytes = whole;
        for (;;) {
            const std::size_t start = whole.size() - bytes.size();
            const protocol::ReplyDecoder::Status status = decoder.feed(bytes);
            if (status == protocol::ReplyDecoder::Status::TooLarge) return;
            if (status == protocol::ReplyDecoder::Status::NeedMore) {
                if (!bytes.empty() || decoder.wanted() == 0) std::abort();
                break;
            }
            const std::size_t taken = whole.size() - bytes.size() - start;
            const protocol::Reply reply = decoder.take();
            if (reply.size > maxSize || reply.name.size() > protocol::kMaxReplyNameLength)
                std::abort();
            if (reply.ok && reply.content.size() != reply.size) std::abort();
            // A reply taken whole from this piece encodes back to its bytes
            // (a name with a zero byte is cut there by the encoder).
            const std::string again = reply.ok ? protocol::dataReply(reply.name, reply.content)
                                               : protocol::failureReply(reply.name);
            if (protocol::replyNameLength(reply.name) == reply.name.size() &&
                taken == again.size() && whole.substr(start, taken) != again)
                std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t piece = 1 + data[0] % 64;
    const std::uint32_t maxSize = data[1] < 128 ? 1u << (data[1] % 24) : UINT32_MAX;
    const std::string input(reinterpret_cast<const char*>(data + 2), size - 2);
    consumeRequests(input, piece);
    consumeReplies(input, piece, maxSize);
    return 0;
}
