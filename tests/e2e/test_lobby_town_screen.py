"""The multiplayer screens as a touch player meets them after the menu has shown its banners:
in the lobby and the town, at a small, a square, a desktop and a wide phone screen, every tap
on a control reaches that control, and no banner lies on a control or a label. The lobby's card
holds its controls and labels side by side, none on another (the chosen car's figures, the day
and night buttons and CANCEL among them). The banners stay off in the lobby and while driving,
and the top two come up with the town's pause panel. In the town the HUD (speed, health bar,
minimap) and the player list, open, lie clear of every control and of each other, inside the
screen."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import Game, free_port, step_until, tap  # noqa: E402
from test_multiplayer import NET_TIMEOUT, local_vehicle  # noqa: E402
from test_screen import overlap  # noqa: E402

BINARY = os.environ["IC_BINARY"]
SIZES = ("800x480", "1024x768", "1280x720", "2400x1080")
BANNERS = ("banner_top_left", "banner_top_right", "banner_bottom_left", "banner_bottom_right")
CONTROLS = ("Button", "InputField", "TouchButton", "Pedal", "SteeringWheel")
# The town's read-outs, which no control and no banner may cover.
HUD = ("TownHud", "TownMinimap", "CameraStanceIntText", "TopCenterMessageText")
# Not the screen's own furniture: the ads themselves, and the names that ride over other cars.
NOT_FURNITURE = ("AdOverlay/", "NamePlates/")
MENU_SECONDS = 3


def shown(g, kinds):
    """Path and screen rect of every shown widget of those kinds on the game's own canvases."""
    out = []
    for kind in kinds:
        for path in g.ok("find", component=kind)["objects"]:
            if path.startswith(NOT_FURNITURE):
                continue
            o = g.obj(path)
            if o["active"] and "screenRect" in o:
                out.append((o["path"], o["screenRect"]))
    return out


class MultiplayerScreens(unittest.TestCase):
    def check_screen(self, g, where, banners):
        """The banners shown are those expected, and none of them lies on a control or a label."""
        g.step()  # lays the screen out as the player sees it
        up = [(n, g.obj(n)["screenRect"]) for n in BANNERS if g.obj(n)["active"]]
        self.assertEqual([n for n, _ in up], list(banners), where)
        furniture = shown(g, CONTROLS + ("Label", "Bar", "MinimapView"))
        self.assertGreater(len(furniture), 5, where)
        covered = [(n, p) for n, rb in up for p, rc in furniture if overlap(rb, rc)]
        self.assertEqual(covered, [], f"{where}: banners on the screen's controls")

    def check_message_room(self, g, size):
        """The lobby's message lies on the screen, clear of the card and everything on it."""
        width, height = (int(v) for v in size.split("x"))
        x, y, w, h = g.obj("LobbyMessageText")["screenRect"]
        self.assertTrue(x >= 0 and y >= 0 and x + w <= width + 0.5 and y + h <= height + 0.5, f"{size}: {x, y, w, h}")
        self.assertFalse(overlap([x, y, w, h], g.obj("lobby_card")["screenRect"]), size)

    def check_card(self, g, where):
        """Every control and label shown on the lobby's card lies inside it and on no other, but
        for the parts of one control (a button's caption, its chosen face)."""
        card = g.obj("lobby_card")["screenRect"]
        parts = [(p, r) for p, r in shown(g, CONTROLS + ("Label",)) if "lobby_card/" in p]
        self.assertGreater(len(parts), 15, where)
        for p, r in parts:
            inside = (r[0] >= card[0] - 0.5 and r[1] >= card[1] - 0.5 and r[0] + r[2] <= card[0] + card[2] + 0.5
                      and r[1] + r[3] <= card[1] + card[3] + 0.5)
            self.assertTrue(inside, f"{where}: {p} {r} outside the card {card}")
        def piece(path):  # the card's own child that the part belongs to
            return path.split("lobby_card/", 1)[1].split("/")[0]
        clashes = [(a, b) for i, (a, ra) in enumerate(parts) for b, rb in parts[i + 1:]
                   if piece(a) != piece(b) and overlap(ra, rb)]
        self.assertEqual(clashes, [], where)

    def check_top_row(self, g, where):
        """The stance's name and the top message, moved down with the top row, stay clear of each
        other and of every control."""
        labels = [(n, g.obj(n)["screenRect"]) for n in ("CameraStanceIntText", "TopCenterMessageText")]
        others = labels[1:] + shown(g, CONTROLS)
        clashes = [(a, b) for a, ra in labels for b, rb in others if a != b and overlap(ra, rb)]
        self.assertEqual(clashes, [], where)

    def check_hud_and_list(self, g, size, where):
        """The HUD's parts clear of every control and of each other; the player list, opened by
        its button, clear of all of them and of the top row, inside the screen; and closed again."""
        width, height = (int(v) for v in size.split("x"))
        hud = [(n, g.obj(n)["screenRect"]) for n in HUD]
        controls = shown(g, CONTROLS)
        clashes = [(a, b) for a, ra in hud for b, rb in hud + controls if a != b and overlap(ra, rb)]
        self.assertEqual(clashes, [], where)
        self.tap_reaches(g, "TogglePlayerList", where)
        g.step(frames=20)
        self.assertTrue(g.obj("PlayerListPanel")["activeSelf"], where)
        x, y, w, h = rect = g.obj("PlayerListPanel")["screenRect"]
        self.assertTrue(x >= 0 and y >= 0 and x + w <= width + 0.5 and y + h <= height + 0.5, f"{where}: {rect}")
        covered = [n for n, r in hud + shown(g, CONTROLS) if overlap(rect, r)]
        self.assertEqual(covered, [], f"{where}: the player list covers them")
        self.assertTrue(g.obj("PlayerListPanel/Row%d/Name" % local_vehicle(g)["netId"])["text"], where)
        self.tap_reaches(g, "TogglePlayerList", where)
        g.step()
        self.assertFalse(g.obj("PlayerListPanel")["activeSelf"], where)

    def tap_reaches(self, g, name, where):
        path = g.obj(name)["path"]
        self.assertEqual(tap(g, name), path, f"{where}: a tap on {name}")

    def tap_every_control(self, g, where, skip=()):
        """Taps every shown control outside `skip` (the ones that leave the screen)."""
        names = [p for p, _ in shown(g, CONTROLS) if p.split("/")[-1] not in skip]
        self.assertGreater(len(names), 3, where)
        for path in names:
            self.tap_reaches(g, path, where)
            g.ok("step", frames=2, draw=False)

    def test_every_tap_reaches_its_control_and_no_banner_lies_on_one(self):
        top = ["banner_top_left", "banner_top_right"]
        for size in SIZES:
            args = ["--size", size, "--port", str(free_port())] + NET_TIMEOUT
            with self.subTest(size=size), Game(BINARY, extra_args=args) as g:
                g.ok("step", seconds=MENU_SECONDS, draw=False)
                self.assertEqual([n for n in BANNERS if g.obj(n)["active"]], top, "the menu shows its banners")

                # The lobby: name, vehicles, address and a join where nobody hosts, then back.
                tap(g, "multiplayer")
                g.step(frames=2)
                self.assertEqual(g.state()["scene"], "lobby")
                self.check_screen(g, f"{size} lobby", [])
                self.check_card(g, f"{size} lobby")
                g.ok("type", name="PlayerNameInputField", text="Hana")  # so that the join goes out
                self.tap_every_control(g, f"{size} lobby", skip=("StartupHost", "backtomenu", "QuitGame"))
                self.assertTrue(step_until(g, lambda: g.obj("LobbyMessageText")["active"]), "the join's message")
                self.check_screen(g, f"{size} lobby with its message", [])
                self.check_message_room(g, size)
                # The join to nobody still connects: CANCEL is up, in its place, and stops it.
                self.assertTrue(g.obj("CancelJoin")["active"], size)
                self.check_card(g, f"{size} lobby while joining")
                self.tap_reaches(g, "CancelJoin", size)
                g.step()
                self.assertFalse(g.obj("CancelJoin")["activeSelf"], size)
                self.check_card(g, f"{size} lobby, the chosen car and night marked")
                self.tap_reaches(g, "backtomenu", size)
                g.ok("step", seconds=MENU_SECONDS, draw=False)
                self.assertEqual(g.state()["scene"], "mainmanu")

                # The lobby again, after the menu has shown its banners once more; host.
                tap(g, "multiplayer")
                g.step(frames=2)
                self.check_screen(g, f"{size} lobby again", [])
                self.tap_reaches(g, "StartupHost", size)
                self.assertTrue(step_until(g, lambda: local_vehicle(g) is not None), g.log_text()[-2000:])
                g.ok("step", seconds=1, draw=False)

                # The town while driving: every control of the touch screen.
                self.assertEqual(g.state()["scene"], "town")
                self.check_screen(g, f"{size} town", [])
                self.check_top_row(g, f"{size} town")
                self.check_hud_and_list(g, size, f"{size} town")
                self.tap_every_control(g, f"{size} town", skip=("TogglePause",))
                self.check_screen(g, f"{size} town after the taps", [])

                # The pause panel brings the top banners; its buttons stay within reach.
                self.tap_reaches(g, "TogglePause", size)
                self.check_screen(g, f"{size} paused", top)
                self.tap_reaches(g, "ResumeGame", size)
                self.check_screen(g, f"{size} resumed", [])
                self.tap_reaches(g, "TogglePause", size)
                self.tap_reaches(g, "OnRespawnPlayer", size)
                self.check_screen(g, f"{size} respawning", [])
                g.ok("step", seconds=4, draw=False)  # the fresh car
                self.check_screen(g, f"{size} respawned", [])
                self.tap_reaches(g, "TogglePause", size)
                self.check_screen(g, f"{size} paused again", top)
                self.tap_reaches(g, "DisconnectFromGame", size)

                # Back in the lobby, and out of the game.
                self.assertTrue(step_until(g, lambda: g.state()["scene"] == "lobby"))
                self.check_screen(g, f"{size} lobby after the game", [])
                self.tap_reaches(g, "QuitGame", size)
                self.assertEqual(g.close(), 0)


if __name__ == "__main__":
    unittest.main()
