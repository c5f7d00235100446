/*
 * Decides whether an accepted socket is served: its peer's owner must equal the user this server
 * runs as, and every refusal or connection dropped for lack of descriptors is logged on the helper
 * channel.
 */
#include "helper/connection_gate.h"

#include "common/general.h"

bool ConnectionGate::admit(int fd, std::uint16_t port) {
    const std::optional<platform::UserId> owner = m_owners.peerOwner(fd);
    if (owner && *owner == m_user) return true;
    // An owner that was found but differs is logged apart from one that could not be found; both
    // are refused.
    if (owner) {
        general::outputstring("helper", "port %u: refused a connection of another user",
                              static_cast<unsigned>(port));
    } else {
        general::outputstring("helper", "port %u: refused a connection whose user is unknown",
                              static_cast<unsigned>(port));
    }
    return false;
}

void ConnectionGate::turnedAway(std::uint16_t port) {
    general::outputstring("helper", "port %u: out of descriptors, a connection closed unserved",
                          static_cast<unsigned>(port));
}
