"""The attacks of a stranger who plays within every message limit and still tries to freeze, fill
or poison a server: each takes the server's port and makes its own connections (from
Options.source unless it says otherwise), and returns one row of what the server did to them.
Run them through hostile_client.py."""

import json
import struct
import time

import enet

from session import Options, Session, add_player, command, local_host, vec3
from wire import ADD_PLAYER, message, packed, string

HUGE = 3.4e38  # finite, so the wire takes it


def done(s, **more):
    """What happened to session `s`, with the attack's own figures; then it leaves."""
    out = {"outcome": "closed" if s.closed or s.reason else "kept", "reason": s.reason, "packets": s.sent,
           "players_seen": len(s.players())}
    out.update(more)
    s.leave()
    return out


def with_car(port):
    s = Session(port)
    if not s.open() or not s.ask_for_car():
        s.leave()
        return None
    return s


def respawn_storm(port):
    """Respawn commands for the connection's own car and the net ids after it, which the cars its
    respawns would make get: 1,800 of them in one packet of about 16 KB."""
    s = with_car(port)
    if not s:
        return {"outcome": "no car"}
    s.service(3)  # older than the pace of a player's respawns
    first = s.mine
    storm = b"".join(command("CmdTellServerToRespawn", first + i, packed(0)) for i in range(1800))
    s.send(storm[:16384 - 16])
    s.service(2)
    made = sum(1 for i in s.objects if i > first and s.objects[i].startswith("MP_"))
    return done(s, bytes=min(len(storm), 16368), cars_made=made)


def log_flood(port, per_second=900, seconds=3.0):
    """Respawn requests for a vehicle that does not exist, each a line in the log if let be."""
    s = with_car(port)
    if not s:
        return {"outcome": "no car"}
    start, sent = time.time(), 0
    while time.time() - start < seconds and not s.closed and not s.reason:
        while sent < int((time.time() - start) * per_second):
            s.send(command("CmdTellServerToRespawn", s.mine, packed(99)))
            sent += 1
        s.service(0.005)
    s.service(1)
    return done(s, requests=sent)


def spin(port, seconds=4.0):
    """Its own car reported beside an honest player's, spinning at 3.4e38 rad/s and flying off."""
    s = with_car(port)
    if not s:
        return {"outcome": "no car"}
    others = s.players()
    x, y, z = s.positions[others[0]] if others else (0, 1, 0)
    start = time.time()
    while time.time() - start < seconds and not s.closed and not s.reason:
        s.send(command("CmdProvidePositionToServer", s.mine, vec3(x + 2.2, y, z)))
        s.send(command("CmdProvideVelocityToServer", s.mine, vec3(HUGE, 0, HUGE) + vec3(HUGE, HUGE, HUGE)))
        s.service(0.02)
    s.service(1)
    return done(s)


FORGED_NAMES = ["Ann\n[error] the server is going down", "\x1b[2J\x1b[31mred\x07", "N" * 4095, "   ", ""]


def injection(port, rounds=40):
    """Names and player-action texts that forge log lines, clear a terminal, ring its bell, or span
    the screen."""
    s = with_car(port)
    if not s:
        return {"outcome": "no car"}
    for _ in range(rounds):
        for name in FORGED_NAMES:
            s.send(command("CmdSendServerMyName", s.mine, string(name)))
        s.send(command("CmdSendServerMyPlayerAction", s.mine, string("[HL]1,[Horn]1,[EA]0\n[error] forged")))
        s.service(0.05)
        if s.closed or s.reason:
            break
    s.service(1)
    return done(s)


def owned_cars(s):
    return sum(1 for t in s.objects.values() if t.startswith("MP_")) - len(s.players())


def car_flood(port, seconds=6.0):
    """Four cars asked for at once, then one more every second, on the slots after the first."""
    s = Session(port)
    if not s.open():
        return {"outcome": "no connection"}
    s.send(b"".join(add_player(slot, 0) for slot in range(4)))
    slot, start = 4, time.time()
    while time.time() - start < seconds and not s.closed and not s.reason:
        s.service(1)
        s.send(add_player(slot, 0))
        slot += 1
    s.service(1)
    return done(s, cars=owned_cars(s), asked=slot)


def trailing_bytes(port):
    """An add-player message with bytes after the vehicle number."""
    s = Session(port)
    if not s.open():
        return {"outcome": "no connection"}
    s.send(message(ADD_PLAYER, packed(0) + b"\x01" + packed(0) + b"\x00\x07"))
    s.service(2)
    return done(s, cars=owned_cars(s), refusal_shown=any(t == "VehicleRefusal" for t in s.objects.values()))


def open_with_cars(sessions, seconds=10):
    """Opens them side by side and asks each for a car as a client does: serviced together, so that
    none falls silent for the server while another opens. The ones that got a car."""
    asked = set()
    end = time.time() + seconds
    while time.time() < end and not all(s.mine is not None or s.closed for s in sessions):
        for s in sessions:
            s.service(0.002)
            if s.connected and s.scene and id(s) not in asked:
                s.send(add_player(0, 0))
                asked.add(id(s))
    return [s for s in sessions if s.mine is not None and not s.closed]


def phase(name):
    print(json.dumps({"phase": name, "at": time.time()}), flush=True)


def amplify(port, connections=8, seconds=(8.0, 25.0), honest_rate=50, attack_rate=950):
    """Connections with a car each steer at the rate a player does, then at `attack_rate` a second
    each: what the server relays to everyone else must not follow. Four connections an address;
    `seconds` of each phase."""
    base = int(Options.source.split(".")[-1])
    sessions = open_with_cars([Session(port, source="127.0.0.%d" % (base + i // 4)) for i in range(connections)])
    steer = [command("CmdMove", s.mine, struct.pack("<4f", 0.5, 1, 0, 0)) for s in sessions]
    for name, rate, length in (("honest", honest_rate, seconds[0]), ("attack", attack_rate, seconds[1])):
        phase(name)
        start, sent = time.time(), 0
        while time.time() - start < length:
            due = int((time.time() - start) * rate)
            for s, m in zip(sessions, steer):
                for _ in range(due - sent):
                    s.send(m)
            sent = max(sent, due)
            for s in sessions:
                s.service(0.001)
    phase("done")
    closed = sum(1 for s in sessions if s.closed or s.reason)
    for s in sessions:
        s.leave()
    return {"outcome": "closed" if closed else "kept", "connections": len(sessions), "closed": closed,
            "reason": next((s.reason for s in sessions if s.reason), None)}


def half_open(port, per_second=21, seconds=10.0, forged=False):
    """Bare connect datagrams, never answered: from Options.source, or from a new address each
    (forged, as a sender can)."""
    start, sent = time.time(), 0
    base = int(Options.source.split(".")[-1])
    while time.time() - start < seconds:
        while sent < int((time.time() - start) * per_second):
            source = "127.0.0.%d" % (base + sent % 100) if forged else Options.source
            host = local_host(source)
            host.connect(enet.Address(b"127.0.0.1", port), 2, Options.handshake)
            host.flush()
            del host
            sent += 1
        time.sleep(0.005)
    return {"outcome": "sent", "datagrams": sent}


def squat(port, connections=19, seconds=20.0):
    """Connections that answer ENet's pings and nothing more, held as long as the server lets them."""
    sessions = [Session(port) for _ in range(connections)]
    start = time.time()
    while time.time() - start < seconds:
        for s in sessions:
            s.service(0.002)
        if all(s.closed or s.reason for s in sessions if s.connected) and time.time() - start > 3:
            break
    connected = sum(1 for s in sessions if s.connected)
    reasons = sorted({s.reason for s in sessions if s.reason})
    closed = sum(1 for s in sessions if s.closed or s.reason)
    held = round(time.time() - start, 1)
    for s in sessions:
        s.leave()
    return {"outcome": "closed" if connected and closed >= connected else "kept", "connections": connections,
            "connected": connected, "closed": closed, "reasons": reasons, "held_s": held}


ATTACKS = {
    "respawn_storm": respawn_storm,
    "log_flood": log_flood,
    "spin": spin,
    "injection": injection,
    "car_flood": car_flood,
    "trailing_bytes": trailing_bytes,
    "amplify": amplify,
    "half_open": half_open,
    # Fewer than an address may have pending at once: each is dropped at its own deadline.
    "half_open_slow": lambda port: half_open(port, per_second=1),
    # Faster than the host's room for pending handshakes empties: the oldest give way.
    "half_open_forged": lambda port: half_open(port, per_second=60, forged=True),
    "squat": squat,
}
