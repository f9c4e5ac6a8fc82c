#pragma once
// What one remote peer may make a server do. An honest client sends a few hundred small messages
// a second and asks for one car a scene; a peer past any of these is told why and disconnected,
// so a flood costs the server at most one burst of work (docs/network.md, Limits).

#include <cstddef>
#include <cstdint>

namespace ic::peerlimits {

inline constexpr double kMessagesPerSecond = 1000;
inline constexpr double kMessageBurst = 2000;
inline constexpr double kBytesPerSecond = 128 * 1024;
inline constexpr double kByteBurst = 256 * 1024;
// A client asks for its one car once a scene: a few at once, then one a minute, is plenty.
inline constexpr double kAddPlayersPerSecond = 1.0 / 60;
inline constexpr double kAddPlayerBurst = 4;
inline constexpr int kBadMessages = 100;  // dropped or refused messages over a connection's life
// How long after a destroy a message for the object is taken as late, not bad (unscaled
// seconds): far beyond a round trip, a resend and a slow frame on either side.
inline constexpr double kLateMessageWindow = 10;
inline constexpr size_t kGoneRemembered = 256;  // per connection; the oldest is forgotten first

// Work, by what it costs the server rather than by count: every message is a unit to decode;
// what builds an object and sends it to every client (a car, every object of the scene to a
// peer that has loaded it) costs kBuildObjectCost more. A command names its own cost. One
// packet may ask for a few objects (an honest client's ready and add-player travel together),
// a second for more than the message limit allows in messages alone.
inline constexpr uint16_t kBuildObjectCost = 100;
inline constexpr double kWorkPerSecond = 1500;
inline constexpr double kWorkBurst = 3000;
inline constexpr double kWorkPerPacket = 400;

}  // namespace ic::peerlimits
