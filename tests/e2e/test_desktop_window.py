"""The game in a real window, as a desktop player has it: the binary opens its window on an X
server (Xvfb), and real key and mouse events, sent through the X server, play it: a click on the
main menu's MULTIPLAYER button, the name typed into the lobby's field, a click on HOST, the arrow
keys driving the car in the town, Escape opening and closing the pause panel. What the window
shows is captured from the X server and compared with the game's own picture of that frame.

The automation interface only steps the game and reads its state; every action comes from X."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import VirtualDisplay, colours, mean_difference, missing_tools, read_png  # noqa: E402
from driver import Game, free_port, wait_until  # noqa: E402
from test_multiplayer import NET_TIMEOUT, local_vehicle  # noqa: E402

BINARY = os.environ["IC_BINARY"]
WIDTH, HEIGHT = 800, 480
MISSING = missing_tools()


@unittest.skipIf(MISSING, "the real-window test needs an X server and X tools: install the Debian packages "
                 + ", ".join(MISSING) + " (listed in tools/debian-packages.txt)")
class RealWindow(unittest.TestCase):
    def setUp(self):
        self.x = VirtualDisplay()
        self.addCleanup(self.x.close)
        self.g = Game(BINARY, display=self.x.name, extra_args=["--size", f"{WIDTH}x{HEIGHT}", "--port", str(free_port())]
                      + NET_TIMEOUT)
        self.addCleanup(self.g.close)
        self.g.step(frames=3)
        self.window = self.x.window_of(self.g.proc.pid)
        self.x.xdotool("windowfocus", "--sync", self.window)

    def frame(self):
        self.g.ok("step", frames=1)

    def until(self, done, what):
        self.assertTrue(wait_until(done, self.frame), f"{what}; log:\n{self.g.log_text()[-2000:]}")

    def click(self, name):
        """A left click at the middle of a UI element, with the X server's mouse."""
        x, y, w, h = self.g.obj(name)["screenRect"]
        self.x.xdotool("mousemove", "--window", self.window, str(int(x + w / 2)), str(int(y + h / 2)))
        self.x.xdotool("click", "1")

    def press(self, key):
        self.x.xdotool("key", key)

    def speed(self, car):
        return self.g.obj(car)["componentFields"]["CarController_Unet"]["CurrentSpeed"]

    def steer(self, car):
        return self.g.obj(car)["componentFields"]["CarController_Unet"]["CurrentSteerAngle"]

    def hold(self, key, frames):
        """A key held down for `frames` frames of game time, then let go."""
        self.x.xdotool("keydown", key)
        try:
            self.g.ok("step", frames=frames)
        finally:
            self.x.xdotool("keyup", key)

    def assert_window_shows_the_game(self, where):
        """The X server's picture of the window is the game's own picture of the frame."""
        self.frame()
        with tempfile.TemporaryDirectory(prefix="ic-window-") as d:
            answer = self.g.ok("screenshot", path=os.path.join(d, "game.png"))
            game = read_png(answer["path"])
        self.assertEqual((answer["width"], answer["height"]), (WIDTH, HEIGHT))
        window = self.x.capture(self.window)
        self.assertEqual(window[:2], (WIDTH, HEIGHT), where)
        self.assertGreater(colours(window), 50, f"{where}: the window is blank")
        self.assertLess(mean_difference(window, game), 2.0, f"{where}: the window does not show the game's frame")
        return window

    def test_keys_and_clicks_from_the_x_server_play_the_game_in_its_window(self):
        g = self.g
        self.assertIn(f"Window {WIDTH}x{HEIGHT}", g.log_text())
        self.assertEqual(self.x.xdotool("getwindowname", self.window), "Interceptor")
        self.assertEqual(g.state()["scene"], "mainmanu")
        menu = self.assert_window_shows_the_game("menu")

        # The main menu's MULTIPLAYER button, clicked.
        self.click("multiplayer")
        self.until(lambda: g.state()["scene"] == "lobby", "the click on MULTIPLAYER opened the lobby")
        self.frame()

        # The name typed into its field: the field holds a prompt, rubbed out key by key.
        self.click("PlayerNameInputField")
        field = lambda: g.obj("PlayerNameInputField")["text"]  # noqa: E731
        self.until(lambda: g.obj("PlayerNameInputField")["focused"], "the field took the click")
        while field():
            length = len(field())
            self.press("BackSpace")
            self.until(lambda: len(field()) < length, "BackSpace took a letter off")
        self.x.xdotool("type", "Xena")
        self.until(lambda: field() == "Xena", "the typed name reached the field")
        self.press("Return")
        self.until(lambda: g.obj("PlayerNameText")["text"] == "Xena", "Return stored the name")
        lobby = self.assert_window_shows_the_game("lobby")
        self.assertGreater(mean_difference(menu, lobby), 10, "the window's picture followed the game to the lobby")

        # HOST, clicked: the town, with the player's car.
        self.click("StartupHost")
        self.until(lambda: local_vehicle(g) is not None, "the click on HOST started a game with a car")
        car = local_vehicle(g)["name"]
        g.ok("step", seconds=1)
        self.assertLess(abs(self.speed(car)), 1)

        # The arrow keys: Up drives, Left and Right steer either way.
        self.hold("Up", 120)
        self.assertGreater(self.speed(car), 5, "Up drove the car")
        self.x.xdotool("keydown", "Left")
        self.until(lambda: self.steer(car) < -1, "Left steered the car")
        self.x.xdotool("keyup", "Left")
        self.x.xdotool("keydown", "Right")
        self.until(lambda: self.steer(car) > 1, "Right steered the car")
        self.x.xdotool("keyup", "Right")
        self.hold("Down", 120)
        self.assertLess(abs(self.speed(car)), 5, "Down braked the car")

        # Escape opens the pause panel and closes it again.
        self.press("Escape")
        self.until(lambda: g.obj("PauseMenuPanel")["active"], "Escape opened the pause panel")
        self.assertEqual(g.obj("CameraStanceIntText")["text"], "Game Paused!")
        paused = self.assert_window_shows_the_game("pause panel")
        self.assertGreater(mean_difference(lobby, paused), 10, "the window's picture followed the game to the town")
        self.press("Escape")
        self.until(lambda: not g.obj("PauseMenuPanel")["active"], "Escape closed the pause panel")
        self.assertEqual(g.obj("CameraStanceIntText")["text"], "Chase Cam")


if __name__ == "__main__":
    unittest.main()
