"""A test-side driver: steers a player car through the game's input axes only, from the
positions the automation interface reports, the way a player's thumbs would.

    pilot = Autopilot(g, "car1")
    pilot.tick(pilot.steer_towards(pilot.read(), (10, 0, 40)), 1)   # one tick towards a point
    pilot.release()

    PathPilot(g, "car1").drive_path([(10, 0, 40), (10, 0, 120)])   # along a line, braking for bends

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


def numbered_points(game, stem):
    """The positions of the objects `stem`1, `stem`2, ... up to the first one missing: a level's
    way marks, read from the scene."""
    points = []
    while True:
        mark = game.obj(f"{stem}{len(points) + 1}")
        if not mark["exists"]:
            return points
        points.append(tuple(mark["position"]))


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

    def release(self):
        self.g.ok("axis", name="Horizontal", value=None)
        self.g.ok("axis", name="Vertical", value=None)


def _turn_angle(a, b, c):
    """How far the heading turns at b on the way a -> b -> c, degrees (0 straight on)."""
    h1 = math.degrees(math.atan2(b[0] - a[0], b[2] - a[2]))
    h2 = math.degrees(math.atan2(c[0] - b[0], c[2] - b[2]))
    return abs(wrap(h2 - h1))


class PathPilot(Autopilot):
    """Drives along a polyline (lane centres, corners as points) by chasing a point a little
    ahead on the line, and brakes in time for the corners ahead, as a driver reading the road.

        pilot = PathPilot(g, "car1")
        pilot.drive_path(points, speed_kmh=90, corner_kmh=38)
    """

    def __init__(self, game, car, frames_per_tick=3, steer_gain=1 / 22, braking=5.0):
        super().__init__(game, car, frames_per_tick, steer_gain)
        self.braking = braking  # m/s² the pilot plans to brake with before a corner

    def drive_path(self, points, speed_kmh=90, corner_kmh=38, timeout=200.0, until=None, end_reach=3.0):
        """Drives from the car's place along `points` to the last one. `until(car)` may end the
        drive early. Returns the last car reading; raises AssertionError on a timeout."""
        pts = [tuple(p) for p in points]
        if len(pts) < 2:
            raise ValueError("a path needs two points")
        starts = [0.0]
        for a, b in zip(pts, pts[1:]):
            starts.append(starts[-1] + flat_distance(a, b))
        total = starts[-1]
        # Corner speed limits (m/s) at each inner point, by how sharply the path turns there.
        corners = []
        for k in range(1, len(pts) - 1):
            angle = _turn_angle(pts[k - 1], pts[k], pts[k + 1])
            if angle > 20:
                limit = corner_kmh if angle > 60 else corner_kmh + (speed_kmh - corner_kmh) * (60 - angle) / 40
                corners.append((starts[k], limit / 3.6))
        frame_time = 1 / 60
        ticks = int(timeout / (frame_time * self.frames))
        seg = 0
        car = self.read()
        for _ in range(ticks):
            if until and until(car):
                return car
            pos = car["position"]
            # Progress: the projection onto the current segment, moving on past its end.
            while True:
                a, b = pts[seg], pts[seg + 1]
                length = max(1e-6, starts[seg + 1] - starts[seg])
                t = ((pos[0] - a[0]) * (b[0] - a[0]) + (pos[2] - a[2]) * (b[2] - a[2])) / (length * length)
                if t > 1 and seg < len(pts) - 2:
                    seg += 1
                    continue
                break
            s = starts[seg] + max(0.0, min(1.0, t)) * length
            if total - s < end_reach or (seg == len(pts) - 2 and t >= 1):
                return car
            v = abs(car.get("speedKmh", 0)) / 3.6
            look = max(5.0, min(18.0, 0.55 * v + 3))
            target = self._point_at(pts, starts, min(total, s + look))
            want = speed_kmh / 3.6
            for at, limit in corners:
                if at >= s - 2:
                    want = min(want, math.sqrt(limit * limit + 2 * self.braking * max(0.0, at - s - 4)))
            steer = self.steer_towards(car, target)
            self.tick(steer, self.throttle_for(car, want * 3.6))
            car = self.read()
        raise AssertionError(f"{self.car} did not finish its path in {timeout} s; it is at {car['position']}")

    @staticmethod
    def _point_at(pts, starts, s):
        for k in range(len(pts) - 1):
            if s <= starts[k + 1] or k == len(pts) - 2:
                length = max(1e-6, starts[k + 1] - starts[k])
                f = max(0.0, min(1.0, (s - starts[k]) / length))
                a, b = pts[k], pts[k + 1]
                return (a[0] + (b[0] - a[0]) * f, 0, a[2] + (b[2] - a[2]) * f)
        return pts[-1]
