#!/usr/bin/env python3
"""Soak run of the multiplayer town on this machine, loopback only: a dedicated server and N bot
clients (`interceptor --bot`) for a given time. The server writes a load line every few seconds
(frame cost, bytes per client per second, object counts, resident memory); each bot writes a
progress line. The run passes when no process died, the server's memory after the first minute
grew by no more than --max-growth percent, its object counts did not grow, and every bot was
still driving in its last report.

    tools/soak/soak.py --binary build/ci/interceptor --bots 16 --seconds 1800   # the long run
    tools/soak/soak.py --binary build/ci/interceptor --bots 16 --seconds 150    # a short one

With --mode pursuit the server runs an online pursuit (rounds of --round-seconds) that the bots
play as police and getaway; the report counts the rounds played to their end and how each
ended, and --outcomes police,getaway makes the run fail unless rounds ended with each of those
winners.

    tools/soak/soak.py --binary build/ci/interceptor --bots 6 --seconds 600 --mode pursuit \
        --round-seconds 60 --outcomes police,getaway

Prints a summary and writes the figures as JSON (--json)."""

import argparse
import json
import os
import re
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

LOAD = re.compile(r"Server load: (.*)$")
BOT = re.compile(r"Bot (Bot\d+): (phase=.*)$")
ROUND_END = re.compile(r"Pursuit round (\d+) ended: (\w+) win \(([^)]*)\)")
# What a bot is doing while it plays: free drive, and a pursuit's own phases.
PLAYING = ("driving", "crashing", "stuck", "waiting", "held", "chasing", "fleeing")
PAIR = re.compile(r"(\w+)=(\S+)")


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def pairs(text):
    out = {}
    for k, v in PAIR.findall(text):
        try:
            out[k] = float(v)
        except ValueError:
            out[k] = v
    return out


def rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


class Process:
    def __init__(self, args, log_path, env):
        self.log_path = log_path
        self.log = open(log_path, "wb")
        self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=self.log, env=env)

    def text(self):
        self.log.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def alive(self):
        return self.proc.poll() is None

    def stop(self):
        if self.alive():
            self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.log.close()


def run(opts):
    work = tempfile.mkdtemp(prefix="ic-soak-")
    port = opts.port or free_port()
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
    common = ["--port", str(port)]
    game = []
    if getattr(opts, "mode", "freedrive") == "pursuit":
        game = ["--mode", "pursuit", "--round-seconds", str(opts.round_seconds)]
    # Every bot connects from this machine's one address.
    server = Process([opts.binary, "--server", "--data-dir", os.path.join(work, "server"), "--seed", "1",
                      "--stats-every", str(opts.stats_every), "--connections-per-address", str(opts.bots + 4)]
                     + game + common, os.path.join(work, "server.log"), env)
    deadline = time.time() + 60
    while "Dedicated server on port" not in server.text():
        if not server.alive() or time.time() > deadline:
            server.stop()
            sys.exit("the server did not start; log in " + server.log_path)
        time.sleep(0.2)
    bots = []
    for i in range(opts.bots):
        bots.append(Process([opts.binary, "--bot", "127.0.0.1", "--data-dir", os.path.join(work, f"bot{i + 1}"),
                             "--seed", str(i + 1)] + common, os.path.join(work, f"bot{i + 1}.log"), env))
        time.sleep(opts.stagger)
    start = time.time()
    rss = []  # (seconds since the bots started, KiB)
    died = []
    while time.time() - start < opts.seconds:
        time.sleep(min(opts.sample_every, max(0.1, opts.seconds - (time.time() - start))))
        r = rss_kib(server.proc.pid)
        if r is not None:
            rss.append((time.time() - start, r))
        for p in [server] + bots:
            if not p.alive() and p not in died:
                died.append(p)
        if server in died:
            break
    server_text = server.text()
    bot_texts = [b.text() for b in bots]
    for b in bots:
        b.stop()
    server.stop()
    return analyse(opts, work, server, server_text, bots, bot_texts, rss, died)


def analyse(opts, work, server, server_text, bots, bot_texts, rss, died):
    loads = [pairs(m.group(1)) for m in map(LOAD.search, server_text.splitlines()) if m]
    warm = opts.warmup
    period = opts.stats_every
    steady = [l for i, l in enumerate(loads) if (i + 1) * period > warm and l.get("clients", 0) == opts.bots]
    if not steady:
        steady = loads[-3:]
    report = {"bots": opts.bots, "seconds": opts.seconds, "logs": work, "load_lines": len(loads)}
    problems = []
    for p in died:
        problems.append(f"{os.path.basename(p.log_path)} ended early (exit {p.proc.returncode})")
    if steady:
        report["clients"] = steady[-1].get("clients")
        report["frame_ms_median"] = statistics.median(l["frame_ms_median"] for l in steady)
        report["frame_ms_p99"] = statistics.median(l["frame_ms_p99"] for l in steady)
        report["frame_ms_p99_worst"] = max(l["frame_ms_p99"] for l in steady)
        report["frame_ms_max"] = max(l["frame_ms_max"] for l in steady)
        for k in ("sent_B_per_client_s", "received_B_per_client_s", "layer_B_per_client_s", "floor_B_per_client_s",
                  "compressed_B_per_client_s", "codec_ms_per_frame"):
            report[k] = statistics.mean(l.get(k, 0) for l in steady)
        if report["floor_B_per_client_s"] > 0:
            report["sent_over_floor"] = report["sent_B_per_client_s"] / report["floor_B_per_client_s"]
            report["layer_over_floor"] = report["layer_B_per_client_s"] / report["floor_B_per_client_s"]
        # What one player's connection costs the server's data allowance.
        report["sent_MB_per_player_hour"] = report["sent_B_per_client_s"] * 3600 / 1e6
        first, last = steady[0], steady[-1]
        report["net_objects"] = [int(first["net_objects"]), int(last["net_objects"])]
        report["scene_objects"] = [int(first["scene_objects"]), int(last["scene_objects"])]
        # A car that is being replaced after a wreck may be counted twice for a moment.
        if last["net_objects"] > first["net_objects"] + opts.bots // 4 + 1:
            problems.append(f"the server's networked objects grew from {first['net_objects']:.0f} to {last['net_objects']:.0f}")
        if last["scene_objects"] > first["scene_objects"] * 1.05 + 50:
            problems.append(f"the server's scene objects grew from {first['scene_objects']:.0f} to {last['scene_objects']:.0f}")
    else:
        problems.append("the server wrote no load line")
    after = [r for t, r in rss if t >= warm]
    if len(after) >= 2:
        report["rss_kib"] = [after[0], after[-1], max(after)]
        growth = 100.0 * (after[-1] - after[0]) / after[0]
        report["rss_growth_percent"] = growth
        if growth > opts.max_growth:
            problems.append(f"the server's memory grew {growth:.1f} % after the first minute")
    driving = 0
    report["bot_states"] = {}
    for b, text in zip(bots, bot_texts):
        lines = [pairs(m.group(2)) for m in map(BOT.search, text.splitlines()) if m]
        name = os.path.basename(b.log_path)[:-4]
        # Driving at the end: still in the town, and moving over its last few reports (a car
        # being replaced after a wreck may sit out one of them).
        recent = lines[-4:]
        ok = len(recent) >= 2 and recent[-1]["phase"] in PLAYING \
            and recent[-1]["driven_m"] > recent[0]["driven_m"] + 5
        last = lines[-1] if lines else {}
        report["bot_states"][name] = {k: last.get(k) for k in ("phase", "joins", "cars", "driven_m", "crashes", "honks", "lights")}
        if ok:
            driving += 1
        else:
            problems.append(f"{name} was not driving at the end ({last or 'no report'})")
    report["bots_driving"] = driving
    if getattr(opts, "mode", "freedrive") == "pursuit":
        ends = [m.groups() for m in map(ROUND_END.search, server_text.splitlines()) if m]
        report["rounds_ended"] = len(ends)
        outcomes = {}
        for _, winner, how in ends:
            outcomes[f"{winner}:{how}"] = outcomes.get(f"{winner}:{how}", 0) + 1
        report["round_outcomes"] = outcomes
        winners = {w for _, w, _ in ends}
        for need in filter(None, (getattr(opts, "outcomes", "") or "").split(",")):
            if need not in winners:
                problems.append(f"no round ended with a {need} win ({outcomes or 'no round ended'})")
    report["problems"] = problems
    report["passed"] = not problems
    return report


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--binary", required=True)
    ap.add_argument("--bots", type=int, default=16)
    ap.add_argument("--seconds", type=float, default=1800)
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--stats-every", type=float, default=10)
    ap.add_argument("--sample-every", type=float, default=5, help="seconds between memory samples")
    ap.add_argument("--warmup", type=float, default=60, help="seconds left out of the memory and object checks")
    ap.add_argument("--stagger", type=float, default=0.5, help="seconds between bot starts")
    ap.add_argument("--max-growth", type=float, default=5, help="percent of memory growth allowed after the warm-up")
    ap.add_argument("--mode", choices=("freedrive", "pursuit"), default="freedrive", help="the server's game")
    ap.add_argument("--round-seconds", type=float, default=60, help="a pursuit round's clock")
    ap.add_argument("--outcomes", default="", help="winners some round must have had: police,getaway")
    ap.add_argument("--json", help="write the figures here")
    opts = ap.parse_args()
    report = run(opts)
    text = json.dumps(report, indent=2, sort_keys=True)
    if opts.json:
        with open(opts.json, "w") as f:
            f.write(text + "\n")
    print(text)
    print("PASS" if report["passed"] else "FAIL: " + "; ".join(report["problems"]))
    sys.exit(0 if report["passed"] else 1)


if __name__ == "__main__":
    main()
