"""Plays a checkpoint level to its end the way a player would: only the input axes steer the
car, along the level's driving line (the `course` route under its level object), and the
game's own rules count the checkpoints, brake the car and open the complete panel.

    with Game(binary) as g:
        result = win_checkpoint_level(g, 3, car=2)
        result["seconds_to_spare"], result["money"]
"""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from autopilot import PathPilot, numbered_points  # noqa: E402

# The countdown of checkpoint levels 1..10, seconds.
LIMITS = (50, 61, 100, 100, 110, 110, 115, 120, 150, 150)
MONEY_PER_CHECKPOINT = 80
# From the last checkpoint to the open complete panel: 4 s of finish, 1.01 s of ad.
PANEL_AFTER = 5.2
RUN_ON = 30  # metres past the last checkpoint


def start_checkpoint_level(g, n, car=1):
    # Let the menu run its start-up first: it clears the level numbers.
    g.step()
    g.ok("session", forcars=car, formode=2, c_levelno=n, p_levelno=0, pr_levelno=0)
    g.ok("load", scene="gameplay")
    g.step()


def driving_line(g, n):
    return numbered_points(g, f"check_level{n}/course/wp")


def checkpoint_state(car_reading):
    return car_reading["check_point"]


def win_checkpoint_level(g, n, car=1, speed_kmh=90, corner_kmh=32):
    """Starts checkpoint level n with car 1..3 and drives it through every checkpoint with the
    autopilot. Asserts that the complete panel opens; returns seconds_to_spare (of the level's
    countdown when the last checkpoint was counted), money (the money display), checkpoints
    and seconds (driving time)."""
    start_checkpoint_level(g, n, car)
    return drive_checkpoint_level(g, n, car, speed_kmh, corner_kmh)


def drive_checkpoint_level(g, n, car=1, speed_kmh=90, corner_kmh=32):
    """Drives checkpoint level n, already loaded (by the menu or by a next-level button) with
    car 1..3 chosen, through every checkpoint; as win_checkpoint_level from there on."""
    name = f"car{car}"
    t0 = g.state()["time"]
    first = checkpoint_state(g.obj(name))
    total = first["lenght_checkPoints"]
    assert total > 0, f"checkpoint level {n} has no checkpoints"
    line = driving_line(g, n)
    assert len(line) >= 2, f"checkpoint level {n} has no driving line"
    # The line ends at the last checkpoint: drive on through it, as a player would.
    (ax, _, az), (bx, _, bz) = line[-2], line[-1]
    length = max(1e-6, ((bx - ax) ** 2 + (bz - az) ** 2) ** 0.5)
    line.append((bx + (bx - ax) / length * RUN_ON, 0, bz + (bz - az) / length * RUN_ON))

    pilot = PathPilot(g, name)
    pilot.drive_path(line, speed_kmh=speed_kmh, corner_kmh=corner_kmh, timeout=LIMITS[n - 1] + 5,
                     until=lambda c: checkpoint_state(c)["lenght_checkPoints"] == 0)
    # The car's own finish holds the brakes; a thumb on the axes would override them.
    pilot.release()
    state = checkpoint_state(g.obj(name))
    assert state["lenght_checkPoints"] == 0, (
        f"checkpoint level {n}: {state['lenght_checkPoints']} of {total} checkpoints left at the end of the line")
    seconds = g.state()["time"] - t0
    assert g.state()["timeScale"] == 1, f"checkpoint level {n} timed out after {seconds:.1f} s"
    money = int(g.obj("dtext")["text"])

    g.ok("step", seconds=PANEL_AFTER, draw=False)
    assert g.obj("cmpltpanal")["active"], f"checkpoint level {n}: the complete panel did not open"
    assert not g.obj("c_fail_panel")["active"], f"checkpoint level {n}: the time-out panel opened"
    return dict(seconds_to_spare=LIMITS[n - 1] - seconds, money=money, checkpoints=total, seconds=seconds)


if __name__ == "__main__":
    # A sweep by hand: python3 levels_checkpoint.py [levels...] with IC_BINARY set.
    from driver import Game

    levels = [int(a) for a in sys.argv[1:]] or list(range(1, 11))
    for level in levels:
        with Game(os.environ["IC_BINARY"]) as game:
            r = win_checkpoint_level(game, level)
            print(f"level {level}: {r['checkpoints']} checkpoints, {r['seconds']:.1f} s, "
                  f"{r['seconds_to_spare']:.1f} s to spare ({100 * r['seconds_to_spare'] / LIMITS[level - 1]:.0f} %), "
                  f"money {r['money']}", flush=True)
