"""Separate hosts on one machine for the network tests: each host a network namespace of its
own, all on one bridge that lives in a namespace of its own too, so nothing of the machine's
own networks is touched. A host's link can run through a VDE switch pair with a wirefilter
between them (delay and jitter); nftables on the bridge drops a share of the frames to and
from a host's port (loss) or all of them (a partition): the host's own sends succeed and its
packets vanish on the way, as on a real network.

    with Netlab(["s1", "c1", "c2"], filtered=["c1"]) as lab:
        server = lab.game("s1", BINARY, ["--server"])
        lab.set_delay("c1", 100, 20)
        lab.set_loss("c1", 5)
        lab.partition("c1"); ...; lab.heal("c1")

Every name carries this run's own prefix, so parallel runs cannot collide; everything made is
removed on the way out, on failure too, and on a later run if this one was killed. Needs root
and Debian's iproute2, nftables and vde2: `Netlab.unavailable()` says why not, for a skip.
"""

import atexit
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import uuid

from driver import Game

# Addresses of the benchmarking block (RFC 2544), made for test networks of this kind: they
# exist only inside this run's namespaces, which have no route anywhere else.
SUBNET = "198.18.0"
PREFIX = "icl"
# Each host has a network stack of its own: the game's own ports, as on a real network.
DISCOVERY_PORT = 7778
PROBE_PORT = 9999
ECHO = """
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", int(sys.argv[1])))
s.settimeout(float(sys.argv[2]))
try:
    while True:
        data, source = s.recvfrom(64)
        s.sendto(data, source)
except socket.timeout:
    pass
"""
PING = """
import socket, struct, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(0.6)
times = []
for i in range(int(sys.argv[3])):
    sent = time.time()
    s.sendto(struct.pack("<I", i), (sys.argv[1], int(sys.argv[2])))
    try:
        while struct.unpack("<I", s.recv(64))[0] != i:
            pass
        times.append((time.time() - sent) * 1000)
    except socket.timeout:
        pass
    time.sleep(0.01)
print(len(times), " ".join("%.1f" % t for t in times))
"""
TOOLS = ("ip", "nft", "vde_switch", "wirefilter")


def _run(*args, check=True):
    return subprocess.run(list(args), capture_output=True, text=True, check=check)


def _alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


def _remove_stale():
    """Namespaces of earlier runs whose process is gone (killed before it could clean up)."""
    listed = _run("ip", "netns", "list", check=False).stdout.split("\n")
    for line in listed:
        name = line.split(" ")[0]
        parts = name.split("-")
        if len(parts) >= 3 and parts[0] == PREFIX and parts[1].isdigit() and not _alive(int(parts[1])):
            _run("ip", "netns", "del", name, check=False)


class Netlab:
    @staticmethod
    def unavailable():
        """Why these tests cannot run here, or None."""
        if os.geteuid() != 0:
            return "making network namespaces needs root (CI runs as root)"
        missing = [t for t in TOOLS if not shutil.which(t)]
        if missing:
            return "%s not installed (Debian: iproute2 nftables vde2, see tools/debian-packages.txt)" % ", ".join(missing)
        probe = "%s-%d-probe" % (PREFIX, os.getpid())
        r = _run("ip", "netns", "add", probe, check=False)
        if r.returncode != 0:
            return "this machine does not allow network namespaces: " + r.stderr.strip()
        _run("ip", "netns", "del", probe, check=False)
        return None

    def __init__(self, hosts, filtered=()):
        self.hosts = list(hosts)
        self.filtered = set(filtered)
        self.run_id = "%s-%d-%s" % (PREFIX, os.getpid(), uuid.uuid4().hex[:6])
        self.dir = tempfile.mkdtemp(prefix=self.run_id + "-")
        self.namespaces = []
        self.processes = []  # (Popen, log file)
        self.games = []
        self._closed = False

    # ---- names -------------------------------------------------------------------------
    def ns(self, host):
        return "%s-%s" % (self.run_id, host)

    def address(self, host):
        return "%s.%d" % (SUBNET, 10 + self.hosts.index(host))

    # ---- building and removing -----------------------------------------------------------
    def __enter__(self):
        _remove_stale()
        atexit.register(self.close)
        self._old_term = signal.signal(signal.SIGTERM, self._on_signal)
        try:
            self._build()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def _on_signal(self, signum, frame):
        self.close()
        raise SystemExit(128 + signum)

    def _netns(self, name):
        _run("ip", "netns", "add", name)
        self.namespaces.append(name)
        _run("ip", "-n", name, "link", "set", "lo", "up")

    def _daemon(self, name, args):
        """A helper process of the lab: its console stays open on a pipe (the VDE tools end
        when their standard input closes) and its output goes to a log in the lab's folder."""
        log = open(os.path.join(self.dir, name + ".log"), "w")
        p = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=log, stderr=subprocess.STDOUT)
        self.processes.append((p, log))
        return p

    def _wait_for_link(self, ns, link, seconds=10):
        end = time.time() + seconds
        while time.time() < end:
            if _run("ip", "-n", ns, "link", "show", link, check=False).returncode == 0:
                return
            time.sleep(0.05)
        raise RuntimeError("%s did not appear in %s; see %s" % (link, ns, self.dir))

    def _build(self):
        bridge = self.ns("br")
        self._netns(bridge)
        _run("ip", "-n", bridge, "link", "add", "br0", "type", "bridge")
        _run("ip", "-n", bridge, "link", "set", "br0", "up")
        for host in self.hosts:
            ns = self.ns(host)
            self._netns(ns)
            port = "p-" + host  # the host's port on the bridge
            if host in self.filtered:
                inner = os.path.join(self.dir, host + ".in")
                outer = os.path.join(self.dir, host + ".out")
                self._daemon(host + "-switch-in", ["ip", "netns", "exec", ns, "vde_switch", "-tap", "eth0",
                                                   "-sock", inner])
                self._daemon(host + "-switch-out", ["ip", "netns", "exec", bridge, "vde_switch", "-tap", port,
                                                    "-sock", outer])
                self._wait_for_link(ns, "eth0")
                self._wait_for_link(bridge, port)
                self._daemon(host + "-wirefilter", ["wirefilter", "-v", "%s:%s" % (inner, outer),
                                                    "-M", os.path.join(self.dir, host + ".mgmt")])
            else:
                _run("ip", "-n", bridge, "link", "add", port, "type", "veth", "peer", "name", "eth0", "netns", ns)
            _run("ip", "-n", bridge, "link", "set", port, "master", "br0", "up")
            _run("ip", "-n", ns, "addr", "add", self.address(host) + "/24", "brd", "+", "dev", "eth0")
            _run("ip", "-n", ns, "link", "set", "eth0", "up")
        self._nft("add table bridge lab")
        for host in self.hosts:
            # One chain per host, so that one host's conditions change alone.
            self._nft("add chain bridge lab %s { type filter hook forward priority 0 ; policy accept ; }" % host)
        for host in self.filtered:
            self._wait_for_mgmt(host)

    def _wait_for_mgmt(self, host, seconds=10):
        path = os.path.join(self.dir, host + ".mgmt")
        end = time.time() + seconds
        while time.time() < end and not os.path.exists(path):
            time.sleep(0.05)
        if not os.path.exists(path):
            raise RuntimeError("the wirefilter of %s did not start; see %s" % (host, self.dir))

    def close(self):
        if self._closed:
            return
        self._closed = True
        for g in self.games:
            try:
                g.close(timeout=10)
            except Exception:  # a game that already failed must not keep the rest from going
                pass
        for p, log in reversed(self.processes):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
            if p.stdin:
                p.stdin.close()
            log.close()
        for ns in reversed(self.namespaces):
            _run("ip", "netns", "del", ns, check=False)
        shutil.rmtree(self.dir, ignore_errors=True)
        if getattr(self, "_old_term", None) is not None:
            signal.signal(signal.SIGTERM, self._old_term)

    # ---- what runs on a host -------------------------------------------------------------
    def game(self, host, binary, extra_args=(), **kw):
        """The game as a process of `host`, looking for games on that host's network."""
        kw.setdefault("discovery_port", DISCOVERY_PORT)
        g = Game(binary, extra_args=["--discovery", "network"] + list(extra_args),
                 prefix=["ip", "netns", "exec", self.ns(host)], **kw)
        self.games.append(g)
        return g

    def popen(self, host, args):
        """A process of `host` whose output the caller reads (it should end by itself)."""
        return subprocess.Popen(["ip", "netns", "exec", self.ns(host)] + list(args), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)

    def measure(self, source, target, count=100):
        """Round trips of small UDP probes from `source` to `target`: (the share answered, the
        median round trip in ms), so a test can show the link it played over."""
        echo = self.popen(target, ["python3", "-c", ECHO, str(PROBE_PORT), "3"])
        time.sleep(0.3)
        ping = self.popen(source, ["python3", "-c", PING, self.address(target), str(PROBE_PORT), str(count)])
        out, _ = ping.communicate(timeout=count * 0.7 + 10)
        echo.wait(timeout=10)
        echo.stdout.close()
        echo.stderr.close()
        answered, *times = out.split()
        times = sorted(float(t) for t in times)
        return int(answered) / count, times[len(times) // 2] if times else None

    # ---- the link's conditions -----------------------------------------------------------
    def _nft(self, rule):
        _run("ip", "netns", "exec", self.ns("br"), "nft", rule)

    def _wirefilter(self, host, command):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(5)
            s.connect(os.path.join(self.dir, host + ".mgmt"))
            s.sendall((command + "\n").encode())
            time.sleep(0.1)

    def set_delay(self, host, ms, jitter_ms=0):
        """Every packet on the host's link, each way, waits `ms` ± `jitter_ms` (uniformly)."""
        if host not in self.filtered:
            raise ValueError(host + " was not given a filtered link")
        self._wirefilter(host, "delay %d+%dU" % (ms, jitter_ms) if jitter_ms else "delay %d" % ms)

    def _set_rules(self, host, match):
        self._nft("flush chain bridge lab " + host)
        if match is not None:
            for side in ("iifname", "oifname"):
                self._nft('add rule bridge lab %s %s "p-%s" %s drop' % (host, side, host, match))

    def set_loss(self, host, percent):
        """Drops `percent` of the frames from and to the host, each way, at random."""
        self._set_rules(host, "numgen random mod 100 < %d" % percent if percent else None)

    def partition(self, host):
        """Cuts the host off: nothing in or out on its link until heal()."""
        self._set_rules(host, "")

    def heal(self, host):
        self._set_rules(host, None)
