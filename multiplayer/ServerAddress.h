#pragma once
// A server's address as a player types it in the lobby: a host name or IPv4 address, with an
// optional ":port" after it; the spaces around it do not count. And the same written back,
// the port left out where it is the game's own.
//
//   std::string why;
//   if (auto a = parseServerAddress(" 10.0.0.5:7790 ", why)) join(a->host, a->port.value_or(7777));

#include <optional>
#include <string>
#include <string_view>

namespace ic {

struct ServerAddress {
    std::string host;
    std::optional<int> port;  // none: the game's port
};

// Nothing, with the reason for the player in `why`, when it is no address.
std::optional<ServerAddress> parseServerAddress(std::string_view typed, std::string& why);
std::string formatServerAddress(const std::string& host, int port, int gamePort);

}  // namespace ic
