"""Bot clients under a dedicated server between real processes: the soak tool's short run
(every bot joins from the lobby and drives, the server reports its frame cost and bytes per
client, the object count holds), and a bot that rejoins when its server goes and comes back."""

import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import types
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools", "soak"))
import soak  # noqa: E402

BINARY = os.environ["IC_BINARY"]
TOWN_TRAFFIC = 32
# Beside the cars, the town keeps one networked object of its own: its time of day.
TOWN_OBJECTS = TOWN_TRAFFIC + 1
# A sanitizer build keeps freed memory in quarantine, so its resident size climbs for a while
# whatever the game does; there the memory check is left to the long run of a normal build.
MAX_GROWTH = 1000 if "ASAN_OPTIONS" in os.environ else 10


class Soak(unittest.TestCase):
    def test_a_short_soak_of_three_bots_passes_with_the_server_figures(self):
        opts = types.SimpleNamespace(binary=BINARY, bots=3, seconds=40, port=0, stats_every=3, sample_every=2,
                                     warmup=15, stagger=0.2, max_growth=MAX_GROWTH, json=None)
        report = soak.run(opts)
        self.assertTrue(report["passed"], report)
        self.assertEqual(report["clients"], 3)
        self.assertEqual(report["bots_driving"], 3)
        # The three cars and the town's own, no more and no fewer at the start and the end.
        self.assertEqual(report["net_objects"][0], 3 + TOWN_OBJECTS, report)
        self.assertIn(report["net_objects"][1], (3 + TOWN_OBJECTS, 4 + TOWN_OBJECTS), report)
        self.assertGreater(report["frame_ms_median"], 0)
        self.assertGreaterEqual(report["frame_ms_p99"], report["frame_ms_median"])
        self.assertGreater(report["floor_B_per_client_s"], 0)
        # What went on the wire: the layer's messages compressed (docs/network.md, Compression)
        # with the transport's headers, less the unreliable updates the transport throttles
        # when a slow server falls behind.
        self.assertLess(report["compressed_B_per_client_s"], 0.8 * report["layer_B_per_client_s"])
        self.assertGreater(report["sent_B_per_client_s"], 0.8 * report["compressed_B_per_client_s"])
        self.assertGreater(report["sent_MB_per_player_hour"], 0)
        self.assertGreaterEqual(report["layer_B_per_client_s"], report["floor_B_per_client_s"])
        for name, state in report["bot_states"].items():
            self.assertGreater(state["driven_m"], 20, name)
            self.assertGreaterEqual(state["cars"], 1, name)

    def test_a_short_pursuit_soak_of_three_bots_plays_rounds_to_their_end(self):
        # The long run (ten minutes, six bots, both outcomes) is the soak tool's; this keeps its
        # pursuit mode working: bots as police and getaway, rounds that end, nothing left over.
        opts = types.SimpleNamespace(binary=BINARY, bots=3, seconds=60, port=0, stats_every=3, sample_every=2,
                                     warmup=20, stagger=0.2, max_growth=MAX_GROWTH, json=None, mode="pursuit",
                                     round_seconds=10, outcomes="")
        report = soak.run(opts)
        self.assertTrue(report["passed"], report)
        self.assertEqual(report["bots_driving"], 3)
        self.assertGreaterEqual(report["rounds_ended"], 2, report["round_outcomes"])
        for outcome in report["round_outcomes"]:
            self.assertIn(outcome, ("police:busted", "police:wrecked", "getaway:escaped"), report["round_outcomes"])
        # The cars, the town's own object and the round's, at the start and the end.
        self.assertEqual(report["net_objects"][0], 3 + TOWN_OBJECTS + 1, report)
        self.assertIn(report["net_objects"][1], (3 + TOWN_OBJECTS + 1, 4 + TOWN_OBJECTS + 1), report)


def wait_for(proc, predicate, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if predicate(proc.text()):
            return True
        time.sleep(0.3)
    return predicate(proc.text())


class Rejoin(unittest.TestCase):
    def test_a_bot_whose_server_goes_joins_the_next_one_and_drives_again(self):
        work = tempfile.mkdtemp(prefix="ic-rejoin-")
        port = str(soak.free_port())
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")

        def server(n):
            return soak.Process([BINARY, "--server", "--port", port, "--data-dir", os.path.join(work, f"s{n}")],
                                os.path.join(work, f"server{n}.log"), env)

        first = server(1)
        bot = soak.Process([BINARY, "--bot", "127.0.0.1", "--port", port, "--seed", "7", "--stats-every", "1",
                            "--data-dir", os.path.join(work, "bot")], os.path.join(work, "bot.log"), env)
        second = None
        try:
            self.assertTrue(wait_for(bot, lambda t: "Bot Bot7: driving" in t, 60), bot.text()[-3000:])
            self.assertTrue(wait_for(bot, lambda t: "phase=driving" in t.split("Bot Bot7: driving")[-1], 20))
            first.proc.send_signal(signal.SIGTERM)
            first.proc.wait(timeout=20)
            # Back in the lobby, it keeps asking to join; a server on the same port takes it in.
            self.assertTrue(wait_for(bot, lambda t: "phase=joining" in t or "phase=lobby" in t, 30), bot.text()[-3000:])
            second = server(2)
            self.assertTrue(wait_for(bot, lambda t: t.count("Bot Bot7: driving") >= 2, 60), bot.text()[-3000:])
            rejoined = re.compile(r"phase=driving joins=([2-9]|\d\d+) ")
            self.assertTrue(wait_for(bot, lambda t: rejoined.search(t.split("Bot Bot7: driving")[-1]), 20),
                            bot.text()[-3000:])
            self.assertTrue(bot.alive())
        finally:
            bot.stop()
            first.stop()
            if second:
                second.stop()


if __name__ == "__main__":
    unittest.main()
