"""The level maps: plain TMX files written from hand-drawn ASCII sketches.

Each world has a source file here (world1.lvl, ...) holding named pieces (ASCII blocks, one character
per tile) and the levels, each a row of pieces put side by side. The script turns a level into a TMX map
with the world's tile set first and the meta marks after it, a "foreground" layer (what is seen), a hidden
"meta" layer (what the game reads) and the "objects" group (start, stars, enemies, messages, checkpoints,
birds), all as the level screen expects them.

    levels.py --list        prints "file gfx/level11.tmx" ... (the build's list of outputs)
    levels.py --out DIR     writes every map under DIR (unchanged files are left untouched)
    levels.py --table       prints the figures of every level (tiles, stars, coins, ...) as TSV

Standard library only, like the picture scripts.
"""
import os
import re
import sys

import compose

HERE = os.path.dirname(os.path.abspath(__file__))
HEIGHT = 13  # rows of a sketch; a level with a taller piece is as tall as that piece
TALLEST = 60  # rows of the tallest piece
# Rows of ground added under every sketch: they lift the row Pemko walks in above the control pad at the
# bottom of the screen (the camera never shows below the map). Each copies the sketch's bottom row.
UNDERGROUND = 2
TILE = 64
META_FIRST = 41  # the meta set follows a world set of 40 tiles

# Marks of the meta set, by local index + META_FIRST.
M_PLATFORM, M_HIDDEN, M_ENEMY, M_SWING, M_DRAGON, M_MSG, M_COIN, M_BULLET, M_STAR, M_GROUND = range(
    META_FIRST, META_FIRST + 10)

# World tile numbers (first set, index + 1).
T_TOP_L, T_TOP, T_TOP_R, T_FILL = 1, 2, 3, 4
T_PLAT_L, T_PLAT, T_PLAT_R = 5, 6, 7
T_OPENED, T_HIDDEN = 8, 9
T_BRICK, T_STONE, T_CEILING = 10, 11, 12
T_SPIKES, T_POOL, T_POOL_DEEP = 13, 14, 15
T_COIN, T_BULLET, T_STAR = 16, 17, 18
T_FLAG = 19
T_SIGN = 21
T_FILL_L, T_FILL_R, T_TOP_ONE = 25, 26, 27

# Characters of the sketches: (foreground tile, meta mark). Ground ('#') and platforms ('=') pick their
# picture from their neighbours. Objects ('@', 'e', 'F', 'i', 'd', 'D') are placed on their tile.
CELLS = {
    ".": (0, 0),
    "#": ("ground", M_PLATFORM),
    "=": ("platform", M_PLATFORM),
    "B": (T_BRICK, M_PLATFORM),
    "S": (T_STONE, M_PLATFORM),
    "C": (T_CEILING, M_PLATFORM),
    "?": (T_HIDDEN, M_HIDDEN),
    "o": (T_COIN, M_COIN),
    "b": (T_BULLET, M_BULLET),
    "*": (T_STAR, M_STAR),
    "^": (T_SPIKES, M_GROUND),
    "~": (T_POOL, M_GROUND),
    "%": (T_POOL_DEEP, M_GROUND),
    "F": (T_FLAG, 0),
    "i": (T_SIGN, M_MSG),
    "e": (0, M_ENEMY),
    "-": (0, M_ENEMY),
    "d": (0, M_SWING),
    "D": (0, M_SWING),
    "|": (0, M_SWING),
    ":": (0, M_DRAGON),
    "@": (0, 0),
    "w": (22, 0),  # bush
    "f": (23, 0),  # flowers
    "r": (24, 0),  # rock
    "c": (28, 0),  # cloud
    "n": (29, 0),  # fence
    "x": (30, 0),  # the world's own decoration
    ">": (31, 0),  # arrow sign
    "t": (32, 0),  # grass tuft
}
# Digits are the world's own decorations, tiles 33 to 40 of its set (the legend is at the top of each world's
# source): passable, with no mark.
T_DECORATION = 33
CELLS.update((str(d), (T_DECORATION + d - 1, 0)) for d in range(1, 9))
SOLID_GROUND = "#"

WORLD_TILES = {1: "tiles1.tsx", 2: "tiles2.tsx", 3: "tiles3.tsx", 4: "snowtiles.tsx", 5: "tiles5.tsx",
               6: "tiles6.tsx"}


class SourceError(Exception):
    pass


class Level:
    def __init__(self, world, number, where):
        self.world = world
        self.number = number
        self.where = where
        self.name = ""
        self.duration = 0
        self.msgs = []
        self.pieces = []
        self.route = []  # "column,row" tiles a solver passes in order (solve.py)
        self.rows = None

    @property
    def file(self):
        if self.world == 4:
            return "gfx/snow/snowlevel1%d.tmx" % self.number
        return "gfx/level%d%d.tmx" % (self.world, self.number)


def read_source(path):
    """Reads a world's source: "world N", "piece NAME" blocks and "level N" blocks."""
    pieces, levels = {}, []
    world = None
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    i = 0
    where = lambda n: "%s:%d" % (os.path.basename(path), n + 1)
    while i < len(lines):
        line = lines[i].rstrip()
        if not line or line.startswith("#"):
            i += 1
            continue
        words = line.split(None, 1)
        if words[0] == "world":
            world = int(words[1])
            i += 1
        elif words[0] == "generate":
            # "generate FROM-TO [L:ATTEMPT ...]": levels put together by compose.py; an attempt number
            # asks for another layout of that level.
            first, _, last = words[1].split()[0].partition("-")
            retry = dict((int(a), int(b)) for a, b in (w.split(":") for w in words[1].split()[1:]))
            for n in range(int(first), int(last or first) + 1):
                lv = Level(world, n, where(i))
                lv.rows, lv.msgs, lv.duration, lv.route, lv.name = compose.compose(world, n, retry.get(n, 0))
                levels.append(lv)
            i += 1
        elif words[0] == "piece":
            name = words[1].strip()
            if name in pieces:
                raise SourceError("%s: piece %s defined twice" % (where(i), name))
            start = i
            i += 1
            block = []
            while i < len(lines) and lines[i].rstrip():  # a piece ends at a blank line
                block.append(lines[i].rstrip())
                i += 1
            pieces[name] = piece_rows(block, where(start))
        elif words[0] == "level":
            if world is None:
                raise SourceError("%s: level before world" % where(i))
            lv = Level(world, int(words[1]), where(i))
            i += 1
            while i < len(lines) and lines[i].startswith((" ", "\t")):
                key, _, value = lines[i].strip().partition(" ")
                if key == "name":
                    lv.name = value.strip()
                elif key == "duration":
                    lv.duration = int(value)
                elif key == "msg":
                    lv.msgs.append(value.strip())
                elif key == "route":
                    lv.route += value.split()
                elif key == "pieces":
                    lv.pieces += value.split()
                elif key and not key.startswith("#"):
                    raise SourceError("%s: unknown level line '%s'" % (where(i), key))
                i += 1
            levels.append(lv)
        else:
            raise SourceError("%s: cannot read '%s'" % (where(i), line))
    for lv in levels:
        if lv.rows is not None:  # composed
            lv.rows = lv.rows + [underground(lv.rows[-1])] * UNDERGROUND
            check_footing(lv)
            continue
        for p in lv.pieces:
            if p not in pieces:
                raise SourceError("%s: no piece named %s" % (lv.where, p))
        # Shorter pieces stand on the same bottom row, with sky above them.
        height = max(len(pieces[p]) for p in lv.pieces)
        rows = [""] * height
        for p in lv.pieces:
            block = pieces[p]
            rows = [a + b for a, b in zip(rows, ["." * len(block[0])] * (height - len(block)) + block)]
        lv.rows = rows + [underground(rows[-1])] * UNDERGROUND
        check_footing(lv)
    return levels


def underground(bottom):
    """A row under the sketch: ground under ground, deadly depth under a pool, nothing under the sky."""
    return "".join({"#": "#", "%": "%", "~": "%", "^": "#", "S": "#", "B": "#"}.get(ch, ".") for ch in bottom)


def check_footing(lv):
    """Signs, flags, the start and enemy paths stand on something solid: the hero (or the enemy) must
    walk through them."""
    rows = lv.rows
    for r, row in enumerate(rows):
        for c, ch in enumerate(row):
            if ch in "@iFe-" and (r + 1 >= len(rows) or rows[r + 1][c] not in "#=BSC"):
                raise SourceError("%s: '%s' at column %d, row %d stands on nothing" % (lv.where, ch, c, r))


def piece_rows(block, where):
    if len(block) > TALLEST:
        raise SourceError("%s: a piece has at most %d rows, this one %d" % (where, TALLEST, len(block)))
    width = max(len(r) for r in block)
    for n, r in enumerate(block):
        for ch in r:
            if ch not in CELLS:
                raise SourceError("%s: unknown character '%s' in row %d" % (where, ch, n + 1))
    rows = ["." * width] * max(0, HEIGHT - len(block)) + [r.ljust(width, ".") for r in block]
    return rows


def tiles_of(rows):
    """The foreground and meta tile numbers, row by row, and the objects found."""
    h, w = len(rows), len(rows[0])
    at = lambda c, r: rows[r][c] if 0 <= r < h and 0 <= c < w else "."
    fg = [[0] * w for _ in range(h)]
    meta = [[0] * w for _ in range(h)]
    objects = []  # (kind, column, row)
    for r in range(h):
        for c in range(w):
            ch = rows[r][c]
            pic, mark = CELLS[ch]
            if pic == "ground":
                left, right = at(c - 1, r) == "#", at(c + 1, r) == "#"
                if at(c, r - 1) != "#":
                    pic = T_TOP if left and right else T_TOP_L if right else T_TOP_R if left else T_TOP_ONE
                else:
                    pic = T_FILL if left and right else T_FILL_L if right else T_FILL_R if left else T_FILL
            elif pic == "platform":
                left, right = at(c - 1, r) == "=", at(c + 1, r) == "="
                pic = T_PLAT if left == right else T_PLAT_L if right else T_PLAT_R
            fg[r][c] = pic
            meta[r][c] = mark
            kind = {"@": "start", "e": "enemy", "F": "checkpt", "i": "msg", "d": "bird2", "D": "bird1"}.get(ch)
            if kind:
                objects.append((kind, c, r))
    return fg, meta, objects


def surface_profile(meta):
    """h[c] for every column of a meta grid (rows top to bottom): the solid tiles (platform or hidden block)
    stacked without a break from the bottom row; 0 where the bottom tile is not solid or deadly ground lies
    on the stack (a pit)."""
    out = []
    for c in range(len(meta[0])):
        h = 0
        r = len(meta) - 1
        while r >= 0 and meta[r][c] in (M_PLATFORM, M_HIDDEN):
            h += 1
            r -= 1
        if r >= 0 and meta[r][c] == M_GROUND:
            h = 0
        out.append(h)
    return out


def count_marks(meta, mark):
    return sum(row.count(mark) for row in meta)


def tmx_text(lv):
    rows = lv.rows
    fg, meta, objects = tiles_of(rows)
    h, w = len(rows), len(rows[0])
    stars, coins = count_marks(meta, M_STAR), count_marks(meta, M_COIN)
    objs = []
    oid = [1]

    def obj(name, c, r, props=(), otype=""):
        o = ' <object id="%d" name="%s"%s x="%d" y="%d" width="%d" height="%d">' % (
            oid[0], name, ' type="%s"' % otype if otype else "", c * TILE, r * TILE, TILE, TILE)
        oid[0] += 1
        if props:
            o += "\n  <properties>\n" + "".join(
                '   <property name="%s"%s value="%s"/>\n' % (k, t, xml_escape(v)) for k, t, v in props) + "  </properties>\n "
        objs.append(o + "</object>")

    obj("numstars", 0, 0, [("count", ' type="int"', str(stars)), ("duration", ' type="int"', str(lv.duration)),
                           ("coins", ' type="int"', str(coins))])
    counters = {}
    starts = [o for o in objects if o[0] == "start"]
    if len(starts) != 1:
        raise SourceError("%s: a level has one start ('@'), this one %d" % (lv.where, len(starts)))
    msgs = [o for o in objects if o[0] == "msg"]
    if len(msgs) != len(lv.msgs):
        raise SourceError("%s: %d message signs but %d msg lines" % (lv.where, len(msgs), len(lv.msgs)))
    # Numbered objects go from left to right (checkpoints must be passed in map order).
    for kind, c, r in sorted(objects, key=lambda o: (o[1], o[2])):
        if kind == "start":
            obj("start", c, r)
            continue
        base = {"enemy": "enemypos", "checkpt": "checkpt", "msg": "msg", "bird1": "dragon", "bird2": "dragon"}[kind]
        counters[base] = counters.get(base, 0) + 1
        n = counters[base]
        if kind == "msg":
            obj("msg%d" % n, c, r, [("txt", "", lv.msgs[n - 1])])
        elif kind.startswith("bird"):
            obj("dragon%d" % n, c, r, [("orientation", ' type="int"', "0")], otype=kind[-1])
        else:
            obj("%s%d" % (base, n), c, r)

    def csv(grid):
        return ",\n".join(",".join(str(v) for v in row) for row in grid)

    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<map version="1.8" tiledversion="1.8.2" orientation="orthogonal" renderorder="right-down" '
           'width="%d" height="%d" tilewidth="%d" tileheight="%d" infinite="0" nextlayerid="4" nextobjectid="%d">'
           % (w, h, TILE, TILE, oid[0]),
           ' <properties>',
           '  <property name="name" value="%s"/>' % xml_escape(lv.name),
           ' </properties>',
           ' <tileset firstgid="1" source="%s"/>' % WORLD_TILES[lv.world],
           ' <tileset firstgid="%d" source="%s"/>' % (META_FIRST, "../meta.tsx" if lv.world == 4 else "meta.tsx"),
           ' <layer id="1" name="foreground" width="%d" height="%d">' % (w, h),
           '  <data encoding="csv">', csv(fg), '</data>', ' </layer>',
           ' <layer id="2" name="meta" width="%d" height="%d" visible="0">' % (w, h),
           '  <data encoding="csv">', csv(meta), '</data>', ' </layer>',
           ' <objectgroup id="3" name="objects">'] + objs + [' </objectgroup>', '</map>']
    return "\n".join(out) + "\n"


def xml_escape(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def all_levels():
    levels = []
    for name in sorted(os.listdir(HERE)):
        if re.match(r"world\d\.lvl$", name):
            levels += read_source(os.path.join(HERE, name))
    seen = set()
    for lv in levels:
        if lv.file in seen:
            raise SourceError("%s: %s made twice" % (lv.where, lv.file))
        seen.add(lv.file)
    return levels


def write_if_changed(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == content:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(content)


def figures(lv):
    fg, meta, objects = tiles_of(lv.rows)
    kinds = [o[0] for o in objects]
    return {"file": lv.file, "name": lv.name, "tiles": len(lv.rows[0]), "stars": count_marks(meta, M_STAR),
            "coins": count_marks(meta, M_COIN), "enemies": kinds.count("enemy"),
            "birds": kinds.count("bird1") + kinds.count("bird2"), "duration": lv.duration,
            "hidden": count_marks(meta, M_HIDDEN), "checkpoints": kinds.count("checkpt")}


def solution_lines(folder, lv, three_star=False):
    """The "# expect" and "# moves" figures of a level's solution (its three-star one), as dictionaries;
    empty when it has none."""
    path = os.path.join(folder, os.path.basename(lv.file)[:-4] + (".3star.txt" if three_star else ".txt"))
    found = {"expect": {}, "moves": {}}
    try:
        with open(path, encoding="utf-8") as f:
            for line in f:
                m = re.match(r"# (expect|moves) (.*)", line)
                if m:
                    found[m.group(1)] = dict(kv.split("=", 1) for kv in m.group(2).split() if "=" in kv)
    except OSError:
        pass
    return found


def solution_figures(folder, lv):
    """What the level's solutions show: the finish run's time and moves, and how close the three-star run
    comes to the level's maximum. Missing figures are None."""
    finish, star = solution_lines(folder, lv), solution_lines(folder, lv, True)
    value = lambda d, prefix: next((int(v) for k, v in d.items() if k.startswith(prefix) and v), None)
    out = {k: int(v) for k, v in finish["moves"].items()}
    out["time"] = value(finish["expect"], "timelvl")
    got, total = value(star["expect"], "obtnxplvl"), value(star["expect"], "txplvl")
    out["three_star"] = got / total if got is not None and total else None
    return out


def readme_table(levels, folder):
    out = ["| level | map | name | length (tiles) | stars | coins | enemies | birds | hidden blocks | checkpoints "
           "| duration (s) | solution (s) | clock left | jumps | over wide pits | enemies passed / stomped / shot "
           "| bird rides | three-star run (of the maximum) |",
           "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"]
    dash = lambda v, f="%d": "—" if v is None else f % v
    for lv in sorted(levels, key=lambda x: (x.world, x.number)):
        f = figures(lv)
        s = solution_figures(folder, lv)
        t = s["time"]
        margin = "%d s (%d %%)" % (lv.duration - t, 100 * (lv.duration - t) // lv.duration) if t is not None else "—"
        met = "—" if "passed" not in s else "%d / %d / %d" % (s["passed"], s["stomped"], s["shot"])
        out.append("| %d-%d | `%s` | %s | %d | %d | %d | %d | %d | %d | %d | %d | %s | %s | %s | %s | %s | %s | %s |" % (
            lv.world, lv.number, lv.file[4:], lv.name, f["tiles"], f["stars"], f["coins"], f["enemies"], f["birds"],
            f["hidden"], f["checkpoints"], lv.duration, dash(t), margin, dash(s.get("jumps")),
            dash(s.get("wide_jumps")), met, dash(s.get("rides")), dash(s["three_star"], "%.3f")))
    return "\n".join(out)


def main(argv):
    try:
        levels = all_levels()
        if argv == ["--list"]:
            for lv in levels:
                print("file " + lv.file)
        elif len(argv) == 2 and argv[0] == "--out":
            for lv in levels:
                write_if_changed(os.path.join(argv[1], lv.file), tmx_text(lv))
        elif argv == ["--table"]:
            keys = ["file", "name", "tiles", "stars", "coins", "enemies", "birds", "hidden", "checkpoints", "duration"]
            print("\t".join(keys))
            for lv in levels:
                f = figures(lv)
                print("\t".join(str(f[k]) for k in keys))
        elif len(argv) == 2 and argv[0] == "--readme":
            # Rewrites the table at the end of README.md, after its marker line.
            path = os.path.join(HERE, "README.md")
            with open(path, encoding="utf-8") as f:
                text = f.read()
            marker = "<!-- written by: python3 res/levels/levels.py --readme res/levels/solutions -->\n"
            text = text[:text.index(marker) + len(marker)] + readme_table(levels, argv[1]) + "\n"
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        else:
            sys.exit("usage: levels.py --list | --out DIR | --table | --readme SOLUTIONS")
    except SourceError as e:
        sys.exit("levels: %s" % e)


if __name__ == "__main__":
    main(sys.argv[1:])
