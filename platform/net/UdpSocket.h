#pragma once
// A non-blocking UDP socket for the LAN server list, and the broadcast addresses it reaches.
// Addresses are IPv4 in network byte order, as the socket layer has them.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ic {

struct UdpAddress {
    uint32_t host = 0;  // network byte order
    uint16_t port = 0;
    std::string text() const;  // "a.b.c.d"
    static std::optional<UdpAddress> parse(const std::string& dotted, uint16_t port);
    bool operator==(const UdpAddress&) const = default;
};

class UdpSocket {
public:
    UdpSocket();
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Binds every local address on `port` (0: any free one). `shared`: other sockets may bind
    // the same port, and a broadcast reaches each of them (two servers on one machine).
    bool open(uint16_t port, bool shared, bool broadcast, std::string& error);
    void close();
    bool isOpen() const;
    uint16_t boundPort() const;
    bool sendTo(const UdpAddress& to, std::span<const uint8_t> data);
    // The next datagram that has arrived, into `buffer` (resized to it); false when none is
    // waiting. A datagram larger than the buffer's capacity is skipped.
    bool receive(UdpAddress& from, std::vector<uint8_t>& buffer, size_t capacity);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Where a lobby's request goes: this machine's loopback broadcast, and with `network` the
// broadcast address of every IPv4 network this machine is on.
std::vector<uint32_t> broadcastAddresses(bool network);

}  // namespace ic
