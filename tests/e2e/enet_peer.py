"""A scripted ENet peer for the network tests: connects to a game's port and sends a table of
malformed messages on channel 0, servicing its host between sends. Runs under the system
Python, which has Debian's python3-enet.

    /usr/bin/python3 enet_peer.py PORT HEX_PACKET...
"""

import sys
import time

import enet


def main():
    port = int(sys.argv[1])
    packets = [bytes.fromhex(h) for h in sys.argv[2:]]
    host = enet.Host(None, 1, 2, 0, 0)
    peer = host.connect(enet.Address(b"127.0.0.1", port), 2)
    deadline = time.time() + 5
    connected = False
    while time.time() < deadline and not connected:
        event = host.service(20)
        connected = event.type == enet.EVENT_TYPE_CONNECT
    if not connected:
        print("no connection", flush=True)
        return 1
    for p in packets:
        peer.send(0, enet.Packet(p, enet.PACKET_FLAG_RELIABLE))
        host.flush()
        end = time.time() + 0.05
        while time.time() < end:
            host.service(5)
    end = time.time() + 0.5
    while time.time() < end:
        host.service(10)
    peer.disconnect()
    end = time.time() + 0.3
    while time.time() < end:
        host.service(10)
    print("sent", len(packets), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
