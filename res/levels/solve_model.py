"""The model of a level that the solver plays: the hero's rules (walking, jumps, walls, ceilings, the tile
dispatch), the enemies on their paths, the hero's bullets and the birds (their flight, mounting, rides),
all stepped frame by frame on the game's own clock (a physics step every 0.035 s of 1/60 s frames, the
enemy step every 48 frames, the birds' 0.7 s legs), so that a stomp, a shot or a ride found here happens
in the game too. The game still has the last word: the solver replays every script through it.

Standard library only.
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import levels  # noqa: E402

DT = struct.unpack("f", struct.pack("f", 1.0 / 60))[0]
STEP = 0.035
SCALE_OFFSET = struct.unpack("f", struct.pack("f", (0.7 - 0.4) * 26))[0]
WALL_GAP = struct.unpack("f", struct.pack("f", (0.55 - 0.4) * 143 + 3))[0]
T = 64.0
ENEMY_EVERY = 48  # frames between enemy steps (0.8 s)
CLOCK_EVERY = 60  # frames between ticks of the level clock
BIRD_LEG = 0.7
BIRD_W, BIRD_H = 140, 110
BULLET_RANGE = 640.0  # half the visible width
WIDE_PIT = 4  # a jump over a pit this wide or wider is a wide jump


def f32(v):
    return struct.unpack("f", struct.pack("f", v))[0]


class Level:
    """The static map and what moves on its own: enemies by enemy step, birds by time."""

    def __init__(self, lv):
        fg, meta, objects = levels.tiles_of(lv.rows)
        self.w, self.h = len(lv.rows[0]), len(lv.rows)
        self.meta = meta
        self.duration = lv.duration
        self.name = lv.file
        self.stars = [(c, r) for r in range(self.h) for c in range(self.w) if meta[r][c] == levels.M_STAR]
        self.coins = [(c, r) for r in range(self.h) for c in range(self.w) if meta[r][c] == levels.M_COIN]
        self.start = [(c, r) for k, c, r in objects if k == "start"][0]
        self.checkpoints = sorted(c * T + T / 2 for k, c, r in objects if k == "checkpt")
        ordered = sorted(objects, key=lambda o: (o[1], o[2]))  # the map's numbering, left to right
        # Enemies: (column, row, path index, path length), walking left first.
        self.enemies = []
        for k, c, r in ordered:
            if k != "enemy":
                continue
            left = right = 0
            while c - left - 1 >= 0 and meta[r][c - left - 1] == levels.M_ENEMY:
                left += 1
            while c + right + 1 < self.w and meta[r][c + right + 1] == levels.M_ENEMY:
                right += 1
            self.enemies.append((c, r, left, left + right + 1))
        self.enemy_cols = [[c] for c, r, i, n in self.enemies]
        self.enemy_state = [(i, 0) for c, r, i, n in self.enemies]
        # Birds: start point, type, reach (carrying birds), and the heights of their flight legs.
        self.birds = []
        for k, c, r in ordered:
            if not k.startswith("bird"):
                continue
            px, py = c * T + T / 2, (self.h - r) * T - T / 2
            below = above = reach = 0
            while self.swing(px, py - (below + 1) * T):
                below += 1
            while self.swing(px, py + (above + 1) * T):
                above += 1
            if k == "bird2":
                while self.swing(px + (reach + 1) * T, py):
                    reach += 1
            n = above + below + 1
            self.birds.append((px, py, reach, py - below * T, py + below * T, py + (n - below) * T,
                               py - (n - below) * T))
        self.route = [tuple(int(v) for v in item.split(",")) for item in lv.route] or sorted(self.stars)
        self.profile = levels.surface_profile(meta)
        self.pits = []
        c = 0
        while c < self.w:
            if self.profile[c] == 0:
                e = c
                while e + 1 < self.w and self.profile[e + 1] == 0:
                    e += 1
                if e - c + 1 >= WIDE_PIT:
                    self.pits.append((c, e))
                c = e + 1
            else:
                c += 1
        self.max_score = int(self.w * 10 + 50 * len(self.coins) + 100 * (len(self.enemies) + len(self.birds))
                             + 200 * len(self.stars) + 2500)

    def tile(self, x, y):
        return int(x / T), int((self.h * T - y) / T)

    def mark(self, x, y):
        c, r = self.tile(x, y)
        if x < 0 or y < 0 or not (0 <= c < self.w and 0 <= r < self.h):
            return None
        return self.meta[r][c]

    def swing(self, x, y):
        return self.mark(x, y) in (levels.M_SWING, levels.M_DRAGON)

    def enemy_col(self, e, ticks):
        """The column of enemy e after that many enemy steps (one tile a step, turning at its path's ends)."""
        cols = self.enemy_cols[e]
        while len(cols) <= ticks:
            c = cols[-1]
            i, mood = self.enemy_state[e]
            n = self.enemies[e][3]
            if n <= 1:
                pass  # an enemy on a path of one tile turns where it stands
            elif mood == 1:
                if i < n - 1:
                    i, c = i + 1, c + 1
                else:
                    mood, i, c = 0, n - 2, c - 1
            else:
                if i > 0:
                    i, c = i - 1, c - 1
                else:
                    mood, i, c = 1, 1, c + 1
            self.enemy_state[e] = (i, mood)
            cols.append(c)
        return cols[ticks]

    def bird_at(self, b, frame):
        """A flying bird's position at a frame: four legs of 0.7 s, the first from its start point."""
        px, py, reach, y1, y2, y3, y4 = self.birds[b]
        t = (frame - 1) * DT
        legs = int(t / BIRD_LEG)
        frac = (t - legs * BIRD_LEG) / BIRD_LEG
        ends = (y1, y2, y3, y4)
        frm = py if legs == 0 else ends[(legs - 1) % 4]
        to = ends[legs % 4]
        return px, frm + (to - frm) * frac


class Hero:
    __slots__ = ("x", "y", "direction", "speed", "jumpCount", "jumpStep", "jumpVel", "vState", "stepV", "restOffset",
                 "stepTime", "got", "state", "checkpoint", "frame", "onEnemy", "facing", "bullets", "shots", "killed",
                 "gone", "riding", "bx", "by", "flown", "takeoff", "jumps", "wide", "stomped", "shot", "rides")

    def copy(self):
        h = Hero.__new__(Hero)
        for k in Hero.__slots__:
            setattr(h, k, getattr(self, k))
        return h


def new_hero(L):
    h = Hero()
    c, r = L.start
    h.x = f32(c * T + T / 2)
    cy = (L.h - r) * T - T + T / 2
    h.y = f32(cy + SCALE_OFFSET)
    h.restOffset = f32(h.y - ((L.h - r) * T - T) + 5)
    h.direction, h.speed, h.jumpCount, h.jumpStep, h.jumpVel, h.vState, h.stepV = 0, 1.0, 0, 0, 32.0, -1, -1
    h.stepTime = 0.0
    h.got = frozenset()
    h.state = 1  # 1 playing, 0 lost, 5 complete, 7 riding
    h.checkpoint = -1
    # The level opens before the first frame and is updated from the second on; events of the first
    # frame reach no control pad yet.
    h.frame = 1
    h.onEnemy, h.facing, h.bullets, h.shots = False, 2, 1, ()
    h.killed, h.gone, h.riding, h.bx, h.by, h.flown = frozenset(), frozenset(), -1, 0.0, 0.0, 0.0
    h.takeoff, h.jumps, h.wide, h.stomped, h.shot, h.rides = None, 0, 0, 0, 0, 0
    return h


def ticks_before(frame):
    """Enemy steps taken before the physics of a frame (each comes after the frame's physics)."""
    return max(0, (frame - 2) // ENEMY_EVERY)


def can_move(L, h, x, y):
    if x < 0 or x >= L.w * T:
        return False
    m = L.mark(x, y)
    if m is None:
        return False
    if L.tile(x, y) in h.got:
        return True
    return m not in (levels.M_PLATFORM, levels.M_HIDDEN)


def hit_enemy(L, h, x, y, by_hero):
    """processEnemy: the first live enemy on the point's tile is killed, or (walking into it) kills."""
    c, r = L.tile(x, y)
    k = ticks_before(h.frame)
    for e, (c0, row, i, n) in enumerate(L.enemies):
        if e in h.killed or row != r or L.enemy_col(e, k) != c:
            continue
        if by_hero and h.stepV != 1:
            h.state = 0
        else:
            h.killed = h.killed | {e}
            if by_hero:
                h.stomped += 1
            else:
                h.shot += 1
        return True
    return False


def in_bird(L, b, frame, x, y):
    bx, by = L.bird_at(b, frame)
    return bx - BIRD_W / 2 < x < bx + BIRD_W / 2 and by - BIRD_H / 2 < y < by + BIRD_H / 2


def mount(L, h):
    """processDragon: the hero moved into a flying bird and rides it from its start point."""
    for b in range(len(L.birds)):
        if b not in h.gone and in_bird(L, b, h.frame, h.x, h.y):
            h.state, h.riding, h.flown = 7, b, 0.0
            h.bx, h.by = L.birds[b][0], L.birds[b][1]
            h.x, h.y = f32(h.bx + 5), f32(h.by + 50)
            h.rides += 1
            return


def enter(L, h, x, y):
    """setPlayerPosition: 0 lost or finished, 1 solid, 2 moved."""
    t = L.tile(x, y)
    m = L.meta[t[1]][t[0]] if t not in h.got else 0
    if m in (levels.M_PLATFORM, levels.M_HIDDEN):
        return 1
    if m in (levels.M_COIN, levels.M_BULLET):
        h.got = h.got | {t}
        if m == levels.M_BULLET:
            h.bullets += 1
    elif m == levels.M_STAR:
        h.got = h.got | {t}
        if sum(1 for s in L.stars if s in h.got) >= len(L.stars):
            h.state = 5
            return 0
    elif m == levels.M_GROUND:
        h.state = 0
        return 0
    elif m == levels.M_ENEMY:
        h.onEnemy = True
    elif m and m != levels.M_MSG:
        h.onEnemy = False
    h.x, h.y = f32(x), f32(y)
    nxt = h.checkpoint + 1
    if nxt < len(L.checkpoints) and L.checkpoints[nxt] < x:
        h.checkpoint = nxt
    return 2


def move_at(L, h, x, y):
    W, H = L.w * T, L.h * T
    if x > W or x < 0 or y < 0 or y > H:
        if x < T / 2 or x + T / 2 > W:
            h.direction, h.speed = 0, 1.0
        return
    if enter(L, h, x, y) == 1 and h.jumpCount == 0:
        h.vState = 1
        if h.direction == 0:
            h.speed = 1.0
    if h.state == 0 or h.state == 5:
        return
    if h.onEnemy and hit_enemy(L, h, h.x, h.y, True):
        return
    if h.state == 1:
        mount(L, h)


def land(L, h):
    """A landing after a jump: was it over a wide pit?"""
    if h.takeoff is None:
        return
    a, b = sorted((h.takeoff, int(h.x / T)))
    if any(a < c0 and c1 < b for c0, c1 in L.pits):
        h.wide += 1
    h.takeoff = None


def ride(L, h):
    nx = h.bx + T / 4
    if h.flown + T / 2 >= T * L.birds[h.riding][2]:
        h.x, h.y = f32(nx + T), f32(h.by)
        h.gone = h.gone | {h.riding}
        h.riding, h.state = -1, 1
    else:
        h.bx = nx
        h.x, h.y = f32(nx), f32(h.by)
    h.flown += T / 4


def physics(L, h):
    if h.state == 7:
        ride(L, h)
        return
    h.stepV = h.vState
    if h.direction in (1, 2):
        left = h.direction == 1
        px = f32(h.x - 40 if left else h.x + 40)
        if can_move(L, h, px, h.y):
            if h.speed < 9:
                h.speed = f32(h.speed + (0.9 if h.vState == -1 else 1.1))
            step = f32(5.0 + h.speed)
            move_at(L, h, f32(h.x - step if left else h.x + step), h.y)
            if h.state != 1:
                return
        else:
            c = math.trunc(px / T)
            h.x = f32(c * T + T + WALL_GAP if left else c * T - WALL_GAP)
            h.speed = 1.0
            if h.jumpCount == 0:
                h.direction = 0
    r = h.restOffset
    py = f32(h.y + r if h.jumpCount > 0 else h.y - r)
    free = can_move(L, h, h.x, py)
    if free and py > h.y:
        s = h.jumpStep
        h.jumpStep += 1
        y = h.y
        if h.jumpVel > 0:
            y = f32(h.y + h.jumpVel)
            h.jumpVel = f32(h.jumpVel - 1.45)
        else:
            h.jumpVel = 0.0
        if h.jumpCount != -1 and h.jumpCount <= s:
            h.jumpStep, h.jumpCount, h.jumpVel = 0, -h.jumpCount, 0.0
        move_at(L, h, h.x, y)
    elif free:
        h.jumpStep -= 1
        if h.vState == -1:
            h.vState = 1
        h.jumpVel = f32(h.jumpVel + 1.4)
        move_at(L, h, h.x, f32(h.y - h.jumpVel) if h.jumpVel > 0 else h.y)
    else:
        was = h.vState
        h.vState = -1
        row = int((L.h * T - py) / T)
        top = (L.h - row) * T
        y1 = f32(top + T / 2 + SCALE_OFFSET)
        if h.jumpCount >= 1:
            h.restOffset = f32(abs(top - y1 + 3))
            h.y = f32(y1 - (2 * T + 15))
        else:
            h.restOffset = f32(y1 - top)
            h.y = y1
            if was == 1:
                land(L, h)
        h.jumpStep = h.jumpCount = 0
    if h.vState == 0:
        h.vState = 1


def move_bullets(L, h):
    kept = []
    for x, y, right, rng in reversed(h.shots):
        nx = f32(x + T / 4 if right else x - T / 4)
        if not can_move(L, h, nx, y):
            continue
        if hit_enemy(L, h, nx, y, False):
            continue
        rng -= T / 2
        if rng > 0:
            kept.append((nx, y, right, rng))
    h.shots = tuple(reversed(kept))


def enemy_step(L, h):
    """The enemy step after this frame's physics: an enemy walking into the hero on an enemy tile, or a bird
    the hero stands in, loses him."""
    k = (h.frame - 1) // ENEMY_EVERY
    hc, hr = L.tile(h.x, h.y)
    if h.state != 1:
        return
    for e, (c0, row, i, n) in enumerate(L.enemies):
        if e not in h.killed and h.onEnemy and row == hr and L.enemy_col(e, k) == hc:
            h.state = 0
            return
    for b in range(len(L.birds)):
        if b not in h.gone and in_bird(L, b, h.frame, h.x, h.y):
            h.state = 0
            return


def frame(L, h, events):
    """One frame: its control events, then the update with its physics step and bullets, then the timers."""
    if h.state == 1:
        for e in events:
            if e == "right" or e == "left":
                d = 2 if e == "right" else 1
                h.facing = d
                if h.direction != d:
                    h.direction, h.speed = d, 4.0
            elif e == "walkstop":
                h.direction, h.speed = 0, 0.5
            elif e == "jumpa" and h.jumpCount == 0:
                h.jumpCount, h.jumpStep, h.vState, h.jumpVel = 19, 0, 0, 28.0
                h.jumps += 1
                h.takeoff = int(h.x / T)
            elif e == "shoot" and h.bullets >= 1:
                right = h.facing == 2
                h.shots = h.shots + ((f32(h.x + T / 2 if right else h.x - T / 2), h.y, right, BULLET_RANGE),)
                h.bullets -= 1
    h.frame += 1
    h.stepTime = f32(h.stepTime + DT)
    if h.state in (1, 7) and h.stepTime - STEP > 0:
        h.stepTime = f32(h.stepTime - STEP)
        physics(L, h)
        if h.shots and h.state in (1, 7):
            move_bullets(L, h)
    if (h.frame - 1) % ENEMY_EVERY == 0 and h.state == 1:
        enemy_step(L, h)


def seconds_left(L, h):
    """The level clock when the level ends at this frame: one second less every 60 frames."""
    return L.duration - (h.frame - 1) // CLOCK_EVERY


def experience(L, h):
    """What the level stores as the experience of a run that ends now (coins, kills, stars, clock,
    checkpoints), capped at the level's maximum."""
    left = seconds_left(L, h)
    coins = sum(1 for c in L.coins if c in h.got)
    stars = sum(1 for s in L.stars if s in h.got)
    x = math.trunc(f32(f32(1 - (L.duration - left) / L.duration) * L.w * 10 + (50 * coins + 100 * len(h.killed)
                                                                              + 200 * stars)))
    if h.checkpoint == -1:
        e = x + 2500
    else:
        n = len(L.checkpoints)
        e = math.trunc(f32((n - h.checkpoint) / n * 2500 + x))
    return min(e, L.max_score)


def passed(L, h):
    """Enemies left alive behind the hero: their whole path lies to his left."""
    c = int(h.x / T)
    return sum(1 for e, (c0, r, i, n) in enumerate(L.enemies) if e not in h.killed and c0 - i + n - 1 < c)
