// The compression of a connection's packets: what comes out is what went in, byte for byte; what
// a peer cannot have sent is refused with a reason; the handshake agrees on a codec only when both
// ends speak it; and over real ENet sockets a client and a server compress to each other.

#include "platform/core/Log.h"
#include "platform/net/Transport.h"
#include "platform/net/Wire.h"
#include "platform/net/WireCompression.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <thread>

namespace ic {
namespace {

using namespace wirecompression;
using Bytes = std::vector<uint8_t>;

// One frame's calls from the server as the layer frames them: a move of every traffic car.
Bytes trafficFrame(int frame) {
    NetWriter packet;
    for (uint32_t car = 33; car < 64; ++car) {
        NetWriter body;
        body.writeFixed32(fnv1a32("RpcRemoteVehicleMove"));
        body.writePacked(car);
        body.writeFloat(car % 3 == 0 ? 0.0f : 0.25f * static_cast<float>(frame % 7));
        body.writeFloat(static_cast<float>(car) * 0.5f);
        packet.writeU8(5);
        packet.writePacked(static_cast<uint32_t>(body.size()));
        packet.writeBytes(body.bytes());
    }
    return packet.bytes();
}

Bytes noise(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

Bytes roundTrip(Unpacker& un, uint8_t channel, const Bytes& packed) {
    Bytes out;
    std::string why;
    EXPECT_TRUE(un.unpack(channel, packed, 1 << 20, out, why)) << why;
    return out;
}

TEST(WireCompression, PacketsComeBackByteForByteOnBothChannels) {
    const Bytes cases[] = {trafficFrame(0), trafficFrame(1), {}, noise(1000, 7), Bytes(40000, 0x2A), noise(30000, 9),
                           trafficFrame(2), trafficFrame(2)};
    StreamPacker stream;
    AlonePacker alone;
    Unpacker streamReader, aloneReader, otherAloneReader;
    Bytes packed;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Bytes& p = cases[i];
        ASSERT_TRUE(stream.pack(p, packed));
        EXPECT_TRUE(isCompressed(packed));
        EXPECT_EQ(roundTrip(streamReader, 0, packed), p) << "channel 0, case " << i;
        ASSERT_TRUE(alone.pack(p, packed));
        EXPECT_TRUE(isCompressed(packed));
        EXPECT_LE(packed.size(), p.size() + 1) << "compression never grows a packet past its form byte";
        // A channel 1 packet stands alone: any reader decodes it, whatever it was sent before.
        EXPECT_EQ(roundTrip(aloneReader, 1, packed), p) << "channel 1, case " << i;
        EXPECT_EQ(roundTrip(otherAloneReader, 1, packed), p) << "channel 1, case " << i;
    }
}

TEST(WireCompression, TheStreamRefersBackSoARepeatedFrameCostsLittle) {
    StreamPacker stream;
    AlonePacker alone;
    Bytes first, again, aloneForm;
    const Bytes frame = trafficFrame(3);
    ASSERT_TRUE(stream.pack(frame, first));
    ASSERT_TRUE(stream.pack(frame, again));
    ASSERT_TRUE(alone.pack(frame, aloneForm));
    EXPECT_LT(first.size(), frame.size() / 2) << "a frame's calls share their shape";
    EXPECT_LT(again.size(), first.size() / 4) << "the second copy refers to the first";
    EXPECT_LT(aloneForm.size(), frame.size() / 2) << "the dictionary knows the calls' shape";
}

TEST(WireCompression, APacketNoSenderOfOursMakesIsRefusedWithAReason) {
    StreamPacker stream;
    Bytes bigStream;
    ASSERT_TRUE(stream.pack(Bytes(5000, 1), bigStream));
    // A frame of its own that says it holds 100 MiB.
    Bytes bomb = {static_cast<uint8_t>(Form::Alone), 0xE0};
    for (int i = 0; i < 8; ++i) bomb.push_back(static_cast<uint8_t>((uint64_t{100} << 20) >> (8 * i)));
    bomb.insert(bomb.end(), {0x01, 0x00, 0x00});
    struct Case {
        const char* what;
        uint8_t channel;
        Bytes packet;
        size_t limit;
        const char* reason;
    } cases[] = {
        {"garbage in the stream",
         0,
         {static_cast<uint8_t>(Form::Stream), 1, 2, 3, 4, 5, 6, 7, 8},
         1000,
         "does not decode"},
        {"a stream that decodes past the limit", 0, bigStream, 4000, "more than 4000"},
        {"a frame that says it is too big", 1, bomb, 16384, "more than 16384"},
        {"a frame cut short", 1, {static_cast<uint8_t>(Form::Alone), 0x20, 0x05}, 1000, "does not decode"},
        {"stored bytes over the limit", 1, Bytes(20, static_cast<uint8_t>(Form::Stored)), 10, "more than 10"},
        {"a stream piece on channel 1", 1, {static_cast<uint8_t>(Form::Stream), 0}, 1000, "channel 1"},
        {"a packet alone on channel 0", 0, {static_cast<uint8_t>(Form::Alone), 0}, 1000, "channel 0"},
        {"the layer's own framing", 0, {7, 0}, 1000, "not compressed"},
    };
    for (auto& c : cases) {
        Unpacker un;
        Bytes out;
        std::string why;
        EXPECT_FALSE(un.unpack(c.channel, c.packet, c.limit, out, why)) << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    }
}

TEST(WireCompression, TheHandshakeAgreesOnlyOnTheCodecThisBuildSpeaks) {
    const uint32_t version = 0x01000203;  // "0.2.3" as the game's handshake carries it
    struct Case {
        uint32_t connectData;
        Codec agreed;
    } cases[] = {
        {withCodec(version, kSpoken), kSpoken},
        {withCodec(0, kSpoken), kSpoken},
        {version, Codec::None},                                    // a plain ENet peer of this version
        {0, Codec::None},                                          // one that sent nothing
        {withCodec(version, static_cast<Codec>(2)), Codec::None},  // a codec from another build
        {0xFFFFFFFFu, Codec::None},
    };
    for (auto& c : cases) EXPECT_EQ(agreed(c.connectData), c.agreed) << std::hex << c.connectData;
    EXPECT_EQ(gameWord(withCodec(version, kSpoken)), version) << "the server's layer sees the version as it was sent";
    EXPECT_EQ(gameWord(version), version);
    EXPECT_FALSE(isCompressed(Bytes{1, 0}));  // a Scene message
    EXPECT_FALSE(isCompressed(Bytes{}));
}

// Real sockets on 127.0.0.1: the client names the codec, the server compresses to it, and the
// client compresses back once it has seen that.
TEST(WireCompression, AClientAndAServerCompressToEachOtherOverEnet) {
    Log log("wire");
    auto server = makeEnetTransport(log);
    auto client = makeEnetTransport(log);
    std::string error;
    ASSERT_TRUE(server->listen(0, 4, error)) << error;
    ASSERT_TRUE(client->connect("127.0.0.1", server->boundPort(), 0x01000203, error)) << error;

    PeerId atServer = 0, atClient = 0;
    std::vector<TransportEvent> toClient, toServer;
    auto pump = [&] {
        TransportEvent ev;
        while (server->poll(ev)) {
            if (ev.type == TransportEvent::Type::Connected) atServer = ev.peer;
            if (ev.type == TransportEvent::Type::Received) toServer.push_back(ev);
        }
        while (client->poll(ev)) {
            if (ev.type == TransportEvent::Type::Connected) atClient = ev.peer;
            if (ev.type == TransportEvent::Type::Received) toClient.push_back(ev);
        }
        server->flush();
        client->flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    auto until = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 2500 && !done(); ++i) pump();
        return done();
    };
    ASSERT_TRUE(until([&] { return atServer != 0 && atClient != 0; }));

    const Bytes up = {7, 0};        // Ready
    client->send(atClient, 0, up);  // before it has heard the server: as it is
    for (int frame = 0; frame < 20; ++frame) {
        server->send(atServer, 0, trafficFrame(frame));
        server->send(atServer, 1, trafficFrame(frame + 100));
    }
    ASSERT_TRUE(until([&] { return toClient.size() == 40 && toServer.size() == 1; }));
    for (int frame = 0; frame < 20; ++frame) {
        EXPECT_EQ(toClient[2 * frame].data, trafficFrame(frame));
        EXPECT_EQ(toClient[2 * frame + 1].channel, 1);
        EXPECT_EQ(toClient[2 * frame + 1].data, trafficFrame(frame + 100));
    }
    TransportStats firstUp = client->stats();
    EXPECT_EQ(firstUp.payloadSentCompressed, firstUp.payloadSent) << "nothing compressed before the server spoke";

    for (int i = 0; i < 10; ++i) client->send(atClient, 0, trafficFrame(i));
    ASSERT_TRUE(until([&] { return toServer.size() == 11; }));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(toServer[1 + i].data, trafficFrame(i));

    TransportStats s = server->stats(), c = client->stats();
    EXPECT_LT(s.payloadSentCompressed * 3, s.payloadSent);
    EXPECT_LT(c.payloadSentCompressed * 3, c.payloadSent);
    EXPECT_GT(s.codecSeconds, 0);
    EXPECT_LT(s.bytesSent, s.payloadSent) << "the wire carries the compressed form";
}

}  // namespace
}  // namespace ic
