// On ENet's portable socket calls; the interface list is POSIX (getifaddrs).

#include "platform/net/UdpSocket.h"

#include <enet/enet.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

namespace ic {

namespace {
// 127.255.255.255: every socket on this machine's loopback that listens on the port.
constexpr uint32_t kLoopbackBroadcastHostOrder = 0x7FFFFFFFu;
// Datagrams a receive may skip (too large, or an error such as a port-unreachable note)
// before it reports that nothing usable is waiting.
constexpr int kSkipLimit = 16;
}  // namespace

std::string UdpAddress::text() const {
    char out[INET_ADDRSTRLEN] = {0};
    in_addr a{};
    a.s_addr = host;
    inet_ntop(AF_INET, &a, out, sizeof out);
    return out;
}

// Takes a full dotted quad only: inet_pton looks up no names and refuses short forms such as
// "127.1", which come back as nullopt. The port is stored as given, in host byte order.
std::optional<UdpAddress> UdpAddress::parse(const std::string& dotted, uint16_t port) {
    in_addr a{};
    if (inet_pton(AF_INET, dotted.c_str(), &a) != 1) return std::nullopt;
    return UdpAddress{a.s_addr, port};
}

struct UdpSocket::Impl {
    ENetSocket socket = ENET_SOCKET_NULL;
    bool initialised = false;
};

// The result is kept so that the destructor calls enet_deinitialize only to match a successful
// enet_initialize.
UdpSocket::UdpSocket() : impl_(std::make_unique<Impl>()) { impl_->initialised = enet_initialize() == 0; }

// The socket has to go before ENet itself is shut down.
UdpSocket::~UdpSocket() {
    close();
    if (impl_->initialised) enet_deinitialize();
}

// Any socket held before is closed first, and the new one is stored only once it is bound, so a
// failed open leaves the object closed.
bool UdpSocket::open(uint16_t port, bool shared, bool broadcast, std::string& error) {
    close();
    ENetSocket s = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (s == ENET_SOCKET_NULL) {
        error = "cannot open a UDP socket";
        return false;
    }
    // receive() relies on this: with nothing waiting, a blocking socket would hold up the caller.
    enet_socket_set_option(s, ENET_SOCKOPT_NONBLOCK, 1);
    if (broadcast) enet_socket_set_option(s, ENET_SOCKOPT_BROADCAST, 1);
    // Has to come before the bind, which is where the system decides whether a port already in use
    // may be shared.
    if (shared) enet_socket_set_option(s, ENET_SOCKOPT_REUSEADDR, 1);
    ENetAddress any{};
    any.host = ENET_HOST_ANY;
    any.port = port;
    if (enet_socket_bind(s, &any) != 0) {
        enet_socket_destroy(s);
        error = "UDP port " + std::to_string(port) + " cannot be bound";
        return false;
    }
    impl_->socket = s;
    return true;
}

void UdpSocket::close() {
    if (impl_->socket == ENET_SOCKET_NULL) return;
    enet_socket_destroy(impl_->socket);
    impl_->socket = ENET_SOCKET_NULL;
}

bool UdpSocket::isOpen() const { return impl_->socket != ENET_SOCKET_NULL; }

// Asks the system rather than remembering the argument of open(), so after open(0) it gives the
// port really assigned. 0 means closed or unknown.
uint16_t UdpSocket::boundPort() const {
    ENetAddress a{};
    if (!isOpen() || enet_socket_get_address(impl_->socket, &a) != 0) return 0;
    return a.port;
}

bool UdpSocket::sendTo(const UdpAddress& to, std::span<const uint8_t> data) {
    if (!isOpen()) return false;
    ENetAddress a{};
    a.host = to.host;
    a.port = to.port;
    ENetBuffer b{};
    // ENetBuffer has no const form; sending only reads the bytes.
    b.data = const_cast<uint8_t*>(data.data());
    b.dataLength = data.size();
    return enet_socket_send(impl_->socket, &a, &b, 1) == static_cast<int>(data.size());
}

// On false, `from` is untouched and what `buffer` holds means nothing.
bool UdpSocket::receive(UdpAddress& from, std::vector<uint8_t>& buffer, size_t capacity) {
    if (!isOpen()) return false;
    for (int skipped = 0; skipped < kSkipLimit; ++skipped) {
        // Grown again on every pass, because its size is what the receive may fill; the success
        // path then cuts it to the datagram.
        buffer.resize(capacity);
        ENetAddress a{};
        ENetBuffer b{};
        b.data = buffer.data();
        b.dataLength = buffer.size();
        int n = enet_socket_receive(impl_->socket, &a, &b, 1);
        if (n == 0) return false;  // nothing waiting
        if (n < 0) continue;       // truncated, or an error the kernel queued for an earlier send
        buffer.resize(static_cast<size_t>(n));
        from = {a.host, a.port};
        return true;
    }
    // The skip limit is used up. Whatever waits behind the skipped datagrams is left for the next
    // call.
    return false;
}

std::vector<uint32_t> broadcastAddresses(bool network) {
    // This entry is there whatever happens below, so a failed interface query still leaves servers
    // on this machine reachable.
    std::vector<uint32_t> out{htonl(kLoopbackBroadcastHostOrder)};
    if (!network) return out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        // Loopback interfaces are left out because the first entry covers them.
        if (!(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_BROADCAST) || (i->ifa_flags & IFF_LOOPBACK)) continue;
        if (!i->ifa_broadaddr) continue;
        uint32_t b = reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr;
        // Two interfaces on one network, say cable and Wi-Fi, share a broadcast address; listing
        // it twice would send each request twice.
        if (b != 0 && std::find(out.begin(), out.end(), b) == out.end()) out.push_back(b);
    }
    freeifaddrs(list);
    return out;
}

}  // namespace ic
