"""The multiplayer car between two real processes on 127.0.0.1: a host and a client in the
networked test drive, the client driving through its input axes."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import Game, free_port, run_until, step_all  # noqa: E402
from test_net import objects  # noqa: E402

BINARY = os.environ["IC_BINARY"]
ENGINE_CLIPS = {"engine_low_on", "engine_low_off", "engine_high_on", "engine_high_off"}


def car(g, name):
    return g.obj(name)["componentFields"]["CarController_Unet"]


def engine_sources(g, name):
    return [p for p in g.ok("audio")["playing"] if p["clip"] in ENGINE_CLIPS and p["object"] == name]


class NetworkedCar(unittest.TestCase):
    def setUp(self):
        self.port = free_port()
        self.games = []

    def tearDown(self):
        for g in self.games:
            g.close()

    def game(self):
        g = Game(BINARY, scene="mpcar", extra_args=["--port", str(self.port)])
        self.games.append(g)
        return g

    def test_client_drives_and_the_host_mirrors_its_inputs(self):
        host = self.game()
        host.call("NetworkManager", "NetworkManager", "startHost")
        host.step(frames=3)
        client = self.game()
        client.call("NetworkManager", "NetworkManager", "startClient")
        self.assertTrue(run_until(self.games, lambda: len(objects(host)) == 2 and len(objects(client)) == 2, seconds=10, draw=False),
                        host.log_text() + client.log_text())
        mine = [o["name"] for o in objects(client).values() if o["localPlayer"]][0]
        theirs = [o["name"] for o in objects(host).values() if o["localPlayer"]][0]
        step_all(self.games, 5, draw=False, rounds=10)

        # Through the gears: revs rise within a gear and fall at each change up.
        client.ok("axis", name="Vertical", value=1)
        gears, revs = [], []
        for _ in range(80):
            step_all(self.games, 3, draw=False, rounds=2)
            f = car(client, mine)
            gears.append(f["m_GearNum"])
            revs.append(f["Revs"])
            if f["m_GearNum"] >= 2:
                break
        self.assertEqual(max(gears), 2, gears)
        self.assertEqual(gears, sorted(gears))
        first_upshift = gears.index(1)
        self.assertLess(revs[first_upshift], revs[first_upshift - 1])
        self.assertGreater(revs[first_upshift - 1], revs[0])
        self.assertGreater(car(client, mine)["CurrentSpeed"], 15)
        client.ok("axis", name="Horizontal", value=0.3)
        step_all(self.games, 3, draw=False, rounds=10)
        on_host = car(host, mine)
        self.assertEqual(on_host["AccelInput"], 1)
        self.assertAlmostEqual(on_host["m_SteerAngle"], 0.3 * on_host["m_MaximumSteerAngle"], places=4)
        self.assertEqual(on_host["Revs"], 0)
        self.assertEqual(on_host["BrakeLightRenderers"], [False, False])

        # Pulled back: brake lights on both copies.
        client.ok("axis", name="Vertical", value=-1)
        self.assertTrue(run_until(self.games, lambda: car(host, mine)["BrakeLightRenderers"] == [True, True], seconds=10, draw=False))
        self.assertEqual(car(client, mine)["BrakeLightRenderers"], [True, True])
        # The host's copy plays no skid sound.
        self.assertFalse(any(p["clip"] == "skid" for p in host.ok("audio")["playing"]))

        # The host hears both engines; moved past the hearing distance, the client's car falls
        # silent on the host, and sounds again when it comes back.
        self.assertEqual(len(engine_sources(host, mine)), 4)
        self.assertEqual(len(engine_sources(host, theirs)), 4)
        far = host.obj(mine)["position"]
        host.ok("set", name=mine, position=[far[0] + 700, far[1] + 0.5, far[2]])
        host.step(frames=2)
        self.assertEqual(engine_sources(host, mine), [])
        self.assertEqual(len(engine_sources(host, theirs)), 4)
        host.ok("set", name=mine, position=[far[0], far[1] + 0.5, far[2]])
        host.step(frames=2)
        self.assertEqual(len(engine_sources(host, mine)), 4)


if __name__ == "__main__":
    unittest.main()
