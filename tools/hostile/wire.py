"""The game's wire forms as a peer writes them (see docs/network.md): call hashes, packed
integers, strings and framed messages. No network here, so tests and tools share it."""

SCENE, SPAWN, DESTROY, UPDATE, CLIENT_RPC, COMMAND, READY, ADD_PLAYER, REFUSED, OWNER = range(1, 11)


def version_word(text):
    """A game version "MAJOR.MINOR.PATCH" as the connect handshake carries it; None for none."""
    if not text:
        return 0
    major, minor, patch = (int(p) for p in text.split("."))
    return 0x01000000 | major << 16 | minor << 8 | patch


def fnv1a32(name):
    h = 0x811C9DC5
    for b in name.encode():
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h


def packed(v):
    out = bytearray()
    while v >= 0x80:
        out.append((v & 0x7F) | 0x80)
        v >>= 7
    out.append(v)
    return bytes(out)


def read_packed(data, pos):
    v, shift = 0, 0
    while pos < len(data) and shift < 35:
        b = data[pos]
        pos += 1
        v |= (b & 0x7F) << shift
        if not b & 0x80:
            return v, pos
        shift += 7
    raise ValueError("bad packed value")


def string(s):
    b = s.encode()
    return packed(len(b)) + b


def message(kind, body):
    return bytes([kind]) + packed(len(body)) + body
