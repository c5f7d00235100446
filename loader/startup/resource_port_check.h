#pragma once
// Whether the cache server on the resource port is one loader can use. A
// server of another user of the machine may hold the port (its user started
// a client first): this user's vornhelper then cannot listen there, and that
// server serves only its own user, so the game's resources would fail
// without a word. loader says so instead.

#include <cstdint>
#include <string>

#include "platform/socket_owner.h"

constexpr std::uint16_t kResourcePort = 8492;

// The notice for the listener found on `port`, or "" when nothing needs
// saying: nobody listens, the listener is `self`'s, or its owner could not
// be found out (the port is then tried as usual).
std::string resourcePortNotice(const platform::SocketOwners::ListenerOwner& listener,
                               platform::UserId self, std::uint16_t port = kResourcePort);
