"""A test-side driver: steers a player car through the game's input axes only, from the
positions the automation interface reports, the way a player's thumbs would.

    pilot = Autopilot(g, "car1")
    pilot.follow([(10, 0, 40), (10, 0, 120)], speed_kmh=60)   # drive through points in turn
    pilot.stop()

Each tick reads the car, sets "Horizontal" and "Vertical", and steps a few frames without
drawing. Headings are degrees about Y, 0 looking north (+Z), 90 east; steering right (+1)
turns clockwise seen from above.
"""

import math


def heading_of(rotation):
    """The heading of an object's forward (+Z) axis, from its (x, y, z, w) rotation."""
    x, y, z, w = rotation
    fx = 2 * (x * z + w * y)
    fz = 1 - 2 * (x * x + y * y)
    return math.degrees(math.atan2(fx, fz))


def wrap(angle):
    return (angle + 180) % 360 - 180


def flat_distance(a, b):
    return math.hypot(a[0] - b[0], a[2] - b[2])


class Autopilot:
    def __init__(self, game, car, frames_per_tick=3, steer_gain=1 / 25):
        self.g = game
        self.car = car
        self.frames = frames_per_tick
        self.steer_gain = steer_gain
        self.reverse = False  # drive backwards (parking): steering and throttle flip

    # ---- one tick ----
    def read(self):
        return self.g.obj(self.car)

    def tick(self, steer, vertical):
        self.g.ok("axis", name="Horizontal", value=max(-1.0, min(1.0, steer)))
        self.g.ok("axis", name="Vertical", value=max(-1.0, min(1.0, vertical)))
        return self.g.ok("step", frames=self.frames, draw=False)

    def steer_towards(self, car, target):
        pos = car["position"]
        want = math.degrees(math.atan2(target[0] - pos[0], target[2] - pos[2]))
        facing = heading_of(car["rotation"])
        if self.reverse:
            facing = wrap(facing + 180)
            return -wrap(want - facing) * self.steer_gain
        return wrap(want - facing) * self.steer_gain

    def throttle_for(self, car, speed_kmh):
        """Vertical axis for a target speed: gas below it, brake well above it."""
        error = speed_kmh - abs(car.get("speedKmh", 0))
        if error > 0:
            return min(1.0, error / 8)
        return max(-1.0, error / 12) if error < -4 else 0.0

    # ---- manoeuvres ----
    def follow(self, points, speed_kmh=60, reach=6.0, timeout=120.0, slow_near_end=True, until=None):
        """Drives through each point in turn. `until(car)` may end the drive early (returns True).
        Returns the last car reading; raises AssertionError on a timeout."""
        frame_time = 1 / 60
        ticks = int(timeout / (frame_time * self.frames))
        i = 0
        car = self.read()
        for _ in range(ticks):
            if until and until(car):
                return car
            if i >= len(points):
                return car
            target = points[i]
            d = flat_distance(car["position"], target)
            if d < reach:
                i += 1
                continue
            want = speed_kmh
            if slow_near_end and i == len(points) - 1:
                want = min(speed_kmh, max(12.0, d * 2.0))
            # Ease off into sharp turns.
            turn = abs(self.steer_towards(car, target)) / self.steer_gain
            if turn > 35:
                want = min(want, 30)
            vertical = self.throttle_for(car, want)
            if self.reverse:
                vertical = -vertical
            self.tick(self.steer_towards(car, target), vertical)
            car = self.read()
        raise AssertionError(f"{self.car} did not reach point {i} {points[min(i, len(points) - 1)]} "
                             f"in {timeout} s; it is at {car['position']}")

    def stop(self, seconds=3.0):
        """Brakes to a standstill and lets go of the axes."""
        ticks = int(seconds * 60 / self.frames)
        for _ in range(ticks):
            car = self.read()
            if abs(car.get("speedKmh", 0)) < 1:
                break
            self.tick(0, -1 if not self.reverse else 1)
        self.release()

    def release(self):
        self.g.ok("axis", name="Horizontal", value=None)
        self.g.ok("axis", name="Vertical", value=None)
