"""Finds a solution of a level: an input script that walks Pemko through it, collecting every star.

    solve.py gfx/level11.tmx ... | all  [--out-dir DIR] [--pemko PROGRAM --res DIR]

A model of the hero's rules (walking, jumping, landing, walls and ceilings, the tile dispatch) runs the
level from its sketch in levels.py, and a beam search tries, every few frames, to keep going, jump, or
change direction, steering through the level's route (its "route" line: tiles to pass in order; by default
its stars from left to right). The model keeps away from every danger that moves: an enemy path is never
entered, and the space a bird can sweep is avoided, so the script does not depend on where the enemies
and birds are at any moment. The script drives the desktop keys (Right, Left, Space): the real game must
still replay it: with --pemko the solver plays each script through the game, headless, keeps only one that
finishes the level, and writes what the game stored (flag, coins, experience, time) into the script's
"# expect" line, which the tests compare.

Standard library only.
"""
import math
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import levels  # noqa: E402

DT = struct.unpack("f", struct.pack("f", 1.0 / 60))[0]
STEP = 0.035
SCALE_OFFSET = struct.unpack("f", struct.pack("f", (0.7 - 0.4) * 26))[0]
WALL_GAP = struct.unpack("f", struct.pack("f", (0.55 - 0.4) * 143 + 3))[0]
T = 64.0


def f32(v):
    return struct.unpack("f", struct.pack("f", v))[0]


class Level:
    """The static map: marks by tile, stars, the start, and the places a moving danger may be."""

    def __init__(self, lv):
        fg, meta, objects = levels.tiles_of(lv.rows)
        self.w, self.h = len(lv.rows[0]), len(lv.rows)
        self.meta = meta
        self.duration = lv.duration
        self.name = lv.file
        self.stars = [(c, r) for r in range(self.h) for c in range(self.w) if meta[r][c] == levels.M_STAR]
        self.start = [(c, r) for k, c, r in objects if k == "start"][0]
        self.checkpoints = sorted(c * T + T / 2 for k, c, r in objects if k == "checkpt")
        # A bird sweeps its column, from its lowest to its highest point, with its picture (140 x 110).
        self.bird_boxes = []
        for k, c, r in objects:
            if not k.startswith("bird"):
                continue
            px, py = c * T + T / 2, (self.h - r) * T - T / 2
            below = above = 0
            while self.swing(px, py - (below + 1) * T):
                below += 1
            while self.swing(px, py + (above + 1) * T):
                above += 1
            n, i = above + below + 1, below
            lo = py - max(i, n - i) * T
            hi = py + max(i, n - i) * T
            self.bird_boxes.append((px - 70 - 8, px + 70 + 8, lo - 55 - 8, hi + 55 + 8))
        self.route = []
        for item in lv.route:
            c, r = (int(v) for v in item.split(","))
            self.route.append((c, r))
        if not self.route:
            self.route = sorted(self.stars)

    def tile(self, x, y):
        return int(x / T), int((self.h * T - y) / T)

    def mark(self, x, y):
        c, r = self.tile(x, y)
        if x < 0 or y < 0 or not (0 <= c < self.w and 0 <= r < self.h):
            return None
        return self.meta[r][c]

    def swing(self, x, y):
        return self.mark(x, y) in (levels.M_SWING, levels.M_DRAGON)


class Hero:
    __slots__ = ("x", "y", "direction", "speed", "jumpCount", "jumpStep", "jumpVel", "vState", "restOffset",
                 "stepTime", "got", "state", "checkpoint", "frame")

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
    h.direction, h.speed, h.jumpCount, h.jumpStep, h.jumpVel, h.vState = 0, 1.0, 0, 0, 32.0, -1
    h.stepTime = 0.0
    h.got = frozenset()
    h.state = 1  # 1 playing, 0 lost (or in danger), 5 complete
    h.checkpoint = -1
    # The level opens before the first frame and is updated from the second on; events of the first
    # frame reach no control pad yet.
    h.frame = 1
    return h


def can_move(L, h, x, y):
    if x < 0 or x >= L.w * T:
        return False
    m = L.mark(x, y)
    if m is None:
        return False
    if (L.tile(x, y)) in h.got:
        return True
    return m not in (levels.M_PLATFORM, levels.M_HIDDEN)


def in_danger(L, x, y):
    for x0, x1, y0, y1 in L.bird_boxes:
        if x0 < x < x1 and y0 < y < y1:
            return True
    return False


def enter(L, h, x, y):
    """setPlayerPosition: 0 lost or finished, 1 solid, 2 moved."""
    t = L.tile(x, y)
    m = L.meta[t[1]][t[0]] if t not in h.got else 0
    if m in (levels.M_PLATFORM, levels.M_HIDDEN):
        return 1
    if m in (levels.M_COIN, levels.M_BULLET):
        h.got = h.got | {t}
    elif m == levels.M_STAR:
        h.got = h.got | {t}
        if sum(1 for s in L.stars if s in h.got) >= len(L.stars):
            h.state = 5
            return 0
    elif m == levels.M_GROUND or m == levels.M_ENEMY:
        h.state = 0  # an enemy path is never entered: the model does not know where its enemy is
        return 0
    if in_danger(L, x, y):
        h.state = 0
        return 0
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


def physics(L, h):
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
        h.jumpStep = h.jumpCount = 0
    if h.vState == 0:
        h.vState = 1


def frame(L, h, events):
    """One frame: its control events, then the update with its physics step."""
    for e in events:
        if e == "right" or e == "left":
            d = 2 if e == "right" else 1
            if h.direction != d:
                h.direction, h.speed = d, 4.0
        elif e == "walkstop":
            h.direction, h.speed = 0, 0.5
        elif e == "jumpa" and h.jumpCount == 0:
            h.jumpCount, h.jumpStep, h.vState, h.jumpVel = 19, 0, 0, 28.0
    h.frame += 1
    h.stepTime = f32(h.stepTime + DT)
    if h.state == 1 and h.stepTime - STEP > 0:
        h.stepTime = f32(h.stepTime - STEP)
        physics(L, h)


# ---- the search ------------------------------------------------------------------------------------

EVERY = 3  # frames between decisions
# Searches tried in turn until one finds a way: (beam width, nodes kept per tile or None for any number).
STRATEGIES = ((60, None), (100, 3), (40, None), (100, None), (60, 3), (140, None), (30, None), (200, 3), (50, None),
              (70, 3), (120, None), (80, 5), (250, None), (45, 2))


class Node:
    __slots__ = ("hero", "keys", "log", "target")

    def __init__(self, hero, keys, log, target):
        self.hero, self.keys, self.log, self.target = hero, keys, log, target


def key_changes(keys, want):
    """Control events and script lines for going from the held walk key to another."""
    events, lines = [], []
    if keys == want:
        return events, lines
    if keys:
        events.append("walkstop")
        lines.append("key up " + keys)
    if want:
        events.append("right" if want == "Right" else "left")
        lines.append("key down " + want)
    return events, lines


def advance(L, node, action):
    h = node.hero.copy()
    keys = node.keys
    log = list(node.log)
    target = node.target
    want = {"right": "Right", "left": "Left", "stop": ""}.get(action, keys)
    events, lines = key_changes(keys, want)
    if action in ("right", "left", "stop") and not lines and h.direction != 0:
        return None  # nothing would change
    if action in ("right", "left") and not lines:
        # The walk key is held but a wall stopped the walk: lift it and press it again.
        events, lines = ["walkstop", "right" if want == "Right" else "left"], ["key up " + want, "key down " + want]
    keys = want
    if action == "jump":
        if h.jumpCount != 0:
            return None
        events = ["jumpa"]
        lines = ["key down Space"]
    f0 = h.frame + 1
    for ln in lines:
        log.append((f0, ln))
    for k in range(EVERY):
        frame(L, h, events if k == 0 else [])
        if action == "jump" and k == 1:
            log.append((h.frame + 1, "key up Space"))
        if h.state != 1:
            break
    if h.state == 0:
        return None
    for j in range(target, len(L.route)):  # a later point of the route may come first
        if reached(L, h, L.route[j]):
            target = j + 1
    return Node(h, keys, log, target)


def reached(L, h, tile):
    if L.meta[tile[1]][tile[0]] == levels.M_STAR:
        return tile in h.got
    return L.tile(h.x, h.y) == tile


def score(L, n):
    h = n.hero
    stars = sum(1 for s in L.stars if s in h.got)
    if n.target < len(L.route):
        c, r = L.route[n.target]
        tx, ty = c * T + T / 2, (L.h - r) * T - T / 2
    else:
        rest = [s for s in L.stars if s not in h.got]
        c, r = min(rest, key=lambda s: abs(s[0] * T - h.x)) if rest else L.tile(h.x, h.y)
        tx, ty = c * T + T / 2, (L.h - r) * T - T / 2
    dist = math.hypot(tx - h.x, (ty - h.y) * 1.5)
    return (n.target + stars) * 100000 - dist


def solve(L, beam=60, per_tile=None, max_frames=None):
    max_frames = max_frames or int(L.duration * 60 * 0.8)
    start = Node(new_hero(L), "", [], 0)
    nodes = [start]
    best = None
    progress, since = -1, 0
    while nodes:
        out = {}
        for n in nodes:
            for a in ("keep", "jump", "right", "left", "stop"):
                m = advance(L, n, a)
                if m is None:
                    continue
                if m.hero.state == 5:
                    if best is None or m.hero.frame < best.hero.frame:
                        best = m
                    continue
                if m.hero.frame > max_frames:
                    continue
                h = m.hero
                key = (int(h.x / 6), int(h.y / 6), h.direction, h.jumpCount, h.vState, int(h.speed), m.target,
                       h.got, m.keys)
                if key not in out or score(L, m) > score(L, out[key]):
                    out[key] = m
        if best is not None:
            return best
        # Give up when the route has not advanced for a while: this beam is stuck.
        top = max((n.target + len(n.hero.got) for n in out.values()), default=-1)
        if top > progress:
            progress, since = top, 0
        else:
            since += 1
            if since > 200:
                return None
        # At most a few nodes per tile, so that hovering in one place cannot fill the beam.
        kept, nodes = {}, []
        for n in sorted(out.values(), key=lambda n: -score(L, n)):
            g = (L.tile(n.hero.x, n.hero.y), n.target, len(n.hero.got))
            if per_tile is None or kept.get(g, 0) < per_tile:
                kept[g] = kept.get(g, 0) + 1
                nodes.append(n)
                if len(nodes) >= beam:
                    break
    return None


def script(L, node, results=None):
    lines = ["# %s: found by res/levels/solve.py; every star, finished at frame %d (%.1f s of %d s)" % (
        os.path.basename(L.name), node.hero.frame, node.hero.frame / 60.0, L.duration)]
    if results:
        # What the replay leaves in the store (the tests compare it).
        lines.append("# expect " + " ".join("%s=%s" % kv for kv in sorted(results.items())))
    for f, ln in node.log:
        lines.append("%d %s" % (f, ln))
    lines.append("%d quit" % (node.hero.frame + 240))
    return "\n".join(lines) + "\n"


def level_id(lv):
    return (4, lv.number) if lv.world == 4 else (lv.world, lv.number)


def replay(pemko, res, lv, text):
    """Plays the script through the game, headless; the level's results from the store, or None."""
    world, number = level_id(lv)
    key = lambda p: "%s%d" % (p, number) if world == 1 else "%s%d%d" % (p, world, number)
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "script.txt")
        with open(path, "w") as f:
            f.write(text)
        run = [pemko, "--headless", "--no-jvm", "--res", res, "--data", tmp, "--level", "%d-%d" % (world, number),
               "--input", path, "--frames", str((lv.duration + 60) * 60)]
        if subprocess.run(run, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
            return None
        out = subprocess.run([pemko, "--no-jvm", "--data", tmp, "--dump-store"], capture_output=True, text=True).stdout
    store = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
    if store.get(key("flaglvl")) not in ("1", "true"):
        return None
    return {k: store.get(k, "") for k in (key("flaglvl"), key("coinslvl"), key("obtnxplvl"), key("timelvl"))}


def solve_one(job):
    file, pemko, res, out_dir = job
    lv = [x for x in levels.all_levels() if x.file == file][0]
    L = Level(lv)
    for beam, per_tile in STRATEGIES:
        node = solve(L, beam, per_tile)
        if node is None:
            continue
        results = None
        if pemko:
            results = replay(pemko, res, lv, script(L, node))
            if results is None:
                print("%s: beam %d: the game did not finish the level with this script" % (file, beam),
                      file=sys.stderr)
                continue
        text = script(L, node, results)
        print("%s: finished at frame %d (%.1f s of %d)" % (file, node.hero.frame, node.hero.frame / 60, L.duration),
              file=sys.stderr)
        if out_dir:
            with open(os.path.join(out_dir, os.path.basename(file)[:-4] + ".txt"), "w") as f:
                f.write(text)
        else:
            sys.stdout.write(text)
        return True
    print("%s: no solution" % file, file=sys.stderr)
    return False


def main(argv):
    import argparse
    ap = argparse.ArgumentParser(description="find level solutions")
    ap.add_argument("maps", nargs="+", help="gfx/level11.tmx ... (or 'all')")
    ap.add_argument("--out-dir", help="write DIR/level11.txt ...")
    ap.add_argument("--pemko", help="the game, to check each script on the real rules")
    ap.add_argument("--res", help="the game's resource root")
    ap.add_argument("--jobs", type=int, default=1, help="levels solved at once")
    ap.add_argument("--skip-existing", action="store_true", help="leave levels that have a script alone")
    args = ap.parse_args(argv)
    every = levels.all_levels()
    chosen = every if args.maps == ["all"] else [x for x in every if any(x.file == m or x.file.endswith("/" + m) for m in args.maps)]
    if args.skip_existing and args.out_dir:
        chosen = [lv for lv in chosen
                  if not os.path.exists(os.path.join(args.out_dir, os.path.basename(lv.file)[:-4] + ".txt"))]
    jobs = [(lv.file, args.pemko, args.res, args.out_dir) for lv in chosen]
    if args.jobs > 1:
        import multiprocessing
        with multiprocessing.Pool(args.jobs) as pool:
            done = pool.map(solve_one, jobs, chunksize=1)
    else:
        done = [solve_one(j) for j in jobs]
    failed = done.count(False)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main(sys.argv[1:])
