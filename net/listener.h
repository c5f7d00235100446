#pragma once
// Listener: a listening TCP socket. accept() polls it without blocking and
// hands each new connection to the library, which starts watching it.
//
// With an event loop, the I/O thread watches the socket (edge-triggered) and
// raises a "maybe pending" flag for every arrival, so that accept() makes no
// system call at all while nothing has arrived since the last time it found
// the queue empty.

#include "common/net.h"
#include "net/descriptor_reserve.h"
#include "net/event_loop.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace net {

class Listener final : public INetListener, public EventHandler {
public:
    // Makes a connection object of an accepted socket; null when it could
    // not be set up (the socket is closed then).
    using Adopt = std::function<INetSocket*(int fd)>;
    // Hears of a connection accepted and closed unserved for want of a
    // descriptor; one descriptor is free while it runs.
    using TurnedAway = std::function<void()>;

    // Binds and listens on desc's IPv4 address and port; throws
    // std::system_error or std::invalid_argument naming the port. With a
    // loop, arrivals are watched on its thread; without one (or when the
    // loop refuses the socket) every accept() asks the system. With a
    // reserve (which must outlive the listener), a connection that arrives
    // while the process is out of descriptors is accepted with the reserve's
    // descriptor and closed; without one it stays queued.
    Listener(const ListenDesc& desc, Adopt adopt, EventLoop* loop = nullptr,
             DescriptorReserve* reserve = nullptr, TurnedAway turnedAway = TurnedAway());
    // The loop must no longer be running, or must never have seen this
    // listener: its thread may still hold the handler otherwise.
    ~Listener() override;

    bool accept(INetSocket*& socket) override;

    // Stops listening; accept() returns false from then on.
    void stop();
    std::uint16_t port() const { return m_port; }

    // I/O thread: the listening socket has become readable again.
    void onEvents(std::uint32_t events) override;

private:
    // Accepts one queued connection with the reserve's descriptor and closes
    // it; false when there was no reserve or nothing to accept.
    bool turnAwayOne();

    int m_fd = -1;
    std::uint16_t m_port;
    Adopt m_adopt;
    DescriptorReserve* m_reserve = nullptr;
    TurnedAway m_turnedAway;
    EventLoop* m_loop = nullptr;      // set while the loop watches the socket
    EventLoop* m_reportTo = nullptr;  // the loop that calls onEvents; never cleared
    // Raised by the I/O thread on each arrival, and by accept() when it
    // stopped before the queue was known to be empty; lowered by accept()
    // before it asks the system.
    std::atomic<bool> m_maybePending{true};
};

}  // namespace net
