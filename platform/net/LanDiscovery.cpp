/*
 * Turns discovery requests and answers into bytes and back, and packs a game version into a 32-bit
 * word. The fields carry no tags, so each encoder and its decoder must keep the same order.
 * Encoders clamp or cut most values to the limits their decoders enforce; decoders return nothing
 * and put the reason in `why`.
 */
#include "platform/net/LanDiscovery.h"

#include "platform/net/Wire.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace ic::lan {

namespace {

// The two magics differ in the last letter, so a request that reaches a browser is not read as an
// answer.
constexpr char kRequestMagic[4] = {'I', 'C', 'L', 'Q'};
constexpr char kAnswerMagic[4] = {'I', 'C', 'L', 'A'};
constexpr uint8_t kNightFlag = 1;
// Sets the top byte, so even version 0.0.0 gives a nonzero word, 0x01000000.
constexpr uint32_t kVersionMarker = 0x01000000;

void writeMagic(NetWriter& w, const char (&magic)[4]) {
    for (char c : magic) w.writeU8(static_cast<uint8_t>(c));
}

bool readMagic(NetReader& r, const char (&magic)[4]) {
    std::span<const uint8_t> got;
    if (!r.readBytes(4, got)) return false;
    if (std::memcmp(got.data(), magic, 4) != 0) return r.fail("not a discovery datagram");
    return true;
}

bool readProtocol(NetReader& r) {
    uint8_t protocol = 0;
    if (!r.readU8(protocol)) return false;
    // Only an exact match passes: raising kProtocol cuts off peers of every other number, in both
    // directions.
    if (protocol != kProtocol)
        return r.fail("discovery protocol " + std::to_string(protocol) + ", not " + std::to_string(kProtocol));
    return true;
}

// The longest start of `s` of at most `budget` bytes that ends on a character boundary.
std::string_view utf8Prefix(std::string_view s, size_t budget) {
    if (s.size() <= budget) return s;
    // s[n] is the first byte to be cut off; while it is a continuation byte the cut would split a
    // character, so it moves back. "aé" is 61 C3 A9: a budget of 2 starts at A9, steps back to C3
    // and returns "a".
    size_t n = budget;
    while (n > 0 && (static_cast<uint8_t>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
}

}  // namespace

std::vector<uint8_t> encodeRequest(uint32_t nonce, size_t paddedTo) {
    NetWriter w;
    writeMagic(w, kRequestMagic);
    w.writeU8(kProtocol);
    w.writeFixed32(nonce);
    std::vector<uint8_t> out = std::move(w.bytes());
    // The lower bound equals the 9 bytes written above, so resizing never cuts the nonce. The
    // default of 64 adds 55 zeros.
    out.resize(std::clamp(paddedTo, kMinRequestBytes, kMaxRequestBytes), 0);
    return out;
}

std::optional<uint32_t> decodeRequest(std::span<const uint8_t> datagram, std::string& why) {
    if (datagram.size() < kMinRequestBytes || datagram.size() > kMaxRequestBytes) {
        why = "a request of " + std::to_string(datagram.size()) + " bytes (" + std::to_string(kMinRequestBytes) +
              " to " + std::to_string(kMaxRequestBytes) + " allowed)";
        return std::nullopt;
    }
    NetReader r(datagram);
    uint32_t nonce = 0;
    // Stops at the first failure, so the error reported belongs to the field that failed.
    if (!readMagic(r, kRequestMagic) || !readProtocol(r) || !r.readFixed32(nonce)) {
        why = r.error();
        return std::nullopt;
    }
    // The padding is zeros: anything else is not one of ours.
    for (size_t i = r.position(); i < datagram.size(); ++i)
        if (datagram[i] != 0) {
            why = "the padding of a request is not zeros";
            return std::nullopt;
        }
    return nonce;
}

std::vector<uint8_t> encodeAnswer(uint32_t nonce, const LanServerInfo& info, size_t requestBytes) {
    // A request of 64 bytes allows an answer of 192, one of 9 bytes only 27.
    const size_t limit = std::min(requestBytes, kMaxRequestBytes) * kAmplification;
    const std::string_view version = utf8Prefix(info.version, kMaxVersionBytes);
    // Clamped while still signed: a negative count would turn into a huge one in the cast.
    const uint32_t players = static_cast<uint32_t>(std::clamp(info.players, 0, kMaxPlayers));
    const uint32_t maxPlayers = static_cast<uint32_t>(std::clamp(info.maxPlayers, 0, kMaxPlayers));
    NetWriter w;
    writeMagic(w, kAnswerMagic);
    w.writeU8(kProtocol);
    w.writeFixed32(nonce);
    w.writeFixed32(info.serverId);
    w.writePacked(info.gamePort);
    w.writePacked(players);
    w.writePacked(maxPlayers);
    w.writeU8(info.night ? kNightFlag : 0);
    w.writeString(version);
    // What is left for the name, its length byte included (a name of at most 64 bytes has one).
    if (w.size() + 1 > limit) return {};
    // The check above keeps this subtraction from wrapping below zero. With a limit of 27 and 20
    // bytes written, 6 are left for the name; with exactly one byte left the name is empty.
    std::string_view name = utf8Prefix(utf8Prefix(info.name, kMaxNameBytes), limit - w.size() - 1);
    w.writeString(name);
    return std::move(w.bytes());
}

std::optional<Answer> decodeAnswer(std::span<const uint8_t> datagram, std::string& why) {
    if (datagram.size() > kMaxAnswerBytes) {
        why = "an answer of " + std::to_string(datagram.size()) + " bytes is over the limit";
        return std::nullopt;
    }
    NetReader r(datagram);
    Answer a;
    uint32_t port = 0, players = 0, maxPlayers = 0;
    uint8_t flags = 0;
    // expectEnd refuses trailing bytes, so adding a field to the answer needs a new protocol
    // number.
    bool read = readMagic(r, kAnswerMagic) && readProtocol(r) && r.readFixed32(a.nonce) &&
                r.readFixed32(a.info.serverId) && r.readPacked(port) && r.readPacked(players) &&
                r.readPacked(maxPlayers) && r.readU8(flags) && r.readString(a.info.version, kMaxVersionBytes) &&
                r.readString(a.info.name, kMaxNameBytes) && r.expectEnd();
    // Checked while still 32 bits wide, since narrowing would turn 65537 into port 1.
    if (read && (port == 0 || port > 65535)) read = r.fail("game port " + std::to_string(port));
    if (read && (players > kMaxPlayers || maxPlayers > kMaxPlayers)) read = r.fail("player counts out of range");
    // A new flag bit makes this decoder refuse the whole answer, not just ignore the bit.
    if (read && flags > kNightFlag) read = r.fail("unknown flags " + std::to_string(flags));
    if (!read) {
        why = r.error();
        return std::nullopt;
    }
    a.info.gamePort = static_cast<uint16_t>(port);
    a.info.players = static_cast<int>(players);
    a.info.maxPlayers = static_cast<int>(maxPlayers);
    a.info.night = flags == kNightFlag;
    return a;
}

// Puts the parts in the low three bytes, major highest, under the marker: "1.2.3" becomes
// 0x01010203. Codes therefore compare in version order.
std::optional<uint32_t> versionCode(std::string_view version) {
    uint32_t code = kVersionMarker;
    const char* p = version.data();
    const char* end = version.data() + version.size();
    for (int part = 0; part < 3; ++part) {
        unsigned value = 0;
        auto [next, ec] = std::from_chars(p, end, value);
        // from_chars takes no sign or leading space for an unsigned value, so "-1.0.0" fails here,
        // as does an empty part.
        if (ec != std::errc() || next == p || value > 255) return std::nullopt;
        code |= value << (8 * (2 - part));
        p = next;
        if (part < 2) {
            if (p == end || *p != '.') return std::nullopt;
            ++p;
        }
    }
    if (p != end) return std::nullopt;
    return code;
}

std::string versionText(uint32_t code) {
    if ((code & 0xFF000000u) != kVersionMarker) return code == 0 ? "none" : "unknown";
    return std::to_string((code >> 16) & 0xFF) + "." + std::to_string((code >> 8) & 0xFF) + "." +
           std::to_string(code & 0xFF);
}

}  // namespace ic::lan
