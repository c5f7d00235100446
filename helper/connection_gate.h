#pragma once
// ConnectionGate: which connections vornhelper serves. Only those whose
// client socket belongs to the server's own user: the server downloads into
// that user's home and reads out every cached file, which no other user of
// the machine may make it do. Any other connection, and one whose owner
// cannot be found out, is closed at once. Both refusals and connections
// turned away for want of descriptors are logged (log/helper.log; the log
// folds a line repeated many times a second).
//
// Called by the net library on the main thread, inside accept.

#include "common/net.h"
#include "platform/socket_owner.h"

class ConnectionGate final : public INetGate {
public:
    ConnectionGate() = default;
    ConnectionGate(const ConnectionGate&) = delete;
    ConnectionGate& operator=(const ConnectionGate&) = delete;

    bool admit(int fd, std::uint16_t port) override;
    void turnedAway(std::uint16_t port) override;

private:
    platform::SocketOwners m_owners;
    const platform::UserId m_user = platform::currentUser();
};
