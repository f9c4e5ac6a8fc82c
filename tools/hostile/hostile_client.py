#!/usr/bin/python3
"""A hostile multiplayer client for robustness tests: it speaks the game's wire framing over ENet
(docs/network.md) and runs a table of attacks against a server, one fresh connection per attack,
printing one JSON line per attack with what the server did to that connection:

    /usr/bin/python3 tools/hostile/hostile_client.py [--game-version V] PORT [ATTACK ...]
    /usr/bin/python3 tools/hostile/hostile_client.py [--game-version V] --silent PORT ANSWERING_S QUIET_S

A server admits only peers of its own version (`interceptor --version` names it); without
--game-version the peer sends none and is refused at the door.

"kept" means the server is still talking to the peer when the attack ends; "closed" that it
disconnected the peer (with its reason when one came). Runs under the system Python, which has
Debian's python3-enet. It only ever connects to 127.0.0.1.
"""

import json
import struct
import sys
import time

import enet

from wire import (ADD_PLAYER, CLIENT_RPC, COMMAND, DESTROY, OWNER, READY, REFUSED, SCENE, SPAWN, UPDATE,  # noqa: F401
                  fnv1a32, message, packed, read_packed, string, version_word)

# The word this peer sends with its connect: the game version it claims.
HANDSHAKE = 0


def command(name, net_id, args=b""):
    return message(COMMAND, struct.pack("<I", fnv1a32(name)) + packed(net_id) + args)


def vec3(x, y, z):
    return struct.pack("<3f", x, y, z)


def add_player(slot, vehicle):
    # The chosen vehicle is an int32 sent as its two's-complement bits, packed.
    return message(ADD_PLAYER, packed(slot) + b"\x01" + packed(vehicle & 0xFFFFFFFF))


class Session:
    """One connection to the server, serviced while it sends, reading what the server says."""

    def __init__(self, port):
        self.host = enet.Host(None, 1, 2, 0, 0)
        self.peer = self.host.connect(enet.Address(b"127.0.0.1", port), 2, HANDSHAKE)
        self.connected = False
        self.closed = False
        self.reason = None
        self.objects = {}  # net id -> template, from the spawns the server sent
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
                elif kind == DESTROY:
                    net_id, _ = read_packed(body, 0)
                    self.objects.pop(net_id, None)
                elif kind == REFUSED:
                    n, p = read_packed(body, 0)
                    self.reason = body[p:p + n].decode(errors="replace")
        except ValueError:
            pass

    def open(self, seconds=5):
        end = time.time() + seconds
        while time.time() < end and not (self.connected and self.scene and self.objects):
            self.service(0.02)
        self.service(0.3)  # the rest of the spawns
        return self.connected

    def send(self, packet, channel=0):
        if self.closed:
            return
        flags = enet.PACKET_FLAG_RELIABLE if channel == 0 else 0
        self.peer.send(channel, enet.Packet(packet, flags))
        self.sent += 1

    def players(self):
        return [i for i, t in self.objects.items() if t.startswith("MP_")]

    def finish(self, seconds=1.5):
        self.service(seconds)
        state = "closed" if self.closed or self.reason else "kept"
        if not self.closed:
            self.peer.disconnect()
            self.service(0.2)
        return state


# ---- the attacks: each gets a fresh, opened session -------------------------------------------------

def other_players_objects(s):
    """Commands for the honest players' cars: moved, renamed, respawned, steered."""
    for net_id in s.players():
        for _ in range(5):
            s.send(command("CmdProvidePositionToServer", net_id, vec3(5000, 5000, 5000)))
            s.send(command("CmdProvideVelocityToServer", net_id, vec3(99, 99, 99) + vec3(9, 9, 9)))
            s.send(command("CmdSendServerMyName", net_id, string("hijacked")))
            s.send(command("CmdTellServerToRespawn", net_id, packed(1)))
            s.send(command("CmdMove", net_id, struct.pack("<4f", 1, 1, 1, 0)), channel=1)
        s.service(0.02)


def oversized(s):
    s.send(b"\x06" + packed(60000) + b"\x00" * 60000)  # one message past the packet limit
    s.send(bytes([COMMAND]) + packed(1 << 20) + b"\x01\x02")  # a length far past the packet's end
    s.send(message(COMMAND, struct.pack("<I", fnv1a32("CmdSendServerMyName")) + packed(1)
                   + packed(1 << 20) + b"x" * 8))  # a string length past the body
    s.send(message(COMMAND, struct.pack("<I", fnv1a32("CmdSendServerMyName")) + packed(1)
                   + string("y" * 5000)))  # a string over the string limit


def truncated(s):
    for cut in (b"\x06", b"\x06\x05\x01", b"\x08", b"\x08\x02\x00", b"\x06\x80",
                message(COMMAND, b"\x01\x02"), message(ADD_PLAYER, b"\x00"),
                message(COMMAND, struct.pack("<I", fnv1a32("CmdProvidePositionToServer")) + b"\x01" + b"\x00" * 5)):
        s.send(cut)


def unknown_hashes_and_ids(s):
    ids = s.players() or [1]
    for h in (0, 0xFFFFFFFF, 0xDEADBEEF, fnv1a32("CmdNoSuch")):
        for net_id in ids:
            s.send(message(COMMAND, struct.pack("<I", h) + packed(net_id) + b"\x00"))
    for net_id in (0, 999999, 0xFFFFFFFF):
        s.send(command("CmdProvidePositionToServer", net_id, vec3(1, 2, 3)))
    for kind in (0, 11, 99, 255, SPAWN, UPDATE):
        s.send(message(kind, b"\x01\x02\x03"))


def add_player_flood(s):
    for slot in range(40):
        s.send(add_player(slot, 0))
        if slot % 10 == 9:
            s.service(0.02)


def vehicle_out_of_range(s):
    for vehicle in (-1, 99):
        s.send(add_player(0, vehicle))
        s.service(0.2)
    s.send(add_player(40, 0))  # a slot past the last


def bad_message_stream(s):
    """Refused commands on someone else's car, as a steady stream: past the bad-message limit."""
    target = (s.players() or [1])[0]
    for i in range(300):
        s.send(command("CmdProvidePositionToServer", target, vec3(0, -100, 0)))
        if i % 50 == 49:
            s.service(0.01)


def flood(s, per_second=10000, seconds=2.0, per_packet=100):
    """Well-formed, harmless messages (Ready) at `per_second`, in packets of `per_packet`."""
    packet = message(READY, b"") * per_packet
    start = time.time()
    sent = 0
    while time.time() - start < seconds and not s.closed and not s.reason:
        due = int((time.time() - start) * per_second)
        while sent < due:
            s.send(packet)
            sent += per_packet
        s.service(0.005)
    s.flood_sent = sent


def byte_flood(s, seconds=4.0):
    """Packets just under the packet limit, up to 100 a second (1.5 MB a second), reliable so
    that ENet's throttle does not thin them out on the way: every byte reaches the server."""
    packet = message(READY, b"\x00" * 15000)
    start = time.time()
    while time.time() - start < seconds and not s.closed and not s.reason:
        s.send(packet)
        s.service(0.01)


def undecodable_stream(s):
    """A packet in the compressed stream form (docs/network.md, Compression) that is not one: the
    stream can never be read after it, so the connection ends."""
    s.send(bytes([0xC0]) + b"\x00not a zstd frame at all")


def compressed_bomb(s):
    """A compressed packet on its own that says it holds 100 MiB."""
    s.send(bytes([0xC1, 0xE0]) + struct.pack("<Q", 100 << 20) + b"\x01\x00\x00", channel=1)


def pursuit_claims(s):
    """In an online pursuit: the round's state sent as if this peer were the server, and calls
    that would bust the getaway, wreck it, score or stop the clock, on the round, on the
    getaway's car and on a car of this peer's own."""
    before = set(s.players())
    s.send(add_player(0, 0))
    end = time.time() + 5
    while time.time() < end and not set(s.players()) - before:
        s.service(0.02)
    mine = sorted(set(s.players()) - before)
    targets = [i for i, t in s.objects.items() if t == "PursuitRound"]
    getaway = [i for i, t in s.objects.items() if t == "MP_Muscle"]
    for _ in range(3):
        for net_id in targets:
            s.send(message(UPDATE, packed(net_id) + packed(0xFF) + string("ended") + struct.pack("<f", 0)))
            s.send(command("CmdBust", net_id))
            s.send(command("CmdSetTimeLeft", net_id, struct.pack("<f", 0)))
            s.send(command("CmdEndRound", net_id, string("getaway")))
        for net_id in getaway:
            s.send(command("CmdSendServerMyNewHealth", net_id, packed(0)))
        for net_id in mine:
            s.send(command("CmdSetScore", net_id, packed(99)))
            s.send(message(UPDATE, packed(net_id) + packed(0xFFFF) + packed(99) * 4))
        s.service(0.05)
    s.service(0.5)


# Run only when named: they need a server in a particular game.
NAMED_ONLY = {
    "pursuit_claims": pursuit_claims,
}

ATTACKS = {
    "other_players_objects": other_players_objects,
    "oversized": oversized,
    "truncated": truncated,
    "unknown_hashes_and_ids": unknown_hashes_and_ids,
    "vehicle_out_of_range": vehicle_out_of_range,
    "add_player_flood": add_player_flood,
    "bad_message_stream": bad_message_stream,
    "flood_10000_per_second": flood,
    "byte_flood": byte_flood,
    "undecodable_stream": undecodable_stream,
    "compressed_bomb": compressed_bomb,
}


def silent(port, answering, quiet):
    """A peer that connects and sends no message: it answers ENet for `answering` seconds, then
    stops answering at all for `quiet` seconds, as a frozen or unplugged machine would."""
    host = enet.Host(None, 1, 2, 0, 0)
    host.connect(enet.Address(b"127.0.0.1", port), 2, HANDSHAKE)
    end = time.time() + answering
    connected = False
    while time.time() < end:
        event = host.service(10)
        connected = connected or event.type == enet.EVENT_TYPE_CONNECT
    print(json.dumps({"silent": "connected" if connected else "no connection", "at": time.time()}), flush=True)
    time.sleep(quiet)
    print(json.dumps({"silent": "done", "at": time.time()}), flush=True)
    return 0 if connected else 1


def main():
    global HANDSHAKE
    args = sys.argv[1:]
    if args[0] == "--game-version":
        HANDSHAKE = version_word(args[1])
        args = args[2:]
    if args[0] == "--silent":
        return silent(int(args[1]), float(args[2]), float(args[3]))
    port = int(args[0])
    names = args[1:] or list(ATTACKS)
    for name in names:
        s = Session(port)
        if not s.open():
            print(json.dumps({"attack": name, "outcome": "no connection"}), flush=True)
            return 1
        players = len(s.players())
        started = time.time()
        (ATTACKS.get(name) or NAMED_ONLY[name])(s)
        outcome = s.finish()
        row = {"attack": name, "outcome": outcome, "reason": s.reason, "packets": s.sent,
               "players_seen": players, "seconds": round(time.time() - started, 2)}
        if hasattr(s, "flood_sent"):
            row["messages"] = s.flood_sent
        print(json.dumps(row), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
