"""The lobby as a player uses it, between real processes: names of spaces, of forty characters
and with a control character each refused with a message, on entry and at HOST and JOIN; an
empty address refused; the address of a failed join kept, in the next run of the game too;
CANCEL stopping a join that connects; host:port joining; and the town by night, the host's
choice in the lobby or a dedicated server's --night, dark with the headlights lighting the road
in front of a client's car (a screenshot, and its pixels with the lamps on and off)."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import Game, free_port, run_until, tap  # noqa: E402
from pngread import read_png  # noqa: E402
from test_multiplayer import NET_TIMEOUT, into_lobby, local_vehicle, lobby_message, net  # noqa: E402

BINARY = os.environ["IC_BINARY"]
# The road just ahead of the chase camera's car, as fractions of the screen: above the car's
# roof, between the lane lines that its headlights reach.
ROAD_AHEAD = (0.44, 0.42, 0.56, 0.5)


def luminance(path, box):
    """The mean luminance (0-255) of a box of the screenshot, given in fractions of its size."""
    width, height, channels, rows = read_png(path)
    x0, y0, x1, y1 = int(box[0] * width), int(box[1] * height), int(box[2] * width), int(box[3] * height)
    total = 0.0
    for y in range(y0, y1):
        row = rows[y]
        for x in range(x0, x1):
            i = x * channels
            total += 0.2126 * row[i] + 0.7152 * row[i + 1] + 0.0722 * row[i + 2]
    return total / ((x1 - x0) * (y1 - y0))


def car_fields(g, name):
    return g.obj(name)["componentFields"]["Client_Vehicle_Manager"]


def stars(g):
    return g.state()["sky"]["stars"]


class Names(unittest.TestCase):
    def test_names_that_break_the_rule_are_refused_with_a_message_on_entry_and_at_host_and_join(self):
        with Game(BINARY, extra_args=["--port", str(free_port())]) as g:
            into_lobby(g, "Hana", 0)
            self.assertEqual(g.ok("pref", key="PlayerName")["value"], "Hana")
            for typed, why in (("     ", "Type a name of 1 to 16 characters."),
                               ("x" * 40, "A name has at most 16 characters; this one has 40."),
                               ("Ann\tLee", "A name cannot hold control characters")):
                with self.subTest(typed=typed):
                    g.ok("type", name="PlayerNameInputField", text=typed)
                    g.step()
                    self.assertIn(why, lobby_message(g))
                    self.assertNotEqual(g.ok("pref", key="PlayerName")["value"], typed)
                    for button in ("StartupHost", "JoinGame"):
                        g.ok("log", clear=True)
                        self.assertTrue(tap(g, button).endswith(button))
                        g.step(frames=2)
                        self.assertEqual(g.state()["scene"], "lobby")
                        self.assertFalse(net(g)["server"] or net(g)["client"], button)
                        self.assertNotEqual(lobby_message(g), "", button)
                        errors = [l["text"] for l in g.log_lines() if l["level"] == "error"]
                        self.assertTrue(errors, button)
            # The name of spaces stored no name: the label says so, the field shows its hint.
            self.assertEqual(g.obj("PlayerNameText")["text"], "Name not set!")
            field = g.obj("PlayerNameInputField")
            self.assertEqual((field["placeholder"], field["text"]), ("Set a name!", "Ann\tLee"))
            # A good name, typed with spaces around it: kept without them, and the message goes.
            g.ok("type", name="PlayerNameInputField", text="  Hana Lee ")
            g.step()
            self.assertEqual(g.ok("pref", key="PlayerName")["value"], "Hana Lee")
            self.assertEqual(g.obj("PlayerNameText")["text"], "Hana Lee")
            self.assertEqual(lobby_message(g), "")


class Joining(unittest.TestCase):
    def test_an_empty_address_is_refused_and_a_failed_joins_address_is_kept_for_the_next_run(self):
        data = tempfile.mkdtemp(prefix="ic-e2e-address-")
        self.addCleanup(shutil.rmtree, data, True)
        nobody = free_port()
        with Game(BINARY, data_dir=data, extra_args=["--port", str(free_port())]) as g:
            into_lobby(g, "Hana", 1)
            g.ok("type", name="IpAdressInputField", text="   ")
            tap(g, "JoinGame")
            g.step()
            self.assertEqual(lobby_message(g), "Type the host's address to join a game.")
            self.assertFalse(net(g)["client"])

            g.ok("type", name="IpAdressInputField", text=" 127.0.0.1:%d " % nobody)
            tap(g, "JoinGame")
            g.step(frames=2)
            self.assertEqual(lobby_message(g), "Connecting to 127.0.0.1...")
            self.assertTrue(run_until([g], lambda: "Could not connect" in lobby_message(g), seconds=60))
            self.assertEqual(g.state()["scene"], "lobby")
            self.assertEqual(g.obj("IpAdressInputField")["text"], "127.0.0.1:%d" % nobody)
        with Game(BINARY, data_dir=data) as again:
            into_lobby(again, "Hana", 1)
            self.assertEqual(again.obj("IpAdressInputField")["text"], "127.0.0.1:%d" % nobody)

    def test_cancel_stops_a_join_that_is_connecting(self):
        with Game(BINARY, extra_args=["--port", str(free_port())]) as g:
            into_lobby(g, "Hana", 2)
            self.assertFalse(g.obj("CancelJoin")["activeSelf"])
            g.ok("type", name="IpAdressInputField", text="127.0.0.1")  # nobody hosts on this --port
            tap(g, "JoinGame")
            g.step(frames=2)
            self.assertTrue(net(g)["client"])
            self.assertTrue(g.obj("CancelJoin")["active"])
            self.assertTrue(tap(g, "CancelJoin").endswith("CancelJoin"))
            g.step(frames=2)
            self.assertFalse(net(g)["client"])
            self.assertEqual(lobby_message(g), "Stopped joining 127.0.0.1.")
            self.assertFalse(g.obj("CancelJoin")["activeSelf"])
            # Past the connect timeout nothing more comes of it, and there is no game to go back to.
            g.ok("step", seconds=7, draw=False)
            self.assertEqual(lobby_message(g), "Stopped joining 127.0.0.1.")
            self.assertFalse(g.obj("Reconnect")["activeSelf"])
            self.assertEqual(g.state()["scene"], "lobby")


class NightTown(unittest.TestCase):
    def check_night_and_headlights(self, games, c, where):
        """Every process's town is dark, the client's car has its lamps on wherever a player looks
        (a dedicated server shows nobody anything), and they light the road ahead of it on the
        client's screen."""
        self.assertTrue(run_until(games, lambda: local_vehicle(c) is not None, seconds=60), c.log_text()[-3000:])
        car = local_vehicle(c)["name"]
        players = [g for g in games if net(g)["client"]]
        self.assertTrue(run_until(games, lambda: all(car_fields(g, car)["headLightsOn"] for g in players)), where)
        for g in games:
            self.assertGreater(stars(g), 0, where)
            self.assertTrue(g.obj("NightLights")["activeSelf"], where)
        run_until(games, lambda: False, seconds=1)  # the chase camera settles behind the car
        shots = os.environ.get("IC_E2E_SHOTS") or tempfile.mkdtemp(prefix="ic-e2e-night-")
        if "IC_E2E_SHOTS" not in os.environ:
            self.addCleanup(shutil.rmtree, shots, True)
        lit, dark = (os.path.join(shots, "%s_%s.png" % (where.replace(" ", "_").replace("'", ""), kind))
                     for kind in ("lit", "dark"))
        c.ok("screenshot", path=lit)
        c.call(car, "Client_Vehicle_Manager", "HeadLights")
        self.assertTrue(run_until(games, lambda: not any(car_fields(g, car)["headLightsOn"] for g in players)), where)
        c.ok("screenshot", path=dark)
        on, off = luminance(lit, ROAD_AHEAD), luminance(dark, ROAD_AHEAD)
        # The other cars' lamps and the street lamps light some of it too; the car's own add more.
        self.assertGreater(on - off, 12, f"{where}: the road ahead at {on:.1f} with the lamps, {off:.1f} without")

    def test_a_host_chooses_night_and_a_client_who_joins_by_host_colon_port_drives_a_dark_town_by_its_headlights(self):
        port = free_port()
        with Game(BINARY, extra_args=["--port", str(port)] + NET_TIMEOUT) as host, \
                Game(BINARY, extra_args=["--port", str(free_port())] + NET_TIMEOUT) as c:
            games = [host, c]
            into_lobby(host, "Hana", 0)
            self.assertTrue(host.obj("TimeOfDayDay/Chosen")["activeSelf"])
            tap(host, "TimeOfDayNight")
            self.assertTrue(host.obj("TimeOfDayNight/Chosen")["activeSelf"])
            self.assertFalse(host.obj("TimeOfDayDay/Chosen")["activeSelf"])
            tap(host, "StartupHost")
            self.assertTrue(run_until([host], lambda: local_vehicle(host) is not None), host.log_text()[-3000:])
            self.assertTrue(run_until([host], lambda: car_fields(host, local_vehicle(host)["name"])["headLightsOn"]))

            into_lobby(c, "Cleo", 1)
            c.ok("type", name="IpAdressInputField", text="127.0.0.1:%d" % port)
            tap(c, "JoinGame")
            self.check_night_and_headlights(games, c, "a host's night")
            self.assertEqual(net(c)["port"], port)

    def test_a_dedicated_server_started_with_night_has_its_town_dark_for_who_joins(self):
        port = free_port()
        with Game(BINARY, extra_args=["--server", "--night", "--port", str(port)] + NET_TIMEOUT) as server, \
                Game(BINARY, extra_args=["--port", str(port)] + NET_TIMEOUT) as c:
            server.step(frames=3)
            into_lobby(c, "Dee", 3)
            c.ok("type", name="IpAdressInputField", text="127.0.0.1")
            tap(c, "JoinGame")
            self.check_night_and_headlights([server, c], c, "a dedicated server's night")
            self.assertIn("the town by night", server.log_text())


if __name__ == "__main__":
    unittest.main()
