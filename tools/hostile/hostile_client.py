#!/usr/bin/python3
"""A hostile multiplayer client for robustness tests: it speaks the game's wire framing over ENet
(docs/network.md) and runs a table of attacks against a server, one fresh connection per attack,
printing one JSON line per attack with what the server did to that connection:

    /usr/bin/python3 tools/hostile/hostile_client.py [--game-version V] [--from ADDRESS] [--for S] PORT [ATTACK ...]
    /usr/bin/python3 tools/hostile/hostile_client.py [--game-version V] --silent PORT ANSWERING_S QUIET_S

A server admits only peers of its own version (`interceptor --version` names it); without
--game-version the peer sends none and is refused at the door. --from sends from another
address of 127.0.0.0/8, so that a test can tell the attacker's connections from its players';
--for repeats the named attacks, each with fresh connections, until that many seconds have passed.

"kept" means the server is still talking to the peer when the attack ends; "closed" that it
disconnected the peer (with its reason when one came). The attacks of a stranger who stays within
every message limit are in strangers.py. Runs under the system Python, which has Debian's
python3-enet. It only ever connects to 127.0.0.1.
"""

import json
import struct
import sys
import time

import enet

import strangers
from session import Options, Session, add_player, command, local_host, vec3
from wire import (ADD_PLAYER, COMMAND, READY, SPAWN, UPDATE, fnv1a32, message, packed, string,
                  version_word)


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
    host = local_host()
    host.connect(enet.Address(b"127.0.0.1", port), 2, Options.handshake)
    end = time.time() + answering
    connected = False
    while time.time() < end:
        event = host.service(10)
        connected = connected or event.type == enet.EVENT_TYPE_CONNECT
    print(json.dumps({"silent": "connected" if connected else "no connection", "at": time.time()}), flush=True)
    time.sleep(quiet)
    print(json.dumps({"silent": "done", "at": time.time()}), flush=True)
    return 0 if connected else 1


def run_table_attack(port, name):
    s = Session(port)
    if not s.open():
        return {"outcome": "no connection"}
    players = len(s.players())
    (ATTACKS.get(name) or NAMED_ONLY[name])(s)
    outcome = s.finish()
    out = {"outcome": outcome, "reason": s.reason, "packets": s.sent, "players_seen": players}
    if hasattr(s, "flood_sent"):
        out["messages"] = s.flood_sent
    return out


def main():
    args = sys.argv[1:]
    repeat_for = 0
    while args and args[0].startswith("--") and args[0] != "--silent":
        flag, value = args[0], args[1]
        args = args[2:]
        if flag == "--game-version":
            Options.handshake = version_word(value)
        elif flag == "--from":
            Options.source = value
        elif flag == "--for":
            repeat_for = float(value)
    if args[0] == "--silent":
        return silent(int(args[1]), float(args[2]), float(args[3]))
    port = int(args[0])
    names = args[1:] or list(ATTACKS)
    began = time.time()
    while True:
        for name in names:
            started = time.time()
            out = strangers.ATTACKS[name](port) if name in strangers.ATTACKS else run_table_attack(port, name)
            if out["outcome"] in ("no connection", "no car"):
                print(json.dumps(dict(out, attack=name)), flush=True)
                return 1
            print(json.dumps(dict(out, attack=name, seconds=round(time.time() - started, 2), at=time.time())),
                  flush=True)
        if time.time() - began >= repeat_for:
            return 0
        time.sleep(0.5)


if __name__ == "__main__":
    sys.exit(main())
