#pragma once
// NetManager: the server side of the loopback sockets. Loads the net module,
// listens on 127.0.0.1 ports 843 and 8592 (socket policy) and 8492
// (resource requests), and in every pass of the main loop accepts new
// connections, drains received bytes into the request protocol and drops
// connections the peer has closed. Resource connections are announced to
// and withdrawn from the ResManager it is handed, which writes the replies.
//
// Everything here runs on the main thread.

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>

#include "common/net.h"
#include "helper/connection_gate.h"

class ResManager;

class NetManager {
public:
    // Role numbers of the three ports, as passed to processSocket and
    // processBuffer.
    enum Role : int { kRolePolicy843 = 0, kRolePolicy8592 = 1, kRoleResource = 2 };
    static constexpr std::uint16_t kPortPolicy843 = 843;
    static constexpr std::uint16_t kPortPolicy8592 = 8592;
    static constexpr std::uint16_t kPortResource = 8492;

    static NetManager& instance();

    // The resource manager that takes the requests; set before init, and
    // it outlives this object's passes.
    void setResManager(ResManager& resManager) { m_resManager = &resManager; }
    // Loads the net module and sets up the three listeners. Failures are
    // logged; the server then runs without what failed.
    void init();
    // One pass: policy ports, then accept, scan and drop on the resource port.
    void update();
    // Whether the last update left something that the next pass can do at
    // once (a policy connection to drop or to serve next, requests held
    // back from a connection that may now go on), or took input: while
    // clients keep sending, the passes read their connections themselves,
    // and only a pass that finds nothing lets the server sleep. Asked after
    // the resource manager's pass, which is what lets held requests go on.
    bool hasReadyWork();
    // Called on the net library's thread whenever something arrives; set
    // before init.
    void setOnActivity(INet::ActivityHandler handler, void* pContext) {
        m_onActivity = handler;
        m_activityContext = pContext;
    }
    // Before the main loop sleeps until activity: the connections the
    // passes have been reading are watched by the net library again, so
    // the next request wakes the loop.
    void watchInput();
    // Shuts the net library down and forgets the held connections.
    void release();
    // Called before the main loop sleeps for want of work: once connections
    // have ended since the last call, gives the heap's free memory back to
    // the system. A flood of clients leaves much of it free but mapped.
    void releaseMemoryWhenIdle();

    // Drains every chunk received on one connection into processBuffer.
    void processSocket(INetSocket* pSocket, int nRole);
    // One received chunk: the policy answer (roles 0 and 1), or framing and
    // dispatch of resource requests (role 2).
    void processBuffer(int nRole, const char* pszBuf, std::uint32_t nLength, INetSocket* pSocket);

private:
    NetManager() = default;
    ~NetManager() = default;
    NetManager(const NetManager&) = delete;
    NetManager& operator=(const NetManager&) = delete;

    void updatePolicyPort(std::list<INetSocket*>& listSocket, INetListener* pListener, int nRole,
                          std::uint16_t nPort);
    // Accepts every connection pending on pListener (null: none) and hands
    // each to onAccept.
    void acceptPending(INetListener* pListener, std::uint16_t nPort,
                       const std::function<void(INetSocket*)>& onAccept);
    void listenOn(std::uint16_t nPort, INetListener*& pListener);
    void sendPolicy(const char* pszBuf, std::uint32_t nLength, INetSocket* pSocket);
    void processRequests(const char* pszBuf, std::uint32_t nLength, INetSocket* pSocket);
    // Dispatches the complete requests buffered for a resource connection
    // while the resource manager takes them; the rest stay buffered.
    void takeBufferedRequests(INetSocket* pSocket);
    void dispatchRequest(const std::string& strText, INetSocket* pSocket);

    ResManager* m_resManager = nullptr;
    INet* m_pNet = nullptr;
    ConnectionGate m_gate;
    std::list<INetSocket*> m_listSocket_843;
    std::list<INetSocket*> m_listSocket_8592;
    std::list<INetSocket*> m_listSocket_Resource;
    INetListener* m_pListener843 = nullptr;
    INetListener* m_pListener8592 = nullptr;
    INetListener* m_pListener8492 = nullptr;
    // Received bytes of each resource connection not yet consumed as requests.
    std::map<INetSocket*, std::string> m_mapSocketBuffer;
    // Resource connections the server itself ends (a request too long to
    // buffer). They are withdrawn and closed by the drop step of the pass.
    std::set<INetSocket*> m_socketsToClose;
    // Resource connections whose requests wait unread because the resource
    // manager takes none from them for now (their client does not read).
    std::set<INetSocket*> m_heldSockets;
    bool m_readyWork = false;
    bool m_droppedSinceRelease = false;
    INet::ActivityHandler m_onActivity = nullptr;
    void* m_activityContext = nullptr;
};
