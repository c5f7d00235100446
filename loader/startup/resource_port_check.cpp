/*
 * Warns when the loopback resource port is held by another user's listener. It returns empty
 * unless an owning user was found and that user differs from `self`.
 */
#include "loader/startup/resource_port_check.h"

std::string resourcePortNotice(const platform::SocketOwners::ListenerOwner& listener,
                               platform::UserId self, std::uint16_t port) {
    if (listener.found != platform::SocketOwners::Listening::Owner) return std::string();
    if (listener.user == self) return std::string();
    return "port " + std::to_string(port) + " of 127.0.0.1 is held by the resource cache of " +
           "another user (uid " + std::to_string(listener.user) +
           "), which serves only that user: the game's resources cannot be loaded until that "
           "user's client has ended";
}
