// The request protocol on the server side: one received chunk at a time.

#include <string_view>

#include "common/general.h"
#include "helper/check.h"
#include "helper/helper_state.h"
#include "helper/netmanager.h"
#include "helper/request_parser.h"
#include "helper/resmanager.h"
#include "protocol/request_frame.h"

static constexpr char kCheckSource[] = "netmanager";

void NetManager::processBuffer(int nRole, const char* pszBuf, std::uint32_t nLength,
                               INetSocket* pSocket) {
    if (!CHECK_REQUIRED(pszBuf && pSocket)) return;
    switch (nRole) {
        case kRolePolicy843:
        case kRolePolicy8592: sendPolicy(pszBuf, nLength, pSocket); break;
        case kRoleResource: processRequests(pszBuf, nLength, pSocket); break;
        default: break;
    }
}

// Each policy chunk is judged alone; the connection stays open either way.
void NetManager::sendPolicy(const char* pszBuf, std::uint32_t nLength, INetSocket* pSocket) {
    if (HelperState::instance().m_bLogResDetail) {
        const std::string strChunk(pszBuf, strnlen(pszBuf, nLength));
        general::outputstring("helper_debug", "%s", strChunk.c_str());
    }
    if (helper::isPolicyRequest(pszBuf, nLength))
        pSocket->send(helper::kPolicyReply, helper::kPolicyReplySize);
}

namespace {

// Removes the consumed front of a connection's buffer when the chunk's
// handling ends, also when a dispatch throws: requests already dispatched
// are never dispatched again.
struct ConsumedBytes {
    std::string& strBuffer;
    std::size_t nCount = 0;
    ~ConsumedBytes() { strBuffer.erase(0, nCount); }
};

}  // namespace

void NetManager::processRequests(const char* pszBuf, std::uint32_t nChunkLength,
                                 INetSocket* pSocket) {
    m_mapSocketBuffer[pSocket].append(pszBuf, nChunkLength);
    takeBufferedRequests(pSocket);
}

void NetManager::takeBufferedRequests(INetSocket* pSocket) {
    std::string& strBuffer = m_mapSocketBuffer[pSocket];
    ResManager& resManager = ResManager::instance();
    ConsumedBytes consumed{strBuffer};
    // A client that does not read its replies gets no more requests taken;
    // they wait here, in order, until it does.
    while (consumed.nCount < strBuffer.size() && resManager.takesRequestsFrom(pSocket)) {
        const protocol::Frame frame =
            protocol::nextFrame(std::string_view(strBuffer).substr(consumed.nCount));
        if (frame.status == protocol::FrameStatus::NeedMore) break;
        if (frame.status == protocol::FrameStatus::TooLong) {
            // Not buffered: the client is cut off, and what it sent is dropped.
            using protocol::kMaxRequestLength;
            const std::uint32_t nLength = frame.length;
            CHECK_EXPECTED(nLength <= kMaxRequestLength);
            consumed.nCount = strBuffer.size();
            m_setSocketToClose.insert(pSocket);
            break;
        }
        const std::string strText(frame.text);
        TRACE_DETAIL("process buffer %u, %s", static_cast<unsigned>(frame.length), strText.c_str());
        consumed.nCount += frame.frameSize;
        dispatchRequest(strText, pSocket);
    }
}

void NetManager::dispatchRequest(const std::string& strText, INetSocket* pSocket) {
    const helper::ResourceRequest request = helper::parseRequestText(strText);
    const std::vector<std::string>& vecResRequest = request.vecResRequest;
    const std::vector<std::string>& vecResURL = request.vecResURL;
    switch (request.kind) {
        case helper::ResourceRequest::Kind::NoFields:
            CHECK_EXPECTED(vecResRequest.size() >= 1);
            break;
        case helper::ResourceRequest::Kind::NoUrlPieces:
            CHECK_EXPECTED(vecResURL.size() > 0);
            break;
        case helper::ResourceRequest::Kind::WithoutUrl:
            ResManager::instance().request(pSocket, request.command(), request.name(),
                                           std::string(), std::string());
            break;
        case helper::ResourceRequest::Kind::WithUrl:
            ResManager::instance().request(pSocket, request.command(), request.name(),
                                           request.baseUrl(), request.versionTag(),
                                           request.strSha256);
            break;
        case helper::ResourceRequest::Kind::Ignored: break;
    }
}
