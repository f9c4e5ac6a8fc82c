"""The render scale through the real binary: headless runs draw the 3D view at full size unless
asked, a scale of 1 is the very same picture, and a smaller scale draws the view coarser while
the UI over it stays sharp."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import Game  # noqa: E402
from pngread import differing_pixels, read_png  # noqa: E402

BINARY = os.environ["IC_BINARY"]
SIZE = ["--size", "480x270"]


def menu_shot(folder, name, *args):
    """The menu's first drawn second as a picture; the state and the start button's rect."""
    with Game(BINARY, extra_args=SIZE + list(args)) as g:
        g.ok("step", seconds=1)
        path = os.path.join(folder, name + ".png")
        g.ok("screenshot", path=path)
        return path, g.state(), g.obj("maintocar")["screenRect"]


class RenderScale(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="ic-e2e-scale-")

    def tearDown(self):
        self.dir.cleanup()

    def test_headless_draws_at_full_size_and_a_scale_of_one_is_the_same_picture(self):
        plain, state, _ = menu_shot(self.dir.name, "plain")
        self.assertNotIn("renderScale", state)
        one, state, _ = menu_shot(self.dir.name, "one", "--render-scale", "1")
        self.assertEqual(state["renderScale"], 1)
        with open(plain, "rb") as a, open(one, "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_a_smaller_scale_draws_the_view_coarser_and_the_ui_at_full_size(self):
        full, _, rect = menu_shot(self.dir.name, "full")
        half, state, _ = menu_shot(self.dir.name, "half", "--render-scale", "0.5")
        self.assertEqual(state["renderScale"], 0.5)
        full, half = read_png(full), read_png(half)
        self.assertEqual(half[:2], (480, 270))
        changed = differing_pixels(full, half, tolerance=2)
        # The 3D view is coarser: its edges moved...
        self.assertGreater(len(changed), 480 * 270 // 20)
        # ...but the opaque start button over it is the same pixel for pixel.
        x, y, w, h = (round(v) for v in rect)
        x0, y0, x1, y1 = x + 4, y + 4, x + w - 4, y + h - 4
        self.assertGreater(x1 - x0, 20)
        self.assertEqual([p for p in differing_pixels(full, half, tolerance=0) if x0 <= p[0] < x1 and y0 <= p[1] < y1], [])

    def test_auto_follows_the_frame_time_between_its_floor_and_full_size(self):
        with Game(BINARY, extra_args=SIZE + ["--render-scale", "auto"]) as g:
            g.ok("step", frames=120, drawEvery=True)
            scale = g.state()["renderScale"]
            self.assertGreaterEqual(scale, 0.7)
            self.assertLessEqual(scale, 1)


if __name__ == "__main__":
    unittest.main()
