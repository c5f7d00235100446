#pragma once
// Listener: a listening TCP socket. accept() polls it without blocking and
// hands each new connection to the library, which starts watching it.

#include "common/net.h"

#include <cstdint>
#include <functional>

namespace net {

class Listener final : public INetListener {
public:
    // Makes a connection object of an accepted socket; null when it could
    // not be set up (the socket is closed then).
    using Adopt = std::function<INetSocket*(int fd)>;

    // Binds and listens on desc's IPv4 address and port; throws
    // std::system_error or std::invalid_argument naming the port.
    Listener(const ListenDesc& desc, Adopt adopt);
    ~Listener() override;

    bool accept(INetSocket*& socket) override;

    // Stops listening; accept() returns false from then on.
    void stop();
    std::uint16_t port() const { return m_port; }

private:
    int m_fd = -1;
    std::uint16_t m_port;
    Adopt m_adopt;
};

}  // namespace net
