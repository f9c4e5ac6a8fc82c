"""One hostile connection to a game server over ENet, as the attack tables use it: the game's
framing (docs/network.md), the spawns and refusals the server sends, and what honest clients do
that an attack may need (ready on a scene order, a car asked for). No attack here."""

import struct
import time

import enet

from wire import ADD_PLAYER, COMMAND, DESTROY, READY, REFUSED, SCENE, SPAWN, fnv1a32, message, packed, read_packed


class Options:
    """What every connection of a run shares: the game version it claims in its connect (0:
    none, refused at the door), and the local address it sends from (one of 127.0.0.0/8)."""
    handshake = 0
    source = "127.0.0.1"


def command(name, net_id, args=b""):
    return message(COMMAND, struct.pack("<I", fnv1a32(name)) + packed(net_id) + args)


def vec3(x, y, z):
    return struct.pack("<3f", x, y, z)


def add_player(slot, vehicle):
    # The chosen vehicle is an int32 sent as its two's-complement bits, packed.
    return message(ADD_PLAYER, packed(slot) + b"\x01" + packed(vehicle & 0xFFFFFFFF))


def local_host(source=None, peers=1):
    return enet.Host(enet.Address((source or Options.source).encode(), 0), peers, 2, 0, 0)


class Session:
    """One connection to the server, serviced while it sends, reading what the server says."""

    def __init__(self, port, source=None):
        self.host = local_host(source)
        self.peer = self.host.connect(enet.Address(b"127.0.0.1", port), 2, Options.handshake)
        self.connected = False
        self.closed = False
        self.reason = None
        self.objects = {}  # net id -> template, from the spawns the server sent
        self.positions = {}  # net id -> (x, y, z) where it was spawned
        self.mine = None  # the net id of this connection's player object
        self.scene = None
        self.sent = 0

    def service(self, seconds):
        end = time.time() + seconds
        while True:
            event = self.host.service(0 if time.time() >= end else 5)
            while event is not None and event.type != enet.EVENT_TYPE_NONE:
                self.on(event)
                event = self.host.check_events()
            if time.time() >= end:
                return

    def on(self, event):
        if event.type == enet.EVENT_TYPE_CONNECT:
            self.connected = True
        elif event.type == enet.EVENT_TYPE_DISCONNECT:
            self.closed = True
        elif event.type == enet.EVENT_TYPE_RECEIVE:
            self.read(event.packet.data)

    def read(self, data):
        pos = 0
        try:
            while pos < len(data):
                kind = data[pos]
                length, pos = read_packed(data, pos + 1)
                body = data[pos:pos + length]
                pos += length
                if kind == SCENE:
                    n, p = read_packed(body, 0)
                    self.scene = body[p:p + n].decode()
                    self.send(message(READY, b""))
                elif kind == SPAWN:
                    net_id, p = read_packed(body, 0)
                    n, p = read_packed(body, p)
                    self.objects[net_id] = body[p:p + n].decode()
                    p += n
                    self.positions[net_id] = struct.unpack_from("<3f", body, p)
                    flags = body[p + 12 + 16]
                    if flags & 2:
                        self.mine = net_id
                elif kind == DESTROY:
                    net_id, _ = read_packed(body, 0)
                    self.objects.pop(net_id, None)
                    if net_id == self.mine:
                        self.mine = None
                elif kind == REFUSED:
                    n, p = read_packed(body, 0)
                    self.reason = body[p:p + n].decode(errors="replace")
        except (ValueError, IndexError, struct.error):
            pass

    def open(self, seconds=5):
        end = time.time() + seconds
        while time.time() < end and not (self.connected and self.scene and self.objects):
            self.service(0.02)
        self.service(0.3)  # the rest of the spawns
        return self.connected

    def ask_for_car(self, vehicle=0, seconds=5):
        """As an honest client does once it has loaded the scene; True once the car is here."""
        self.send(add_player(0, vehicle))
        end = time.time() + seconds
        while time.time() < end and self.mine is None and not self.closed:
            self.service(0.02)
        return self.mine is not None

    def send(self, packet, channel=0):
        if self.closed:
            return
        flags = enet.PACKET_FLAG_RELIABLE if channel == 0 else 0
        self.peer.send(channel, enet.Packet(packet, flags))
        self.sent += 1

    def players(self):
        """The player cars of others."""
        return [i for i, t in self.objects.items() if t.startswith("MP_") and i != self.mine]

    def finish(self, seconds=1.5):
        self.service(seconds)
        state = "closed" if self.closed or self.reason else "kept"
        self.leave()
        return state

    def leave(self):
        if not self.closed:
            self.peer.disconnect()
            self.service(0.2)
