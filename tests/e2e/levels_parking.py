"""Plays a parking level to its end the way a player would: the input axes steer and work the
pedals, the gear buttons choose drive or reverse, and the game's own rules see the car into the
target volume and open the complete panel.

    with Game(binary) as g:
        win_parking_level(g, 8, car=2)["seconds"]

The pilot follows the level's own way in (the `course` points under its level object: "wp1"..
forwards, then "rp1".. backing up), chasing a point a little ahead of the rear axle, slowly, as
a careful driver does in a car park.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from autopilot import Autopilot, heading_of, numbered_points, wrap  # noqa: E402

# The target volume as the levels build it: across the bay, height, along the bay.
FRONT_SIZE = (1.4, 1.0, 0.45)
# From entering the target volume to the open complete panel.
PANEL_AFTER = 7.0
# Wheelbase, axles' midpoint along the car and the body box's length, per player car.
CARS = {1: (2.8, 0.0, 4.8 * 0.97), 2: (2.9, 0.05, 4.9 * 0.97), 3: (2.65, -0.05, 4.5 * 0.97)}
MAX_STEER = 35.0  # degrees of lock at parking speeds
REVERSE, FIRST = -1, 1


def start_parking_level(g, n, car=1):
    # Let the menu run its start-up first: it clears the level numbers.
    g.step()
    g.ok("session", forcars=car, formode=3, pr_levelno=n, p_levelno=0, c_levelno=0)
    g.ok("load", scene="gameplay")
    g.step()


def course_points(g, n, stem):
    return numbered_points(g, f"pr_level{n}/course/{stem}")


def forward_of(rotation):
    h = math.radians(heading_of(rotation))
    return math.sin(h), math.cos(h)


class Crashed(AssertionError):
    pass


class ParkingPilot(Autopilot):
    """Pure pursuit on the rear axle at walking pace, forwards or backing up, in a car with the
    manual gearbox of the parking levels (throttle drives the way the gear points)."""

    def __init__(self, game, car_number, front):
        super().__init__(game, f"car{car_number}", frames_per_tick=3)
        self.wheelbase, self.offset, self.length = CARS[car_number]
        self.front = front  # the target volume's object reading

    # ---- readings ----
    def rear_axle(self, car):
        fx, fz = forward_of(car["rotation"])
        back = self.offset - self.wheelbase / 2
        p = car["position"]
        return p[0] + fx * back, p[2] + fz * back

    def bumper_in_front(self, car):
        """Whether the car's leading bumper (the tail when backing) lies well inside the target
        volume, past the first touch that the rules react to."""
        fx, fz = forward_of(car["rotation"])
        sign = -1 if self.reverse else 1
        p = car["position"]
        end = (p[0] + sign * fx * self.length / 2, p[2] + sign * fz * self.length / 2)
        c = self.front["position"]
        # The volume turns with its bay; across and along from its rotation.
        ax, az = forward_of(self.front["rotation"])
        dx, dz = end[0] - c[0], end[1] - c[2]
        along = dx * ax + dz * az
        across = dx * az - dz * ax
        return abs(along) <= FRONT_SIZE[2] / 2 - 0.1 and abs(across) <= FRONT_SIZE[0] / 2 + 0.4

    def parked(self, car):
        if car.get("kinematic"):
            if self.g.obj("parking_icon").get("active") or self.bumper_in_front(car):
                return True
            raise Crashed(f"{self.car} crashed at {car['position']} (it was frozen outside the target)")
        return self.bumper_in_front(car)

    # ---- gears, through the on-screen buttons ----
    def select(self, gear):
        for _ in range(4):
            car = self.read()
            if car["gear"] == gear:
                return
            self.g.ok("click", name="upbtn" if gear > car["gear"] else "dwnbtn")
            self.g.ok("step", frames=20, draw=False)  # the shift takes a moment
        raise AssertionError(f"{self.car} would not go into gear {gear}; it is in {self.read()['gear']}")

    def halt(self, seconds=4.0):
        for _ in range(int(seconds * 60 / self.frames)):
            car = self.read()
            if abs(car.get("speedKmh", 0)) < 0.3:
                break
            self.tick(0, -1)
        self.release()
        self.g.ok("step", frames=6, draw=False)

    # ---- driving ----
    def drive(self, points, backwards=False, cruise_kmh=11.0, final_kmh=5.0, last_leg=False, timeout=90.0):
        """Drives along `points` (rear-axle positions) to the last one. On the last leg the drive
        ends when the car is in the target; otherwise the car is stopped at the end."""
        self.reverse = backwards
        pts = [(p[0], p[2]) for p in points]
        starts = [0.0]
        for a, b in zip(pts, pts[1:]):
            starts.append(starts[-1] + math.dist(a, b))
        total = starts[-1]
        seg = 0
        car = self.read()
        for _ in range(int(timeout * 60 / self.frames)):
            if last_leg and self.parked(car):
                self.release()
                return car
            if car.get("kinematic"):
                raise Crashed(f"{self.car} crashed at {car['position']}")
            ref = self.rear_axle(car)
            while True:
                a, b = pts[seg], pts[seg + 1]
                length = max(1e-6, starts[seg + 1] - starts[seg])
                t = ((ref[0] - a[0]) * (b[0] - a[0]) + (ref[1] - a[1]) * (b[1] - a[1])) / (length * length)
                if t > 1 and seg < len(pts) - 2:
                    seg += 1
                    continue
                break
            s = starts[seg] + max(0.0, min(1.0, t)) * length if t <= 1 else starts[seg] + t * length
            left = total - s
            if not last_leg and left < 0.25:
                break
            speed = abs(car.get("speedKmh", 0)) / 3.6
            look = max(2.6, min(4.5, 2.2 + 0.5 * speed))
            aim = self.point_at(pts, starts, s + look)
            want = math.degrees(math.atan2(aim[0] - ref[0], aim[1] - ref[1]))
            motion = heading_of(car["rotation"]) + (180 if backwards else 0)
            alpha = math.radians(wrap(want - motion))
            dist = max(0.5, math.dist(aim, ref))
            delta = math.degrees(math.atan(2 * self.wheelbase * math.sin(alpha) / dist))
            steer = max(-1.0, min(1.0, delta / MAX_STEER)) * (-1 if backwards else 1)
            # Slow for the end of the leg and in tight curves.
            target = min(cruise_kmh, final_kmh + 1.2 * max(0.0, left - 1.0))
            if abs(delta) > 20:
                target = min(target, 8.0)
            error = target - speed * 3.6
            vertical = min(1.0, error / 5) if error > 0 else (max(-1.0, error / 4) if error < -1.5 else 0.0)
            self.tick(steer, vertical)
            car = self.read()
        else:
            raise AssertionError(f"{self.car} did not finish its leg in {timeout} s; it is at {car['position']}")
        self.halt()
        return self.read()

    @staticmethod
    def point_at(pts, starts, s):
        if s >= starts[-1]:
            # Beyond the end: straight on along the last segment.
            a, b = pts[-2], pts[-1]
            length = max(1e-6, starts[-1] - starts[-2])
            over = s - starts[-1]
            return b[0] + (b[0] - a[0]) / length * over, b[1] + (b[1] - a[1]) / length * over
        for k in range(len(pts) - 1):
            if starts[k + 1] >= s:
                u = (s - starts[k]) / max(1e-6, starts[k + 1] - starts[k])
                a, b = pts[k], pts[k + 1]
                return a[0] + (b[0] - a[0]) * u, a[1] + (b[1] - a[1]) * u
        return pts[-1]


def win_parking_level(g, n, car=1):
    """Starts parking level n with car 1..3 and parks it in the target bay through the input
    axes and the gear buttons. With the game's parking rules it waits for the complete panel;
    returns seconds (of game time from the start to the car in the target)."""
    start_parking_level(g, n, car)
    return drive_parking_level(g, n, car)


def drive_parking_level(g, n, car=1):
    """Parks in parking level n, already loaded (by the menu or by a next-level button) with car
    1..3 chosen; as win_parking_level from there on."""
    g.ok("step", seconds=0.5, draw=False)  # the car settles on its wheels
    t0 = g.state()["time"]
    forwards = course_points(g, n, "wp")
    backwards = course_points(g, n, "rp")
    assert len(forwards) >= 2 or len(backwards) >= 2, f"parking level {n} has no way in"
    front = g.obj(f"pr_level{n}/front")
    assert front["exists"] and front["tag"] == "front", f"parking level {n} has no target volume"
    pilot = ParkingPilot(g, car, front)
    if len(forwards) >= 2:
        pilot.select(FIRST)
        pilot.drive(forwards, last_leg=len(backwards) < 2)
    if len(backwards) >= 2:
        pilot.select(REVERSE)
        pilot.drive(backwards, backwards=True, last_leg=True)
    seconds = g.state()["time"] - t0
    reading = g.obj(pilot.car)
    panel = False
    if reading.get("kinematic"):
        # The rules froze the car in the bay: the complete panel follows.
        assert g.obj("parking_icon")["active"], f"parking level {n}: frozen in the bay without the parked display"
        g.ok("step", seconds=PANEL_AFTER + 0.3, draw=False)
        panel = g.obj("pr_cmplt_panel")["active"]
        assert panel, f"parking level {n}: no complete panel {PANEL_AFTER} s after parking"
    return dict(seconds=seconds, position=reading["position"], panel=panel)
