"""The level tile sets: one per world with the same tile numbering, and the "meta" set of game marks.

Every world's set is 8 columns by 5 rows of 64 x 64 tiles; the numbering (res/README.md has the table) is
shared so a map can change world by changing its tile set. The last row holds the world's own decorations
(decorations.py), different in every world. A map lists the world's set first (first
tile number 1), so the tile number of a tile is its index + 1: the closed hidden block is number 9, the
opened block 8, and each checkpoint flag's "reached" picture directly follows its "not reached" one.
"""

import math

from decorations import DECORATIONS
from pemkoart import (INK, PAL, circle, cloud, coin, ellipse, fmt, group, heart, line, main, path, poly, rect,
                      star, star_points, text, text_mid, bullet_shape)

T = 64
COLS, ROWS = 8, 5

WORLDS = {
    1: dict(name="Green Hills", file="gfx/tiles1", top="#7ed957", top_d="#3f9a35", fill="#b4743f", fill_d="#8a5429",
            speck="#d49a62", liquid="#3fa3e8", liquid_d="#2a6fb8", foam="#d2f1ff", brick="#d9704a", brick_d="#9c4a2c",
            stone="#a7b0b8", stone_d="#6d7780", special="tree"),
    2: dict(name="Sunny Desert", file="gfx/tiles2", top="#f7d77c", top_d="#d1a04a", fill="#e0a85c", fill_d="#b57b3b",
            speck="#f2c88a", liquid="#c98a3c", liquid_d="#8f5a22", foam="#f2d9a0", brick="#e6b16a", brick_d="#a87435",
            stone="#d8b48a", stone_d="#9a7650", special="cactus"),
    3: dict(name="Misty Forest", file="gfx/tiles3", top="#4fb286", top_d="#2d7558", fill="#6b5a4a", fill_d="#4a3c30",
            speck="#8c7a66", liquid="#7a55c8", liquid_d="#4e3090", foam="#c6b1f2", brick="#7f8f6a", brick_d="#55623f",
            stone="#8a9a90", stone_d="#58675f", special="mushroom"),
    4: dict(name="Snowy Peaks", file="gfx/snow/snowtiles", top="#f4fbff", top_d="#a9cde6", fill="#7fa6c9", fill_d="#56799c",
            speck="#a9c8e4", liquid="#5fc4f0", liquid_d="#2e86b8", foam="#e8f8ff", brick="#aee4ff", brick_d="#5fa8d6",
            stone="#c9d6e2", stone_d="#8598ab", special="snowman"),
    5: dict(name="Fire Mountain", file="gfx/tiles5", top="#8c6a5a", top_d="#5a3f35", fill="#4f3a3d", fill_d="#33242a",
            speck="#6e5358", liquid="#ff6a1f", liquid_d="#c8361a", foam="#ffd23f", brick="#7a4b40", brick_d="#4f2c26",
            stone="#6f6670", stone_d="#48414a", special="crystal"),
    6: dict(name="Sky Castle", file="gfx/tiles6", top="#c7b8ff", top_d="#8b75d8", fill="#e8e0f7", fill_d="#b3a6d6",
            speck="#ffffff", liquid="#5ed36a", liquid_d="#2f9a3e", foam="#c8f7c8", brick="#b9a7e8", brick_d="#7d67c2",
            stone="#d5d0e6", stone_d="#9890b0", special="tower"),
}

NAMES = ["ground top, left end", "ground top", "ground top, right end", "ground fill", "platform, left end",
         "platform", "platform, right end", "opened block", "hidden block (closed)", "brick wall", "stone wall",
         "ceiling", "spikes (deadly)", "deadly pool, surface", "deadly pool, depth", "coin", "bullet", "star",
         "checkpoint flag, not reached", "checkpoint flag, reached", "message sign", "bush", "flowers", "rock",
         "ground fill, left edge", "ground fill, right edge", "ground top, single column", "cloud", "fence",
         "world decoration", "arrow sign", "grass tuft"] + ["decoration %d" % d for d in range(1, 9)]


def fill_block(w, sides=""):
    """Earth filling the whole tile with a few specks; sides names the edges that get an outline."""
    out = [rect(0, 0, T, T, w["fill"], stroke=None)]
    for (x, y, r) in ((12, 14, 3.5), (40, 10, 2.5), (28, 34, 4), (52, 40, 3), (14, 50, 2.5), (44, 56, 3.5)):
        out.append(circle(x, y, r, w["speck"], stroke=None))
    out.append(rect(0, 0, T, T, "none", stroke=None))
    if "l" in sides:
        out.append(line(2, 0, 2, T, sw=4))
    if "r" in sides:
        out.append(line(T - 2, 0, T - 2, T, sw=4))
    return "".join(out)


def wave(y, dip, leftward):
    """Path segments of a wave across the tile at height y, sagging by dip every 16 pixels; it starts at
    the right edge when leftward, else at the left."""
    step = -16 if leftward else 16
    ends = range(T - 16, -1, -16) if leftward else range(16, T + 1, 16)
    return " ".join("Q%d %d %d %d" % (x - step // 2, y + dip, x, y) for x in ends)


def grass_top(w, sides="", depth=T):
    out = [fill_block(w, sides) if depth == T else ""]
    band = 20
    # a wavy grass (or snow, sand) cap; the wave repeats every tile so neighbours join
    out.append(path("M0 0 H64 V%d %s Z" % (band, wave(band, 6, leftward=True)), w["top"], stroke=None))
    out.append(path("M0 %d %s" % (band, wave(band, 6, leftward=False)), "none", stroke=w["top_d"], sw=4))
    out.append(rect(0, 4, T, 5, "#ffffff", stroke=None, opacity=0.35))
    out.append(line(0, 2, T, 2, sw=4))
    if "l" in sides:
        out.append(path("M2 64 V10 Q2 2 10 2", "none", sw=4))
        out.append(rect(0, 0, 6, 6, "#000000", stroke=None, opacity=0))
    if "r" in sides:
        out.append(path("M62 64 V10 Q62 2 54 2", "none", sw=4))
    return "".join(out)


def platform(w, sides):
    x0 = 4 if "l" in sides else 0
    x1 = 60 if "r" in sides else 64
    out = [rect(x0, 6, x1 - x0, 30, w["brick"], stroke=None),
           rect(x0, 6, x1 - x0, 10, w["top"], stroke=None),
           rect(x0, 30, x1 - x0, 6, w["brick_d"], stroke=None)]
    for x in (16, 48):
        if x0 < x < x1:
            out.append(line(x, 18, x, 30, stroke=w["brick_d"], sw=3))
    out.append(line(x0, 4, x1, 4, sw=4))
    out.append(line(x0, 38, x1, 38, sw=4))
    if "l" in sides:
        out.append(path("M4 38 V10 Q4 4 10 4", "none", sw=4))
    if "r" in sides:
        out.append(path("M60 38 V10 Q60 4 54 4", "none", sw=4))
    return "".join(out)


def block(w, closed):
    out = [rect(3, 3, 58, 58, PAL["yellow"] if closed else w["stone_d"], r=8, sw=4),
           rect(9, 9, 46, 8, "#ffffff", r=4, stroke=None, opacity=0.35 if closed else 0.15)]
    for (x, y) in ((10, 10), (54, 10), (10, 54), (54, 54)):
        out.append(circle(x, y, 2.6, PAL["orange_d"] if closed else w["stone"], stroke=None))
    if closed:
        out.append(text_mid(32, 34, "?", 40, fill="#ffffff", sw=6))
    else:
        out.append(rect(14, 22, 36, 22, w["stone"], r=4, sw=3))
    return "".join(out)


def bricks(w):
    out = [rect(0, 0, T, T, w["brick"], stroke=None)]
    for row in range(4):
        y = row * 16
        out.append(line(0, y + 1, T, y + 1, stroke=w["brick_d"], sw=3))
        off = 0 if row % 2 == 0 else 16
        for x in range(off, T + 1, 32):
            out.append(line(x, y, x, y + 16, stroke=w["brick_d"], sw=3))
        out.append(rect(3, y + 4, 58, 3, "#ffffff", stroke=None, opacity=0.2))
    out.append(rect(2, 2, 60, 60, "none", sw=4))
    return "".join(out)


def stone_wall(w):
    out = [rect(0, 0, T, T, w["stone"], stroke=None)]
    for (x, y, ww, hh) in ((3, 3, 28, 26), (33, 3, 28, 18), (33, 23, 28, 20), (3, 31, 24, 30), (29, 45, 32, 16)):
        out.append(rect(x, y, ww, hh, w["stone"], r=5, stroke=w["stone_d"], sw=3))
        out.append(rect(x + 4, y + 3, ww - 10, 4, "#ffffff", r=2, stroke=None, opacity=0.3))
    out.append(line(2, 0, 2, T, sw=4))
    out.append(line(62, 0, 62, T, sw=4))
    return "".join(out)


def ceiling(w):
    out = [rect(0, 0, T, 40, w["stone_d"], stroke=None)]
    out.append(path("M0 40 L8 52 L16 40 L26 56 L36 40 L44 50 L52 40 L60 54 L64 40 Z", w["stone_d"], stroke=None))
    out.append(path("M0 40 L8 52 L16 40 L26 56 L36 40 L44 50 L52 40 L60 54 L64 40", "none", sw=4))
    for (x, y) in ((12, 14), (40, 24), (52, 8)):
        out.append(circle(x, y, 4, w["stone"], stroke=None))
    return "".join(out)


def spikes(w):
    out = [rect(0, 48, T, 16, w["stone_d"], sw=4)]
    for i in range(4):
        x = i * 16
        out.append(poly([(x + 1, 50), (x + 8, 10), (x + 15, 50)], "#dfe6ec", sw=3.5))
        out.append(poly([(x + 8, 12), (x + 11, 48), (x + 14, 48)], "#9aa3ad", stroke=None))
    return "".join(out)


def pool(w, surface):
    out = [rect(0, 0 if not surface else 14, T, T, w["liquid"], stroke=None)]
    if surface:
        d = "M0 14 Q8 6 16 14 Q24 22 32 14 Q40 6 48 14 Q56 22 64 14"
        out.append(path(d + " V24 H0 Z", w["foam"], stroke=None, opacity=0.8))
        out.append(path(d, "none", sw=4))
        out.append(circle(18, 40, 4, w["foam"], stroke=None, opacity=0.7))
        out.append(circle(46, 50, 3, w["foam"], stroke=None, opacity=0.7))
    else:
        out.append(rect(0, 0, T, T, w["liquid_d"], stroke=None, opacity=0.35))
        out.append(circle(20, 24, 3.5, w["foam"], stroke=None, opacity=0.5))
        out.append(circle(44, 46, 2.5, w["foam"], stroke=None, opacity=0.5))
    return "".join(out)


def flag(w, reached):
    color = PAL["green"] if reached else PAL["red"]
    out = [rect(10, 56, 24, 6, w["stone_d"], r=2, sw=3), line(20, 6, 20, 58, sw=9), line(20, 6, 20, 58, stroke="#e8e8e8", sw=4)]
    if reached:
        out.append(path("M22 8 Q36 2 50 10 Q44 16 50 24 Q36 30 22 24 Z", color, sw=3.5))
        out.append(star(36, 16, 6, sw=2, shine=False))
    else:
        out.append(path("M22 30 Q30 28 36 34 Q30 38 34 46 Q28 44 22 48 Z", color, sw=3.5))
    out.append(circle(20, 6, 4, PAL["yellow"], sw=2.5))
    return "".join(out)


def sign(w):
    return "".join([rect(28, 36, 8, 26, PAL["brown_d"], sw=3), rect(6, 8, 52, 32, PAL["brown"], r=5, sw=4),
                    rect(10, 12, 44, 5, "#ffffff", stroke=None, opacity=0.25),
                    text_mid(32, 24, "!", 26, fill=PAL["yellow"], sw=4)])


def bush(w):
    c = w["top_d"] if w["special"] != "snowman" else "#5fa86a"
    return "".join([circle(18, 46, 14, c, sw=3.5), circle(44, 46, 14, c, sw=3.5), circle(31, 36, 17, c, sw=3.5),
                    rect(8, 46, 48, 16, c, stroke=None), line(6, 62, 58, 62, sw=4),
                    circle(26, 30, 4, "#ffffff", stroke=None, opacity=0.3)])


def flowers(w):
    out = []
    for (x, h, c) in ((14, 26, PAL["pink"]), (32, 36, PAL["yellow"]), (50, 22, PAL["red"])):
        out.append(line(x, 62, x, 62 - h, stroke=PAL["green_d"], sw=4))
        for k in range(5):
            a = math.radians(k * 72)
            out.append(circle(x + 6 * math.cos(a), 62 - h + 6 * math.sin(a), 4.5, c, sw=2))
        out.append(circle(x, 62 - h, 3.5, PAL["orange"], sw=1.5))
    return "".join(out)


def rock(w):
    return "".join([path("M6 62 Q4 40 20 32 Q32 20 46 30 Q60 38 58 62 Z", w["stone"], sw=4),
                    path("M18 40 Q26 32 36 34", "none", stroke="#ffffff", sw=3, opacity=0.5)])


def deco_cloud(w):
    return cloud(32, 30, 18, fill="#ffffff", sw=3.5)


def fence(w):
    out = [rect(0, 30, T, 8, PAL["brown"], sw=3), rect(0, 46, T, 8, PAL["brown"], sw=3)]
    for x in (10, 42):
        out.append(path("M%d 62 V18 L%d 10 L%d 18 V62 Z" % (x, x + 6, x + 12), PAL["sand"], sw=3.5))
    return "".join(out)


def arrow_sign(w):
    return "".join([rect(28, 30, 8, 32, PAL["brown_d"], sw=3),
                    poly([(6, 12), (44, 12), (58, 24), (44, 36), (6, 36)], PAL["brown"], sw=4),
                    poly([(16, 20), (34, 20), (34, 15), (44, 24), (34, 33), (34, 28), (16, 28)], PAL["yellow"], sw=2.5)])


def tuft(w):
    c = w["top_d"]
    return "".join([poly([(14, 62), (20, 40), (24, 62)], c, sw=3), poly([(24, 62), (32, 32), (38, 62)], c, sw=3),
                    poly([(38, 62), (46, 42), (50, 62)], c, sw=3)])


def special(w):
    kind = w["special"]
    if kind == "tree":
        return "".join([rect(26, 36, 12, 28, PAL["brown_d"], sw=3.5), circle(32, 26, 22, PAL["green"], sw=4),
                        circle(24, 20, 5, "#ffffff", stroke=None, opacity=0.3), circle(40, 30, 3, PAL["red"], sw=2)])
    if kind == "cactus":
        green = "#5cae4a"
        # each arm: a wide ink stroke under a narrower green one, so it reads as an outlined tube
        arms = [path(d, "none", stroke=stroke, sw=sw)
                for d in ("M24 38 H14 Q10 38 10 32 V22", "M40 30 H50 Q54 30 54 24 V16")
                for (stroke, sw) in ((INK, 10), (green, 4))]
        return "".join([rect(24, 10, 16, 54, green, r=8, sw=3.5)] + arms + [circle(32, 10, 4, PAL["pink"], sw=2)])
    if kind == "mushroom":
        return "".join([rect(24, 34, 16, 28, PAL["cream"], r=5, sw=3.5), path("M6 38 Q8 10 32 10 Q56 10 58 38 Z", PAL["red"], sw=4),
                        circle(22, 24, 5, "#ffffff", stroke=None), circle(40, 20, 4, "#ffffff", stroke=None),
                        circle(48, 32, 3, "#ffffff", stroke=None)])
    if kind == "snowman":
        return "".join([circle(32, 46, 16, "#ffffff", sw=3.5), circle(32, 20, 12, "#ffffff", sw=3.5),
                        circle(28, 18, 2, INK, stroke=None), circle(36, 18, 2, INK, stroke=None),
                        poly([(32, 21), (44, 24), (32, 25)], PAL["orange"], sw=1.5), rect(20, 28, 24, 5, PAL["red"], r=2, sw=2)])
    if kind == "crystal":
        return "".join([poly([(20, 62), (14, 30), (24, 12), (32, 30), (30, 62)], "#ff9a3c", sw=3.5),
                        poly([(30, 62), (34, 20), (44, 4), (52, 22), (46, 62)], PAL["yellow"], sw=3.5),
                        line(44, 10, 40, 40, stroke="#ffffff", sw=3, opacity=0.6)])
    # tower banner
    return "".join([line(16, 62, 16, 8, sw=6), path("M18 10 H50 V40 L34 32 L18 40 Z", PAL["purple"], sw=3.5),
                    star(34, 22, 7, sw=2, shine=False), circle(16, 8, 4, PAL["yellow"], sw=2.5)])


def world_tiles(w):
    tiles = [
        lambda: grass_top(w, "l"), lambda: grass_top(w), lambda: grass_top(w, "r"), lambda: fill_block(w),
        lambda: platform(w, "l"), lambda: platform(w, ""), lambda: platform(w, "r"),
        lambda: block(w, False), lambda: block(w, True),
        lambda: bricks(w), lambda: stone_wall(w), lambda: ceiling(w), lambda: spikes(w),
        lambda: pool(w, True), lambda: pool(w, False),
        lambda: coin(32, 32, 20, sw=3.5), lambda: bullet_shape(32, 32, 40, 20, sw=3.5), lambda: star(32, 33, 26, sw=4),
        lambda: flag(w, False), lambda: flag(w, True), lambda: sign(w),
        lambda: bush(w), lambda: flowers(w), lambda: rock(w),
        lambda: fill_block(w, "l"), lambda: fill_block(w, "r"), lambda: grass_top(w, "lr"),
        lambda: deco_cloud(w), lambda: fence(w), lambda: special(w), lambda: arrow_sign(w), lambda: tuft(w),
    ] + [fn for _, fn in DECORATIONS[w["number"]]]
    assert len(tiles) == COLS * ROWS == len(NAMES)
    return tiles


CLIP = '<clipPath id="tile"><rect width="64" height="64"/></clipPath>'


def sheet(tile_fns, cols):
    body = []
    for i, fn in enumerate(tile_fns):
        x, y = (i % cols) * T, (i // cols) * T
        body.append('<g transform="translate(%d %d)"><g clip-path="url(#tile)">%s</g></g>' % (x, y, fn()))
    return "".join(body), CLIP


# ---- the meta set ---------------------------------------------------------------------------------

def meta_tile(label, color, icon):
    return "".join([rect(2, 2, 60, 60, color, r=6, stroke=INK, sw=3, fill_opacity=0.55),
                    rect(2, 2, 60, 60, "none", r=6, stroke="#ffffff", sw=1.5, stroke_dasharray="4 3"),
                    icon, text(32, 59, label, 11 if len(label) < 9 else 8.5, fill="#ffffff", sw=2.6)])


META = [
    ("platform", "#8a5429", lambda: rect(10, 10, 44, 30, PAL["brown"], sw=3) + line(10, 22, 54, 22, sw=2.5)
     + line(24, 10, 24, 22, sw=2.5) + line(40, 22, 40, 40, sw=2.5)),
    ("hidden", "#e0a91c", lambda: rect(14, 8, 36, 34, PAL["yellow"], r=5, sw=3) + text_mid(32, 25, "?", 26, fill="#ffffff", sw=4)),
    ("enemy", "#c0392b", lambda: group(poly(star_points(32, 26, 20, 0.7, 9), PAL["purple_d"], sw=2.5)
                                        + circle(32, 26, 14, PAL["purple"], sw=2.5) + circle(27, 24, 3, "#ffffff", sw=1.5)
                                        + circle(37, 24, 3, "#ffffff", sw=1.5))),
    ("swing", "#2a6fb8", lambda: path("M32 8 V44", "none", sw=4) + poly([(24, 14), (32, 4), (40, 14)], "#ffffff", sw=3)
     + poly([(24, 38), (32, 48), (40, 38)], "#ffffff", sw=3) + path("M14 20 Q20 14 26 20 M38 30 Q44 24 50 30", "none", stroke="#ffffff", sw=3)),
    ("dragon", "#1f8f8f", lambda: path("M10 30 Q20 10 32 26 Q44 10 54 30 Q44 22 32 34 Q20 22 10 30 Z", PAL["sky_l"], sw=3)
     + circle(32, 28, 5, PAL["red"], sw=2)),
    ("msg", "#3f8f2d", lambda: path("M10 10 H54 V36 H28 L18 46 V36 H10 Z", "#ffffff", sw=3) + text_mid(32, 23, "i", 20, fill=PAL["green_d"], stroke=None)),
    ("collectible", "#b8860b", lambda: coin(32, 26, 16, sw=3)),
    ("bullet", "#c8631a", lambda: bullet_shape(32, 26, 36, 18, sw=3)),
    ("star", "#d4a017", lambda: star(32, 27, 19, sw=3)),
    ("ground", "#5a1010", lambda: circle(32, 22, 15, "#ffffff", sw=3) + rect(24, 32, 16, 10, "#ffffff", r=2, sw=3)
     + circle(26, 22, 4, INK, stroke=None) + circle(38, 22, 4, INK, stroke=None) + line(28, 36, 28, 42, sw=2)
     + line(32, 36, 32, 42, sw=2) + line(36, 36, 36, 42, sw=2)),
]
META_COLS = 5


def tsx(name, image, cols, count, width, height, props=None):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<tileset version="1.8" tiledversion="1.8.2" name="%s" tilewidth="64" tileheight="64" tilecount="%d" '
             'columns="%d">' % (name, count, cols),
             ' <image source="%s" width="%d" height="%d"/>' % (image, width, height)]
    for i, prop in enumerate(props or []):
        lines.append(' <tile id="%d">' % i)
        lines.append('  <properties>')
        lines.append('   <property name="%s" value="true"/>' % prop)
        lines.append('  </properties>')
        lines.append(' </tile>')
    lines.append('</tileset>')
    return "\n".join(lines) + "\n"


PICTURES = {}
FILES = {}
for n, w in WORLDS.items():
    w["number"] = n
    fns = world_tiles(w)
    PICTURES[w["file"] + ".png"] = (COLS * T, ROWS * T, (lambda f=fns: sheet(f, COLS)))
    base = w["file"].split("/")[-1]
    FILES[w["file"] + ".tsx"] = tsx(base, base + ".png", COLS, COLS * ROWS, COLS * T, ROWS * T)

META_ROWS = (len(META) + META_COLS - 1) // META_COLS
PICTURES["gfx/meta.png"] = (META_COLS * T, META_ROWS * T,
                            lambda: sheet([(lambda m=m: meta_tile(m[0], m[1], m[2]())) for m in META], META_COLS))
FILES["gfx/meta.tsx"] = tsx("meta", "meta.png", META_COLS, len(META), META_COLS * T, META_ROWS * T,
                            [m[0] for m in META])

if __name__ == "__main__":
    main(PICTURES, FILES)
