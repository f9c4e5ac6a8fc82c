"""A scripted ENet peer for the network tests: connects to a game's port and sends a table of
malformed messages on channel 0, servicing its host between sends. Runs under the system
Python, which has Debian's python3-enet.

    /usr/bin/python3 enet_peer.py GAME_VERSION PORT HEX_PACKET...
"""

import os
import sys
import time

import enet

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "hostile"))
from wire import version_word  # noqa: E402


def main():
    handshake = version_word(sys.argv[1])
    port = int(sys.argv[2])
    packets = [bytes.fromhex(h) for h in sys.argv[3:]]
    host = enet.Host(None, 1, 2, 0, 0)
    peer = host.connect(enet.Address(b"127.0.0.1", port), 2, handshake)
    deadline = time.time() + 5
    connected = False
    while time.time() < deadline and not connected:
        event = host.service(20)
        connected = event.type == enet.EVENT_TYPE_CONNECT
    if not connected:
        print("no connection", flush=True)
        return 1
    dropped = False

    def service(until):
        nonlocal dropped
        while time.time() < until:
            dropped |= host.service(5).type == enet.EVENT_TYPE_DISCONNECT

    for p in packets:
        peer.send(0, enet.Packet(p, enet.PACKET_FLAG_RELIABLE))
        host.flush()
        service(time.time() + 0.05)
    service(time.time() + 0.5)
    if dropped:
        # The server let us go (a refusal at the door, or a limit): the table did not reach it.
        print("dropped by the server", flush=True)
        return 1
    peer.disconnect()
    end = time.time() + 0.3
    while time.time() < end:
        host.service(10)
    print("sent", len(packets), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
