// Fuzzes the request framing and field parsing over arbitrary byte streams,
// fed in arbitrary chunk sizes, and the text splitter with arbitrary
// delimiters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "helper/request_parser.h"
#include "helper/split_string.h"

namespace {

// Appends the input to a growing buffer nChunk bytes at a time and takes every complete frame
// after each append, as the server would. It aborts on any broken framing or parsing invariant.
void consumeStream(const std::string& strInput, std::size_t nChunk) {
    std::string strBuffer;
    for (std::size_t nPos = 0; nPos < strInput.size(); nPos += nChunk) {
        strBuffer.append(strInput, nPos, nChunk);
        std::size_t nConsumed = 0;
        for (;;) {
            const helper::Frame frame =
                helper::nextFrame(std::string_view(strBuffer).substr(nConsumed));
            // An unfinished frame stays buffered until the next chunk arrives.
            if (frame.status == helper::FrameStatus::NeedMore) break;
            if (frame.status == helper::FrameStatus::TooLong) {
                // TooLong may only be reported for lengths above the limit. The stream ends here
                // because nothing after it would be read.
                if (frame.nLength <= helper::kMaxRequestLength) std::abort();
                return;  // the connection would be closed
            }
            // A complete frame is its text plus four more bytes, and it must lie inside what is
            // buffered.
            if (frame.nFrameSize != frame.text.size() + 4 ||
                nConsumed + frame.nFrameSize > strBuffer.size())
                std::abort();
            nConsumed += frame.nFrameSize;
            const helper::ResourceRequest request =
                helper::parseRequestText(std::string(frame.text));
            for (const std::string& strField : request.vecResRequest)
                if (strField.empty() || strField.find(',') != std::string::npos) std::abort();
            if (request.kind == helper::ResourceRequest::Kind::WithUrl &&
                request.versionTag().empty())
                std::abort();
            // A hash comes only with a base URL, as 64 lower-case hex digits.
            if (!request.strSha256.empty() &&
                (request.kind != helper::ResourceRequest::Kind::WithUrl ||
                 request.vecResRequest.size() != 4 || request.strSha256.size() != 64 ||
                 request.strSha256.find_first_not_of("0123456789abcdef") != std::string::npos))
                std::abort();
        }
        // Consumed frames are erased only after the inner loop, so nConsumed stays an offset into
        // the same buffer.
        strBuffer.erase(0, nConsumed);
        // What remains is an unfinished frame, so it cannot outgrow the largest frame plus the
        // last chunk.
        if (strBuffer.size() > helper::kMaxRequestLength + 4 + nChunk) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    if (nSize < 2) return 0;
    // The first two bytes choose the chunk size, 1 to 64 (a first byte of 200 gives 200 % 64 + 1 =
    // 9), and the delimiter length, 0 to 3.
    const std::size_t nChunk = 1 + pData[0] % 64;
    const std::size_t nDelimiter = pData[1] % 4;
    const std::string strInput(reinterpret_cast<const char*>(pData + 2), nSize - 2);

    consumeStream(strInput, nChunk);
    // The result is unused; the call only has to finish on any input.
    helper::isPolicyRequest(strInput.c_str(), strInput.size());

    // The delimiter is the front of the input itself, and the text after it is what gets split.
    const std::string strDelimiter = strInput.substr(0, nDelimiter);
    const std::string strText = strInput.substr(strDelimiter.size());
    std::vector<std::string> vecPieces;
    splitString(vecPieces, strText, strDelimiter);
    std::size_t nTotal = 0;
    for (const std::string& strPiece : vecPieces) {
        if (strPiece.empty()) std::abort();
        if (!strDelimiter.empty() && strPiece.find(strDelimiter) != std::string::npos) std::abort();
        nTotal += strPiece.size();
    }
    // Pieces are taken from the text without overlap, so together they cannot be longer than it.
    if (nTotal > strText.size()) std::abort();
    return 0;
}
