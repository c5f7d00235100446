#pragma once
// NetLibrary: the INet of the module. It owns the I/O loop, the listeners
// and every connection not yet freed. getNet() hands out one process-wide
// instance; tests make their own.

#include "common/net.h"
#include "net/connection.h"
#include "net/descriptor_reserve.h"
#include "net/event_loop.h"
#include "net/listener.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace net {

class NetLibrary final : public INet, private ConnectionOwner {
public:
    NetLibrary() = default;
    ~NetLibrary() override;
    NetLibrary(const NetLibrary&) = delete;
    NetLibrary& operator=(const NetLibrary&) = delete;

    // Throws std::logic_error unless started and not shut down, and what
    // Listener throws when the port cannot be bound.
    INetListener* listen(const ListenDesc& desc) override;
    void startup() override;
    void shutdown() override;
    void setActivityHandler(ActivityHandler handler, void* context) override;
    void setGate(INetGate* gate) override;
    void setCallerReads(bool on) override;
    void watchInput() override;

    // Connections accepted and not yet freed.
    std::size_t connectionCount();

private:
    enum class State { Created, Running, Failed, Stopped };

    INetSocket* adopt(int fd, std::uint16_t port);
    void retire(Connection* connection) override;
    void inputHanded(Connection* connection) override;

    std::unique_ptr<EventLoop> m_loop;
    // Caller's thread only, like accept: the listeners, the one descriptor
    // they share for turning connections away, and the gate.
    DescriptorReserve m_reserve;
    std::vector<std::unique_ptr<Listener>> m_listeners;
    INetGate* m_gate = nullptr;

    std::atomic<bool> m_callerReads{false};
    // Connections whose input is the caller's to read. Its own lock, taken
    // by the I/O thread under a connection's: never hold it while locking a
    // connection.
    std::mutex m_handedMutex;
    std::vector<Connection*> m_handed;

    std::mutex m_mutex;  // guards the members below
    State m_state = State::Created;
    std::string m_startupError;
    std::unordered_set<Connection*> m_connections;
};

}  // namespace net
