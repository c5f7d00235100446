#include "helper/netmanager.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "common/general.h"
#include "helper/check.h"
#include "helper/helper_state.h"
#include "helper/request_parser.h"
#include "protocol/request_frame.h"
#include "helper/resmanager.h"
#include "platform/env.h"

static constexpr char kCheckSource[] = "netmanager";

NetManager& NetManager::instance() {
    static NetManager manager;
    return manager;
}

void NetManager::init() {
    // Without the resource manager no connection is ever taken.
    if (!CHECK_REQUIRED(m_resManager)) return;
    platform::Env& env = platform::Env::get();
    platform::ModuleHandle hModule = env.loadModule("net");
    if (!CHECK_REQUIRED(hModule)) return;

    auto fpGetNet = reinterpret_cast<GetNetFunction>(env.moduleSymbol(hModule, "getNet"));
    if (!CHECK_REQUIRED(fpGetNet)) {
        env.unloadModule(hModule);
        return;
    }

    m_pNet = fpGetNet();
    if (!CHECK_REQUIRED(m_pNet)) return;  // the module stays loaded

    m_pNet->startup();
    // The passes read the connections themselves while clients keep them
    // busy: a request then costs no thread switch on its way in.
    m_pNet->setCallerReads(true);
    if (m_onActivity) m_pNet->setActivityHandler(m_onActivity, m_activityContext);
    m_pNet->setGate(&m_gate);
    listenOn(kPortPolicy843, m_pListener843);
    listenOn(kPortPolicy8592, m_pListener8592);
    listenOn(kPortResource, m_pListener8492);
}

void NetManager::listenOn(std::uint16_t nPort, INetListener*& pListener) {
    ListenDesc desc{"127.0.0.1", nPort, 3, 0, 0};
    try {
        pListener = m_pNet->listen(desc);
    } catch (...) {
        general::outputstderror("%u bind failed!", static_cast<unsigned>(nPort));
    }
    TRACE_DETAIL("begin listen port %u", static_cast<unsigned>(nPort));
}

void NetManager::update() {
    m_readyWork = false;
    updatePolicyPort(m_listSocket_843, m_pListener843, kRolePolicy843, kPortPolicy843);
    updatePolicyPort(m_listSocket_8592, m_pListener8592, kRolePolicy8592, kPortPolicy8592);

    // Resource port, accept: every pending connection, however many are held.
    acceptPending(m_pListener8492, kPortResource, [this](INetSocket* pSocket) {
        m_listSocket_Resource.push_back(pSocket);
        m_mapSocketBuffer[pSocket] = std::string();
        m_resManager->addSocket(pSocket);
    });

    // Resource port, scan: serve the live connections, collect the dead ones.
    // The list is not changed while it is walked.
    static std::vector<INetSocket*> vecDeleteSocket;
    vecDeleteSocket.clear();
    for (INetSocket* pSocket : m_listSocket_Resource) {
        if (!CHECK_REQUIRED(pSocket)) continue;
        if (pSocket->isValid()) {
            processSocket(pSocket, kRoleResource);
            if (m_socketsToClose.count(pSocket) == 0) continue;
        }
        vecDeleteSocket.push_back(pSocket);
        m_resManager->removeSocket(pSocket);
        TRACE_DETAIL("delete socket from port %u", static_cast<unsigned>(kPortResource));
    }

    // Resource port, drop.
    for (INetSocket* pSocket : vecDeleteSocket) {
        const bool bClosedByServer = m_socketsToClose.erase(pSocket) > 0;
        if (!bClosedByServer && !CHECK_REQUIRED(pSocket && !pSocket->isValid())) continue;
        pSocket->close();
        auto it = std::find(m_listSocket_Resource.begin(), m_listSocket_Resource.end(), pSocket);
        if (CHECK_EXPECTED(it != m_listSocket_Resource.end())) m_listSocket_Resource.erase(it);
        m_mapSocketBuffer.erase(pSocket);
        m_heldSockets.erase(pSocket);
        m_droppedSinceRelease = true;
    }
}

void NetManager::watchInput() {
    if (m_pNet) m_pNet->watchInput();
}

void NetManager::releaseMemoryWhenIdle() {
    if (!m_droppedSinceRelease) return;
    m_droppedSinceRelease = false;
    platform::Env::get().releaseFreeMemory();
}

bool NetManager::hasReadyWork() {
    if (m_readyWork) return true;
    for (INetSocket* pSocket : m_heldSockets) {
        if (m_resManager->takesRequestsFrom(pSocket)) return true;
    }
    // A held connection whose output is full wakes the loop through the
    // net library once it has drained.
    return false;
}

// A policy port holds one connection at a time in service: new ones are
// accepted only while none is held, and only the oldest one is served.
void NetManager::updatePolicyPort(std::list<INetSocket*>& listSocket, INetListener* pListener,
                                  int nRole, std::uint16_t nPort) {
    if (listSocket.empty()) {
        acceptPending(pListener, nPort,
                      [&listSocket](INetSocket* pSocket) { listSocket.push_back(pSocket); });
        // Connections accepted now are served from the next pass on.
        if (!listSocket.empty()) m_readyWork = true;
        return;
    }

    INetSocket* pSocket = listSocket.front();
    if (!CHECK_REQUIRED(pSocket)) return;
    if (pSocket->isValid()) {
        processSocket(pSocket, nRole);
        return;
    }
    pSocket->close();
    listSocket.pop_front();
    TRACE_DETAIL("delete socket from port %u", static_cast<unsigned>(nPort));
    // The next connection (or the next accept) is the next pass's.
    m_readyWork = true;
}

void NetManager::acceptPending(INetListener* pListener, std::uint16_t nPort,
                               const std::function<void(INetSocket*)>& onAccept) {
    if (!pListener) return;
    INetSocket* pNewSocket = nullptr;
    while (pListener->accept(pNewSocket)) {
        INetSocket* pSocket = pNewSocket;
        pNewSocket = nullptr;
        if (!CHECK_REQUIRED(pSocket)) continue;
        onAccept(pSocket);
        TRACE_DETAIL("accept socket from port %u", static_cast<unsigned>(nPort));
    }
}

void NetManager::processSocket(INetSocket* pSocket, int nRole) {
    if (!CHECK_REQUIRED(pSocket)) return;
    const bool bResource = nRole == kRoleResource;
    if (bResource) {
        // Requests held back in an earlier pass come first.
        m_heldSockets.erase(pSocket);
        try {
            takeBufferedRequests(pSocket);
        } catch (...) {
            // As for a chunk: what was taken stays taken.
        }
        if (m_socketsToClose.count(pSocket) != 0) return;
    }
    for (;;) {
        if (bResource && !m_resManager->takesRequestsFrom(pSocket)) {
            // Nothing more is read: once the net library's input limit is
            // reached, the client's own sends wait.
            m_heldSockets.insert(pSocket);
            break;
        }
        std::uint32_t nLength = 0;
        const char* pszBuf = pSocket->receive(nLength);
        if (!pszBuf) break;
        // More may follow at once: the next pass looks again before the
        // loop sleeps.
        m_readyWork = true;
        try {
            processBuffer(nRole, pszBuf, nLength, pSocket);
        } catch (...) {
            // One chunk's failure does not stop the connection.
        }
        // A connection the server is ending is read no further.
        if (m_socketsToClose.count(pSocket) != 0) break;
    }
}

// The request protocol: one received chunk at a time.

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
    ConsumedBytes consumed{strBuffer};
    // A client that does not read its replies gets no more requests taken;
    // they wait here, in order, until it does.
    while (consumed.nCount < strBuffer.size() && m_resManager->takesRequestsFrom(pSocket)) {
        const protocol::Frame frame =
            protocol::nextFrame(std::string_view(strBuffer).substr(consumed.nCount));
        if (frame.status == protocol::FrameStatus::NeedMore) break;
        if (frame.status == protocol::FrameStatus::TooLong) {
            // Not buffered: the client is cut off, and what it sent is dropped.
            using protocol::kMaxRequestLength;
            const std::uint32_t nLength = frame.length;
            CHECK_EXPECTED(nLength <= kMaxRequestLength);
            consumed.nCount = strBuffer.size();
            m_socketsToClose.insert(pSocket);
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
            m_resManager->request(pSocket, request.command(), request.name(), std::string(),
                                  std::string());
            break;
        case helper::ResourceRequest::Kind::WithUrl:
            m_resManager->request(pSocket, request.command(), request.name(), request.baseUrl(),
                                  request.versionTag(), request.strSha256);
            break;
        case helper::ResourceRequest::Kind::Ignored: break;
    }
}

void NetManager::release() {
    if (m_pNet) {
        m_pNet->setGate(nullptr);
        m_pNet->shutdown();
    }
    m_listSocket_843.clear();
    m_listSocket_Resource.clear();
    m_listSocket_8592.clear();
    m_heldSockets.clear();
}
