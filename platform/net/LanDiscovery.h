#pragma once
// The LAN server list's datagrams (docs/network.md, "LAN discovery"): a client broadcasts a
// request on the discovery port; every server that hears it answers with what a lobby lists.
//
//   request  "ICLQ" · protocol (1 byte) · nonce (fixed u32) · zero padding
//   answer   "ICLA" · protocol · the request's nonce · server id (fixed u32) · game port, players,
//            maximum players (packed) · flags (1 byte: 1 = night) · version (string) · name (string)
//
// An answer is never more than kAmplification times the request that asked for it: a stranger
// who forges a victim's address gets no lever out of a server. The name is cut to fit.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ic {

// What a server tells a lobby about itself.
struct LanServerInfo {
    std::string name;
    int players = 0;
    int maxPlayers = 0;
    bool night = false;
    std::string version;
    uint16_t gamePort = 0;
    uint32_t serverId = 0;  // one server answering on several of a client's networks is listed once
    bool operator==(const LanServerInfo&) const = default;
};

namespace lan {

inline constexpr uint16_t kDefaultPort = 7778;
inline constexpr uint8_t kProtocol = 1;
inline constexpr size_t kMinRequestBytes = 9;  // magic, protocol, nonce
inline constexpr size_t kMaxRequestBytes = 512;
// What this game's own lobby sends: enough padding that any full answer fits the bound below.
inline constexpr size_t kRequestBytes = 64;
inline constexpr size_t kAmplification = 3;
inline constexpr size_t kMaxAnswerBytes = kMaxRequestBytes * kAmplification;
inline constexpr size_t kMaxNameBytes = 64;
inline constexpr size_t kMaxVersionBytes = 32;
inline constexpr int kMaxPlayers = 1024;

std::vector<uint8_t> encodeRequest(uint32_t nonce, size_t paddedTo = kRequestBytes);
// The request's nonce, or nothing (with the reason) for a datagram that is not a request.
std::optional<uint32_t> decodeRequest(std::span<const uint8_t> datagram, std::string& why);

// The answer to a request of `requestBytes`, at most kAmplification times that; empty when
// not even the fixed part fits (a request too small to deserve one).
std::vector<uint8_t> encodeAnswer(uint32_t nonce, const LanServerInfo& info, size_t requestBytes);
struct Answer {
    uint32_t nonce = 0;
    LanServerInfo info;
};
std::optional<Answer> decodeAnswer(std::span<const uint8_t> datagram, std::string& why);

// Game versions are "MAJOR.MINOR.PATCH", each part 0 to 255; the connect handshake carries one
// as a 32-bit word (never 0, which stands for a peer that sent none).
std::optional<uint32_t> versionCode(std::string_view version);
std::string versionText(uint32_t code);
// How a server's refusal of a client of another version starts; the server's version follows.
inline constexpr std::string_view kVersionRefusal = "version mismatch: the server runs version ";

}  // namespace lan
}  // namespace ic
