"""A crowd of ENet peers that fills a game's places: N connections to a port, each answered, held
until standard input closes. Runs under the system Python, which has Debian's python3-enet.

    /usr/bin/python3 enet_crowd.py PORT N VERSION

VERSION is the game version the peers claim with their connect (a server admits only its own).

Prints "connected N" once every one of them is connected (or "connected K" with fewer after
20 s), then keeps them answered; at the end of its input it disconnects them and exits.
"""

import os
import select
import sys
import time

import enet

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "hostile"))
from wire import version_word  # noqa: E402


def main():
    port, n, handshake = int(sys.argv[1]), int(sys.argv[2]), version_word(sys.argv[3])
    hosts = [enet.Host(None, 1, 2, 0, 0) for _ in range(n)]
    for h in hosts:
        h.connect(enet.Address(b"127.0.0.1", port), 2, handshake)
    connected = set()

    def service():
        for i, h in enumerate(hosts):
            event = h.service(0)
            while event is not None and event.type != enet.EVENT_TYPE_NONE:
                if event.type == enet.EVENT_TYPE_CONNECT:
                    connected.add(i)
                elif event.type == enet.EVENT_TYPE_DISCONNECT:
                    connected.discard(i)
                event = h.check_events()

    deadline = time.time() + 20
    while len(connected) < n and time.time() < deadline:
        service()
        time.sleep(0.005)
    print("connected", len(connected), flush=True)
    while True:
        service()
        ready, _, _ = select.select([sys.stdin], [], [], 0.005)
        if ready and not sys.stdin.readline():
            break
    for h in hosts:
        for p in h.peers:
            p.disconnect()
        h.service(0)
        h.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
