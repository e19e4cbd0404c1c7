"""Finds the two solutions of a level: input scripts that play Pemko through it from its start.

    solve.py MAP ... | all  [--three-star] [--out-dir DIR] [--pemko PROGRAM --res DIR] [--jobs N]

The finish solution (DIR/level11.txt) collects every star and meets the enemies on the way: it jumps
over them, onto them or shoots them, and rides the birds where the way leads over them. The three-star
solution (--three-star, DIR/level11.3star.txt) also takes the coins, beats the enemies and hurries, so
that the experience it earns is above 0.9 of the level's maximum (the level selection's three stars).

A model of the level (solve_model.py: the hero's rules, the enemies, bullets and birds on the game's own
clock) is played by a beam search that decides every three frames to keep going, jump, shoot or change
direction, steered by the level's route (its "route" line: tiles to pass in order; by default its stars
from left to right) and by what a run earns. The script drives the desktop keys (Right, Left, Space to
jump, X to shoot). With --pemko each script is played through the game, headless, and kept only when the
game finishes the level (and, for three stars, earns them); what the game stored (flag, coins,
experience, time, the maximum) goes into the script's "# expect" line, which the tests compare. The
"# moves" line records the run's figures: jumps, jumps over pits of 4 tiles or more, enemies passed,
stomped and shot, and bird rides.

Standard library only.
"""
import math
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import levels  # noqa: E402
from solve_model import T, Level, experience, frame, new_hero, passed, ticks_before  # noqa: E402

EVERY = 3  # frames between decisions
# Searches tried in turn until one is confirmed by the game: (beam width, nodes kept per tile or None).
STRATEGIES = ((60, None), (100, 3), (40, None), (100, None), (60, 3), (140, None), (30, None), (200, 3), (50, None),
              (70, 3), (120, None), (80, 5), (250, None), (45, 2))
# What a run earns, in score units per experience point, beside the route's progress (a tile is 64 units).
WORTH = {False: 4.0, True: 20.0}
SHOOT_REACH = 6  # tiles ahead within which a shot at an enemy is worth trying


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


def enemy_ahead(L, h):
    """A live enemy in the hero's row, a few tiles ahead where he faces."""
    c, r = L.tile(h.x, h.y)
    k = ticks_before(h.frame)
    for e, (c0, row, i, n) in enumerate(L.enemies):
        if e in h.killed or row != r:
            continue
        d = L.enemy_col(e, k) - c
        if (0 < d <= SHOOT_REACH) if h.facing == 2 else (-SHOOT_REACH <= d < 0):
            return True
    return False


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
        if h.jumpCount != 0 or h.state != 1:
            return None
        events, lines = ["jumpa"], ["key down Space"]
    elif action == "shoot":
        if h.bullets < 1 or h.shots or h.state != 1 or not enemy_ahead(L, h):
            return None
        events, lines = ["shoot"], ["key down X"]
    elif h.state == 7 and lines:
        return None  # the controls do nothing during a ride
    f0 = h.frame + 1
    for ln in lines:
        log.append((f0, ln))
    for k in range(EVERY):
        frame(L, h, events if k == 0 else [])
        if action in ("jump", "shoot") and k == 1:
            log.append((h.frame + 1, "key up " + ("Space" if action == "jump" else "X")))
        if h.state in (0, 5):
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


def earned(L, h, three_star):
    """What the run has earned so far that the beam should keep: kills always, and for three stars the
    coins, the bullets that make shots, and the checkpoint bonus it keeps."""
    value = 100 * len(h.killed)
    if three_star:
        value += 50 * sum(1 for c in L.coins if c in h.got) + 30 * h.bullets
        if h.checkpoint > 0:
            value -= 2500 * h.checkpoint / len(L.checkpoints)
    return value


def score(L, n, three_star):
    h = n.hero
    stars = sum(1 for s in L.stars if s in h.got)
    if n.target < len(L.route):
        c, r = L.route[n.target]
    else:
        rest = [s for s in L.stars if s not in h.got]
        c, r = min(rest, key=lambda s: abs(s[0] * T - h.x)) if rest else L.tile(h.x, h.y)
    tx, ty = c * T + T / 2, (L.h - r) * T - T / 2
    dist = math.hypot(tx - h.x, (ty - h.y) * 1.5)
    return (n.target + stars) * 100000 + WORTH[three_star] * earned(L, h, three_star) - dist


def solve(L, beam=60, per_tile=None, three_star=False, max_frames=None):
    max_frames = max_frames or int(L.duration * 60 * (0.6 if three_star else 0.8))
    nodes = [Node(new_hero(L), "", [], 0)]
    best, best_value, finish_by = None, None, None
    progress, since = -1, 0
    actions = ("keep", "jump", "right", "left", "stop", "shoot") if L.enemies else ("keep", "jump", "right", "left",
                                                                                    "stop")
    while nodes:
        out = {}
        for n in nodes:
            for a in actions:
                m = advance(L, n, a)
                if m is None:
                    continue
                h = m.hero
                if h.state == 5:
                    value = experience(L, h) if three_star else -h.frame
                    if best is None or value > best_value:
                        best, best_value = m, value
                    continue
                if h.frame > max_frames:
                    continue
                key = (int(h.x / 6), int(h.y / 6), h.direction, h.jumpCount, h.vState, int(h.speed), m.target,
                       h.got, m.keys, h.killed, h.bullets, h.riding, h.onEnemy, h.facing, bool(h.shots))
                if key not in out or score(L, m, three_star) > score(L, out[key], three_star):
                    out[key] = m
        if best is not None:
            # The first run to finish is the fastest; for three stars, one finishing a little later with
            # more coins or kills may earn more, so the search goes on for up to two seconds.
            if not three_star:
                return best
            finish_by = finish_by or best.hero.frame + 120
            if nodes[0].hero.frame >= finish_by:
                return best
        # Give up when the route has not advanced (nor the hero got further right) for a while: this beam
        # is stuck.
        top = max(((n.target + len(n.hero.got) + len(n.hero.killed)) * 10000 + int(n.hero.x / T)
                   for n in out.values()), default=-1)
        if top > progress:
            progress, since = top, 0
        else:
            since += 1
            if since > 200:
                return best
        # At most a few nodes per tile, so that hovering in one place cannot fill the beam.
        kept, nodes = {}, []
        for n in sorted(out.values(), key=lambda n: -score(L, n, three_star)):
            g = (L.tile(n.hero.x, n.hero.y), n.target, len(n.hero.got), n.hero.killed)
            if per_tile is None or kept.get(g, 0) < per_tile:
                kept[g] = kept.get(g, 0) + 1
                nodes.append(n)
                if len(nodes) >= beam:
                    break
    return best


def figures(L, node):
    h = node.hero
    return {"jumps": h.jumps, "wide_jumps": h.wide, "passed": passed(L, h), "stomped": h.stomped, "shot": h.shot,
            "rides": h.rides}


def script(L, node, three_star, results=None):
    h = node.hero
    lines = ["# %s: found by res/levels/solve.py; every star%s, finished at frame %d (%.1f s of %d s)" % (
        os.path.basename(L.name), " and three stars (%d of %d)" % (experience(L, h), L.max_score) if three_star else "",
        h.frame, h.frame / 60.0, L.duration),
        "# moves " + " ".join("%s=%d" % kv for kv in figures(L, node).items())]
    if results:
        # What the replay leaves in the store (the tests compare it).
        lines.append("# expect " + " ".join("%s=%s" % kv for kv in sorted(results.items())))
    for f, ln in node.log:
        lines.append("%d %s" % (f, ln))
    lines.append("%d quit" % (h.frame + 240))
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
    return {k: store.get(k, "") for k in (key("flaglvl"), key("coinslvl"), key("obtnxplvl"), key("timelvl"),
                                          key("txplvl"))}


def three_stars(results):
    """The level selection's rule: obtained / maximum above 0.9."""
    value = lambda prefix: int(next((v for k, v in results.items() if k.startswith(prefix)), "") or 0)
    return value("txplvl") > 0 and value("obtnxplvl") / value("txplvl") > 0.9


def solution_path(out_dir, lv, three_star):
    return os.path.join(out_dir, os.path.basename(lv.file)[:-4] + (".3star.txt" if three_star else ".txt"))


def solve_one(job):
    file, pemko, res, out_dir, three_star = job
    lv = [x for x in levels.all_levels() if x.file == file][0]
    kind = "three stars" if three_star else "finish"
    best = None  # for three stars, the run that earned most when none earned enough
    for beam, per_tile in STRATEGIES:
        L = Level(lv)
        node = solve(L, beam, per_tile, three_star)
        if node is None:
            continue
        results = None
        if pemko:
            results = replay(pemko, res, lv, script(L, node, three_star))
            if results is None:
                print("%s (%s): beam %d: the game did not finish the level with this script" % (file, kind, beam),
                      file=sys.stderr)
                continue
            if three_star and not three_stars(results):
                print("%s (%s): beam %d: the game gave %s" % (file, kind, beam, results), file=sys.stderr)
                continue
        text = script(L, node, three_star, results)
        print("%s (%s): finished at frame %d (%.1f s of %d)%s" % (
            file, kind, node.hero.frame, node.hero.frame / 60, L.duration,
            ", experience %d of %d" % (experience(L, node.hero), L.max_score) if three_star else ""), file=sys.stderr)
        if out_dir:
            with open(solution_path(out_dir, lv, three_star), "w") as f:
                f.write(text)
        else:
            sys.stdout.write(text)
        return True
    print("%s (%s): no solution" % (file, kind), file=sys.stderr)
    return False


def main(argv):
    import argparse
    ap = argparse.ArgumentParser(description="find level solutions")
    ap.add_argument("maps", nargs="+", help="gfx/level11.tmx ... (or 'all', or a world: 'world3')")
    ap.add_argument("--three-star", action="store_true", help="the three-star solution instead of the finish one")
    ap.add_argument("--both", action="store_true", help="both solutions")
    ap.add_argument("--out-dir", help="write DIR/level11.txt (DIR/level11.3star.txt) ...")
    ap.add_argument("--pemko", help="the game, to check each script on the real rules")
    ap.add_argument("--res", help="the game's resource root")
    ap.add_argument("--jobs", type=int, default=1, help="levels solved at once")
    ap.add_argument("--skip-existing", action="store_true", help="leave levels that have a script alone")
    args = ap.parse_args(argv)
    every = levels.all_levels()

    def chosen(lv):
        return any(m == "all" or m == "world%d" % lv.world or lv.file == m or lv.file.endswith("/" + m)
                   or m == "%d-%d" % (lv.world, lv.number) for m in args.maps)

    kinds = (False, True) if args.both else (args.three_star,)
    jobs = []
    for lv in every:
        for three_star in kinds:
            if not chosen(lv):
                continue
            if args.skip_existing and args.out_dir and os.path.exists(solution_path(args.out_dir, lv, three_star)):
                continue
            jobs.append((lv.file, args.pemko, args.res, args.out_dir, three_star))
    if args.jobs > 1:
        import multiprocessing
        with multiprocessing.Pool(args.jobs) as pool:
            done = pool.map(solve_one, jobs, chunksize=1)
    else:
        done = [solve_one(j) for j in jobs]
    sys.exit(1 if done.count(False) else 0)


if __name__ == "__main__":
    main(sys.argv[1:])
