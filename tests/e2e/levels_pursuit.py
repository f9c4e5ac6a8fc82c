"""Wins a pursuit level the way a player would: chase each getaway car and ram it until it is
busted, steering only through the input axes."""

import math

from autopilot import Autopilot, flat_distance

# The criminal car numbers of each pursuit level.
CRIMINAL_CARS = {1: [1], 2: [2, 3], 3: [4, 5, 6], 4: [7, 8, 9, 10], 5: [11, 12]}
INTRO_SECONDS = 6.1


def unbusted(g, n):
    """The getaways of pursuit level n that the game does not show busted: a busted car is
    stopped for good (top speed 0), frozen, and its bust marker stands on its seventh stop, or,
    where it was rammed again after its bust, on the stop of its last ram (each ram moves the
    marker to the stop of its count, up to the seventh)."""
    rams = g.obj(f"car{g.state()['session']['forcars']}")["fields"]["count_car"]
    left = []
    for k in CRIMINAL_CARS[n]:
        car = g.obj(f"speed{k}")
        marker = "car1_x" if k == 1 else f"caar{k}_x"

        def on_stop(i):
            return math.dist(g.obj(marker)["position"], g.obj(f"{marker}{i}")["position"]) < 1e-3
        last_ram = min(rams[k - 1], 7)
        shown = on_stop(7) or (last_ram > 0 and on_stop(last_ram))
        if car["topSpeed"] != 0 or not car["kinematic"] or not shown:
            left.append(k)
    return left


def start_pursuit(g, n, car=1):
    g.step()  # the menu's first frame resets the session; choose after it
    g.ok("session", forcars=car, formode=1, p_levelno=n, c_levelno=0, pr_levelno=0)
    g.ok("load", scene="gameplay")
    g.step()


class RouteLine:
    """A loop route as a dense polyline, to drive along the roads rather than across blocks."""

    def __init__(self, waypoints, spacing=3.0):
        self.points = []
        for i, a in enumerate(waypoints):
            b = waypoints[(i + 1) % len(waypoints)]
            n = max(1, int(flat_distance(a, b) / spacing))
            for k in range(n):
                t = k / n
                self.points.append((a[0] + (b[0] - a[0]) * t, 0, a[2] + (b[2] - a[2]) * t))
        self.spacing = spacing

    def nearest(self, p):
        return min(range(len(self.points)), key=lambda i: (self.points[i][0] - p[0]) ** 2 + (self.points[i][2] - p[2]) ** 2)

    def ahead(self, i, metres):
        return self.points[(i + int(metres / self.spacing)) % len(self.points)]

    def heading_at(self, i):
        a, b = self.points[i % len(self.points)], self.points[(i + 2) % len(self.points)]
        return math.degrees(math.atan2(b[0] - a[0], b[2] - a[2]))

    def keep_on_road(self, p, width=4.0):
        """The point moved towards the line until it is at most `width` metres off it (the
        street lamps stand 7.6 m out)."""
        q = self.points[self.nearest(p)]
        dx, dz = p[0] - q[0], p[2] - q[2]
        off = math.hypot(dx, dz)
        if off <= width:
            return p
        return [q[0] + dx * width / off, 0, q[2] + dz * width / off]

    def distance_to_turn(self, i, metres=400, angle=45):
        """Metres along the line to the next bend sharper than `angle`, or None."""
        h0 = self.heading_at(i)
        for k in range(0, int(metres / self.spacing)):
            if abs((self.heading_at(i + k) - h0 + 180) % 360 - 180) > angle:
                return k * self.spacing
        return None


def around_busted(me, aim, busted):
    """Moves the aim point into the next lane when a busted car stands in the way."""
    p = me["position"]
    dx, dz = aim[0] - p[0], aim[2] - p[2]
    length = math.hypot(dx, dz) or 1.0
    ux, uz = dx / length, dz / length
    for car in busted:
        q = car["position"]
        along = (q[0] - p[0]) * ux + (q[2] - p[2]) * uz
        across = (q[0] - p[0]) * uz - (q[2] - p[2]) * ux  # + to the right
        if -2 < along < 35 and abs(across) < 3.5:
            side = -1 if across >= 0 else 1  # pass on the side away from it
            return [aim[0] + uz * 6.0 * side, 0, aim[2] - ux * 6.0 * side]
    return aim


def win_pursuit_level(g, n, car=1, timeout=None):
    """Starts pursuit level n and chases until its complete panel opens. Returns the seconds
    left on the countdown when the last car was busted, and the rams it took."""
    start_pursuit(g, n, car)
    return drive_pursuit_level(g, n, car, timeout)


def drive_pursuit_level(g, n, car=1, timeout=None, intro_left=INTRO_SECONDS, on_busted=None):
    """Chases in pursuit level n, already loaded (by the menu or by a next-level button) with car
    1..3 chosen, `intro_left` seconds before its intro ends; as win_pursuit_level from there on.
    `on_busted(g)`, when given, runs once, as soon as the last getaway is busted."""
    player = f"car{car}"
    pilot = Autopilot(g, player, frames_per_tick=3)
    if intro_left > 0:
        g.step(seconds=intro_left)
    limit = g.obj("slider1")["timeremaining"]
    timeout = timeout or limit + 10
    remaining = CRIMINAL_CARS[n]
    lines = {}  # each getaway's route, to chase it along the roads

    def line_of(k):
        path = g.obj(f"speed{k}")["route"]
        if path not in lines:
            lines[path] = RouteLine(g.obj(path)["waypoints"])
        return lines[path]
    backing_off = 0
    seconds_left = None
    last_rams = 0
    stuck_ticks = 0
    reversing = 0
    reverse_steer = 0
    turning_round = False
    stuck_times = 0
    ticks = int(timeout * 60 / pilot.frames)
    for _ in range(ticks):
        me = pilot.read()
        rams = sum(me["count_car"])
        if rams > last_rams:
            backing_off = 6  # ticks of braking, so the next hit is a new contact
            last_rams = rams
        crooks = {k: g.obj(f"speed{k}") for k in remaining}
        free = [k for k in remaining if crooks[k]["topSpeed"] > 0]
        if not free:
            if seconds_left is None:
                seconds_left = g.obj("slider1")["timeremaining"]
                if on_busted:
                    on_busted(g)
            pilot.tick(0, -1)
            if g.obj("p_cmplt_panel")["active"]:
                pilot.release()
                return {"seconds_to_spare": seconds_left, "rams": last_rams}
            continue
        if g.obj("p_fail_panel")["active"]:
            raise AssertionError(f"pursuit {n}: the time ran out")
        if g.obj("wasted_txt")["active"] or g.obj("pr_fail_panel")["active"]:
            raise AssertionError(f"pursuit {n}: crashed or fell out at {me['position']}")
        if not g.obj("slider1")["active"] and seconds_left is None:
            raise AssertionError(f"pursuit {n}: the countdown stopped before every car was busted")
        # The getaway that is nearest ahead along the road (chasing one that is behind would
        # mean a lap of the city).
        def ahead_of_me(k):
            ln = line_of(k)
            n_points = len(ln.points)
            gap = (ln.nearest(crooks[k]["position"]) - ln.nearest(me["position"])) % n_points
            return gap * ln.spacing
        target = min(free, key=ahead_of_me)
        # One just behind (overtaken while busting another): wait for it to come by rather
        # than lapping the city after it.
        waiting = False
        for k in free:
            ln = line_of(k)
            if len(ln.points) * ln.spacing - ahead_of_me(k) < 150:
                target, waiting = k, True
        crook = crooks[target]
        d = flat_distance(me["position"], crook["position"])
        v = crook["velocity"]
        speed = abs(me["speedKmh"]) / 3.6
        line = line_of(target)
        here = line.nearest(me["position"])
        crook_angle = abs(pilot.steer_towards(me, crook["position"])) / pilot.steer_gain
        if d < 35 and crook_angle < 50:
            # Right behind it: go for its tail.
            lead = min(0.6, d / 25.0)
            aim = line.keep_on_road([crook["position"][0] + v[0] * lead, 0, crook["position"][2] + v[2] * lead], 3.0)
            want = abs(crook["speedKmh"]) + (22 if d > 12 else 14)
        else:
            # Along the road after it, as fast as the next bend allows.
            aim = line.ahead(here, max(9.0, speed * 0.7))
            aim = around_busted(me, aim, [crooks[k] for k in remaining if k not in free])
            want = 230 if d > 35 else abs(crook["speedKmh"]) + 10
        if waiting and d > 12:
            aim, want = line.ahead(here, 9.0), 0
        # Brake in time for the next corner, as the road ahead shows it.
        bend = line.distance_to_turn(here)
        if bend is not None:
            corner = 38 / 3.6
            want = min(want, 3.6 * math.sqrt(corner * corner + 2 * 5.0 * max(0.0, bend - 4)))
        steer = pilot.steer_towards(me, aim)
        angle = steer / pilot.steer_gain
        # Damp the swing out of a bend with the car's own rate of turn.
        steer -= math.degrees(me["angularVelocity"][1]) * 0.25 * pilot.steer_gain
        # Wedged against something (a busted car, a wall), or facing away at a crawl: back up
        # with the wheels turned the other way until the nose points at the road again.
        stuck_ticks = stuck_ticks + 1 if abs(me["speedKmh"]) < 3 else 0
        if reversing == 0 and stuck_ticks > 20:
            # Each time in a row it backs out further.
            stuck_times += 1
            reversing, stuck_ticks, turning_round = min(90, 25 * stuck_times), 0, False
            reverse_steer = -1 if angle > 0 else 1
        elif speed > 8:
            stuck_times = 0
        elif reversing == 0 and abs(angle) > 110 and speed < 4:
            reversing, turning_round = 50, True
            reverse_steer = -1 if angle > 0 else 1
        if reversing > 0:
            reversing = 0 if turning_round and abs(angle) < 45 else reversing - 1
            pilot.tick(reverse_steer, -1)
            continue
        if backing_off > 0:
            backing_off -= 1
            pilot.tick(steer, -1)
            continue
        pilot.tick(steer, pilot.throttle_for(me, want))
    raise AssertionError(f"pursuit {n}: still {len(remaining)} getaway cars after {timeout} s")
