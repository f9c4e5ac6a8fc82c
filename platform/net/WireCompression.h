#pragma once
// Lossless compression of the packets one connection carries, and the word of ENet's connect
// handshake that says which compression a client speaks (docs/network.md, Compression).
//
// Channel 0 is reliable and ordered, so each direction of a connection compresses it as one
// stream: a packet may refer back to anything in the last 32 KiB before it, and most of a
// frame's calls repeat the last frame's. Channel 1 may lose packets, so each of its packets is
// compressed on its own, from a dictionary built from the game's own packets
// (platform/net/wire_dictionary.bin, tools/wire/train_dictionary.py), which both ends must have
// byte for byte: a new dictionary is a new codec.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ic::wirecompression {

enum class Codec : uint8_t {
    None = 0,
    ZstdDictionary1 = 1,  // zstd, channel 1 from wire_dictionary.bin with dictionary id 1
};
// What this build speaks.
inline constexpr Codec kSpoken = Codec::ZstdDictionary1;

// The top four bits of ENet's connect data name the codec a client speaks (0: none); the rest
// of the word is the game's own (its version, docs/network.md), which a version word never
// reaches (its top byte is 1).
inline constexpr int kCodecShift = 28;
inline constexpr uint32_t kCodecMask = 0xFu << kCodecShift;
constexpr uint32_t withCodec(uint32_t gameWord, Codec c) {
    return (gameWord & ~kCodecMask) | (static_cast<uint32_t>(c) << kCodecShift);
}
constexpr uint32_t gameWord(uint32_t connectData) { return connectData & ~kCodecMask; }
// What a server and the client that sent `connectData` agree on: the client's codec when the
// server speaks it too, otherwise none (both then send the layer's packets as they are).
constexpr Codec agreed(uint32_t connectData) {
    return (connectData & kCodecMask) == withCodec(0, kSpoken) ? kSpoken : Codec::None;
}

// The first byte of a compressed packet. The layer's own packets start with a message kind
// (1 to 10), so either end can tell the two apart, and a peer that asked for nothing (a test
// tool on plain ENet) only ever sees the layer's own.
enum class Form : uint8_t {
    Stream = 0xC0,  // channel 0: the next piece of this direction's stream
    Alone = 0xC1,   // channel 1: a zstd frame of its own without its magic number
    Stored = 0xC2,  // channel 1: the packet as it is, which compression would have grown
};
bool isCompressed(std::span<const uint8_t> packet);

// The sending side of one connection's channel 0: the stream of everything sent there so far.
class StreamPacker {
public:
    StreamPacker();
    ~StreamPacker();
    StreamPacker(const StreamPacker&) = delete;
    StreamPacker& operator=(const StreamPacker&) = delete;
    // `out` receives the compressed form of `packet`; false only when zstd fails, which leaves
    // the stream unusable (the connection must end).
    bool pack(std::span<const uint8_t> packet, std::vector<uint8_t>& out);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The sending side of channel 1 for every connection of a transport: each packet is compressed
// on its own, so one coder serves them all, and the packet that goes to every client in a frame
// (they are all sent the same updates) is compressed once.
class AlonePacker {
public:
    AlonePacker();
    ~AlonePacker();
    AlonePacker(const AlonePacker&) = delete;
    AlonePacker& operator=(const AlonePacker&) = delete;
    bool pack(std::span<const uint8_t> packet, std::vector<uint8_t>& out);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The receiving half. A packet that does not decode, or decodes to more than `limit` bytes,
// leaves the channel 0 stream out of step with the sender's, so the caller ends the connection.
class Unpacker {
public:
    Unpacker();
    ~Unpacker();
    Unpacker(const Unpacker&) = delete;
    Unpacker& operator=(const Unpacker&) = delete;
    bool unpack(uint8_t channel, std::span<const uint8_t> packet, size_t limit, std::vector<uint8_t>& out,
                std::string& error);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ic::wirecompression
