#!/usr/bin/env python3
"""Builds the wire compression dictionary (platform/net/wire_dictionary.bin) from the game's own
packets: runs a dedicated server with bots (tools/soak/soak.py) with IC_WIRE_CAPTURE set, so that
every process writes what its network layer sends, then trains a zstd dictionary on the packets
of channel 1, the one whose packets are compressed one by one (channel 0 is a stream, which its
own history serves better than a dictionary).

    tools/wire/train_dictionary.py --binary build/release/interceptor --bots 12 --seconds 100
    tools/wire/train_dictionary.py --captures DIR        # packets captured before

Both ends of a connection must hold the same dictionary: a new one is a new codec, so add a
`Codec` in platform/net/WireCompression.h (and give --dict-id its number) when you commit one."""

import argparse
import glob
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def packets(path):
    """(channel, peer, bytes) of each packet in one capture file."""
    with open(path, "rb") as f:
        data = f.read()
    i = 0
    while i + 9 <= len(data):
        channel = data[i]
        peer, n = struct.unpack_from("<II", data, i + 1)
        yield channel, peer, data[i + 9:i + 9 + n]
        i += 9 + n


def capture(opts, out_dir):
    env = dict(os.environ, IC_WIRE_CAPTURE=out_dir)
    cmd = [sys.executable, os.path.join(ROOT, "tools", "soak", "soak.py"), "--binary", opts.binary,
           "--bots", str(opts.bots), "--seconds", str(opts.seconds), "--warmup", "0"]
    subprocess.run(cmd, env=env, check=True, stdout=subprocess.DEVNULL)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--binary", help="an interceptor binary to capture packets from")
    ap.add_argument("--bots", type=int, default=8)
    ap.add_argument("--seconds", type=float, default=90)
    ap.add_argument("--captures", help="a folder of packets-*.bin captured before")
    ap.add_argument("--max-samples", type=int, default=60000)
    ap.add_argument("--size", type=int, default=8192, help="dictionary bytes")
    ap.add_argument("--dict-id", type=int, default=1)
    ap.add_argument("--out", default=os.path.join(ROOT, "platform", "net", "wire_dictionary.bin"))
    opts = ap.parse_args()
    if not opts.binary and not opts.captures:
        ap.error("give --binary or --captures")
    with tempfile.TemporaryDirectory(prefix="ic-wire-") as work:
        captures = opts.captures
        if not captures:
            captures = os.path.join(work, "captures")
            os.mkdir(captures)
            capture(opts, captures)
        files = sorted(glob.glob(os.path.join(captures, "packets-*.bin")))
        train(opts, work, [p for f in files for c, _, p in packets(f) if c == 1])


def train(opts, work, found):
    if not found:
        sys.exit("no packets of channel 1 captured")
    # An even spread over the whole run and over every process.
    stride = max(1, len(found) // opts.max_samples)
    samples = os.path.join(work, "samples")
    os.mkdir(samples)
    for i, p in enumerate(found[::stride]):
        with open(os.path.join(samples, f"{i:06d}"), "wb") as f:
            f.write(p)
    out = opts.out
    subprocess.run(["zstd", "--train", "-q", "-r", samples, "-o", out, f"--maxdict={opts.size}",
                    f"--dictID={opts.dict_id}", "-f"], check=True)
    print(f"{out}: {os.path.getsize(out)} bytes from {len(found[::stride])} of {len(found)} packets")


if __name__ == "__main__":
    main()
