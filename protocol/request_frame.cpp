/*
 * Builds and frames resource-port requests. requestText joins the comma-separated fields,
 * withSha256 appends the hash field, and encodeRequest puts the little-endian length before the
 * text. nextFrame reads one frame back off the front of a receive buffer, reporting whether more
 * bytes are needed or the announced length is over the limit.
 */
#include "protocol/request_frame.h"

#include "protocol/little_endian.h"

namespace protocol {

const char kSha256FieldPrefix[] = "sha256=";

std::string requestText(std::string_view command, std::string_view name, std::string_view baseUrl,
                        std::string_view sha256Hex) {
    std::string text;
    text.append(command).append(",").append(name);
    // Without a base URL the digest is dropped as well, since the server would read a third field
    // as the base URL.
    if (baseUrl.empty()) return text;
    text.append(",").append(baseUrl);
    return sha256Hex.empty() ? text : withSha256(text, sha256Hex);
}

std::string withSha256(std::string_view text, std::string_view sha256Hex) {
    std::string out(text);
    out.append(",").append(kSha256FieldPrefix).append(sha256Hex);
    return out;
}

std::string encodeRequest(std::string_view text) {
    std::string frame = encodeUint32(static_cast<std::uint32_t>(text.size()));
    frame.append(text);
    return frame;
}

Frame nextFrame(std::string_view buffer) {
    Frame frame;
    if (buffer.size() < 4) return frame;
    frame.length = decodeUint32(buffer.data());
    if (frame.length > kMaxRequestLength) {
        frame.status = FrameStatus::TooLong;
        return frame;
    }
    // Compared without forming N + 4, which could wrap for large N.
    if (buffer.size() - 4 < frame.length) return frame;
    frame.status = FrameStatus::Complete;
    frame.frameSize = std::size_t{4} + frame.length;
    frame.text = buffer.substr(4, frame.length);
    return frame;
}

}  // namespace protocol
