"""Each world's own decorations: eight tiles per world, numbers 33 to 40 of its set, written in the level
sketches as the digits 1 to 8. They are scenery only (passable, no mark); the ones that stand, stand on
the bottom edge of their tile, and the two-tile ones (a crown over a trunk, a roof over a tower) join
when the upper digit is drawn right above the lower.
"""
import math

from pemkoart import INK, PAL, circle, cloud, ellipse, line, path, poly, rect, star


def daisies():
    out = [path("M4 62 Q16 52 32 58 Q48 52 60 62 Z", PAL["green"], sw=3)]
    for (x, y) in ((14, 48), (32, 42), (50, 50)):
        for (dx, dy) in ((0, -6), (6, 0), (0, 6), (-6, 0)):
            out.append(circle(x + dx, y + dy, 4, "#ffffff", sw=2))
        out.append(circle(x, y, 3.5, PAL["yellow"], sw=2))
    return "".join(out)


def tree_crown(fill, dark, fruit=None):
    out = [rect(26, 44, 12, 20, PAL["brown_d"], sw=3.5), circle(18, 38, 16, fill, sw=4), circle(46, 38, 16, fill, sw=4),
           circle(32, 24, 20, fill, sw=4), rect(14, 38, 36, 12, fill, stroke=None),
           path("M10 46 Q32 56 54 46", "none", stroke=dark, sw=3), circle(24, 18, 5, "#ffffff", stroke=None, opacity=0.3)]
    for (x, y) in fruit or ():
        out.append(circle(x, y, 3.5, PAL["red"], sw=2))
    return "".join(out)


def trunk(bark, dark, ground=None):
    out = [path("M26 0 H38 V52 Q48 58 56 64 H8 Q16 58 26 52 Z", bark, sw=4),
           line(30, 8, 30, 28, stroke=dark, sw=3), line(36, 30, 36, 50, stroke=dark, sw=3),
           ellipse(32, 40, 4, 6, dark, sw=2.5)]
    if ground:
        out.append(path("M0 64 Q16 56 32 60 Q48 56 64 64 Z", ground, sw=3))
    return "".join(out)


def sunflower():
    out = [line(32, 62, 32, 26, stroke=PAL["green_d"], sw=5), ellipse(22, 46, 8, 4, PAL["green"], sw=2.5),
           ellipse(42, 40, 8, 4, PAL["green"], sw=2.5)]
    for k in range(8):
        a = math.radians(k * 45)
        out.append(ellipse(32 + 11 * math.cos(a), 20 + 11 * math.sin(a), 5, 5, PAL["yellow"], sw=2))
    out.append(circle(32, 20, 8, PAL["brown"], sw=2.5))
    return "".join(out)


def stump(bark, top, moss=None):
    out = [path("M12 62 V36 Q12 30 20 30 H44 Q52 30 52 36 V62 Z", bark, sw=4),
           ellipse(32, 33, 20, 7, top, sw=3.5), ellipse(32, 33, 10, 3.5, "none", stroke=PAL["brown_d"], sw=2),
           path("M6 62 Q12 54 14 62 M50 62 Q54 54 58 62", "none", sw=3)]
    if moss:
        out.append(path("M12 44 Q20 40 26 46 Q34 42 40 48 V56 H12 Z", moss, sw=2.5))
    return "".join(out)


def hay_bale():
    return "".join([rect(8, 34, 48, 28, PAL["sand"], r=6, sw=4), line(8, 44, 56, 44, stroke=PAL["sand_d"], sw=3),
                    line(8, 52, 56, 52, stroke=PAL["sand_d"], sw=3), line(24, 34, 24, 62, stroke=PAL["brown"], sw=3),
                    line(40, 34, 40, 62, stroke=PAL["brown"], sw=3), path("M12 34 L16 28 M28 34 L30 27 M46 34 L50 28", "none", sw=2.5)])


def butterfly():
    return "".join([ellipse(24, 26, 10, 8, PAL["pink"], sw=3), ellipse(40, 26, 10, 8, PAL["pink"], sw=3),
                    ellipse(26, 38, 7, 6, PAL["purple"], sw=3), ellipse(38, 38, 7, 6, PAL["purple"], sw=3),
                    rect(30, 20, 4, 24, INK, r=2, stroke=None), path("M31 20 Q26 12 22 12 M33 20 Q38 12 42 12", "none", sw=2)])


def well():
    return "".join([rect(12, 40, 40, 22, PAL["grey"], r=3, sw=4), line(12, 50, 52, 50, stroke=PAL["grey_d"], sw=2.5),
                    line(18, 40, 18, 12, sw=4), line(46, 40, 46, 12, sw=4),
                    poly([(8, 16), (32, 2), (56, 16)], PAL["red"], sw=4), line(32, 16, 32, 30, sw=2.5),
                    rect(27, 30, 10, 8, PAL["brown"], sw=2.5)])


# ---- world 2 ----

def saguaro():
    green, dark = "#5cae4a", "#3f7f34"
    arms = [path(d, "none", stroke=s, sw=w) for d in ("M24 40 H14 Q9 40 9 34 V22", "M40 32 H50 Q55 32 55 26 V14")
            for (s, w) in ((INK, 11), (green, 5))]
    return "".join([rect(24, 6, 16, 58, green, r=8, sw=3.5)] + arms +
                   [line(29, 14, 29, 58, stroke=dark, sw=2), line(35, 14, 35, 58, stroke=dark, sw=2)])


def barrel_cactus():
    return "".join([ellipse(32, 46, 20, 17, "#5cae4a", sw=4), path("M22 32 Q18 46 22 60 M32 29 V63 M42 32 Q46 46 42 60",
                                                                    "none", stroke="#3f7f34", sw=2.5),
                    circle(26, 29, 4, PAL["pink"], sw=2), circle(36, 28, 4, PAL["yellow"], sw=2)])


def pyramid():
    return "".join([poly([(2, 62), (32, 10), (62, 62)], PAL["sand"], sw=4), poly([(32, 10), (62, 62), (40, 62)], PAL["sand_d"], stroke=None),
                    path("M13 44 H51 M21 30 H43", "none", stroke=PAL["sand_d"], sw=2.5),
                    rect(27, 48, 10, 14, PAL["brown_d"], r=2, sw=2.5), poly([(2, 62), (32, 10), (62, 62)], "none", sw=4)])


def sand_stones():
    return "".join([ellipse(20, 52, 16, 11, "#d8b48a", sw=4), ellipse(44, 55, 13, 8, "#c99f72", sw=4),
                    ellipse(36, 40, 10, 8, "#e6c49a", sw=3.5), path("M10 50 Q16 46 22 48", "none", stroke="#ffffff", sw=2.5, opacity=0.5),
                    path("M0 63 H64", "none", stroke="#b57b3b", sw=3)])


def bones():
    bone = "#fff4d6"
    return "".join([ellipse(34, 50, 14, 11, bone, sw=3.5), circle(29, 49, 3, INK, stroke=None), circle(39, 49, 3, INK, stroke=None),
                    rect(28, 56, 12, 6, bone, sw=2.5), line(8, 62, 22, 54, stroke=INK, sw=7), line(8, 62, 22, 54, stroke=bone, sw=3)])


def palm_crown():
    leaf = "#5cae4a"
    out = [path("M30 64 Q32 40 30 24 H36 Q38 40 36 64 Z", PAL["brown"], sw=3)]
    for d in ("M33 22 Q16 8 2 22 Q18 16 33 26", "M33 22 Q50 8 62 22 Q46 16 33 26", "M33 22 Q24 4 10 6 Q24 10 33 24",
              "M33 22 Q44 4 56 8 Q42 10 33 24"):
        out.append(path(d + " Z", leaf, sw=3))
    out.append(circle(30, 28, 4, PAL["brown_d"], sw=2) + circle(37, 28, 4, PAL["brown_d"], sw=2))
    return "".join(out)


def palm_trunk():
    out = [path("M28 0 H36 Q38 32 40 64 H26 Q28 32 28 0 Z", PAL["brown"], sw=3.5)]
    for y in (10, 24, 38, 52):
        out.append(path("M28 %d Q33 %d 38 %d" % (y, y + 5, y), "none", stroke=PAL["brown_d"], sw=2.5))
    return "".join(out)


def tumbleweed():
    return "".join([circle(32, 46, 16, "none", stroke=PAL["sand_d"], sw=4),
                    path("M18 40 Q32 30 46 44 M20 52 Q32 38 44 54 M26 32 Q38 44 30 60 M40 32 Q28 46 38 60", "none",
                         stroke=PAL["brown"], sw=2.5), line(6, 62, 58, 62, stroke=PAL["sand_d"], sw=2)])


# ---- world 3 ----

def pine_top(fill="#2d7558", snow=None):
    out = [rect(28, 56, 8, 8, PAL["brown_d"], sw=3)]
    for (top, bottom, half) in ((4, 26, 12), (16, 42, 19), (30, 58, 26)):
        out.append(poly([(32, top), (32 + half, bottom), (32 - half, bottom)], fill, sw=3.5))
        if snow:
            out.append(poly([(32, top + 2), (32 + half * 0.4, top + 9), (32 - half * 0.4, top + 9)], snow, stroke=None))
    return "".join(out)


def pine_trunk(fill="#2d7558", snow=None):
    out = [rect(27, 0, 10, 64, PAL["brown_d"], sw=3.5),
           poly([(32, 0), (62, 22), (2, 22)], fill, sw=3.5), path("M0 64 Q32 54 64 64 Z", "#4a3c30", sw=3)]
    if snow:
        out.append(path("M6 20 Q32 12 58 20", "none", stroke=snow, sw=4))
    return "".join(out)


def red_mushroom():
    return "".join([rect(24, 36, 16, 26, PAL["cream"], r=5, sw=3.5), path("M6 40 Q8 12 32 12 Q56 12 58 40 Z", PAL["red"], sw=4),
                    circle(22, 26, 5, "#ffffff", stroke=None), circle(40, 22, 4, "#ffffff", stroke=None),
                    circle(48, 34, 3, "#ffffff", stroke=None), circle(16, 36, 2.5, "#ffffff", stroke=None)])


def mushroom_cluster():
    out = []
    for (x, h, r, c) in ((16, 18, 11, "#c98a5a"), (44, 24, 13, "#b97a4a"), (30, 12, 8, "#e0a878")):
        out.append(rect(x - 4, 62 - h, 8, h, PAL["cream"], r=3, sw=3))
        out.append(path("M%d %d Q%d %d %d %d Z" % (x - r, 64 - h, x, 64 - h - 2 * r, x + r, 64 - h), c, sw=3))
    return "".join(out)


def log():
    return "".join([rect(4, 42, 46, 20, "#8a5a36", r=10, sw=4), ellipse(50, 52, 10, 10, "#d49a62", sw=4),
                    ellipse(50, 52, 5, 5, "none", stroke=PAL["brown_d"], sw=2), line(12, 50, 36, 50, stroke=PAL["brown_d"], sw=2.5),
                    path("M8 44 Q18 38 26 44", "#5fa86a", sw=2.5)])


def fern():
    out = []
    for (x0, x1, y1) in ((32, 8, 24), (32, 56, 24), (32, 18, 10), (32, 46, 10), (32, 32, 4)):
        out.append(path("M%d 62 Q%d %d %d %d" % (x0, (x0 + x1) // 2, y1 + 20, x1, y1), "none", stroke="#3f8f2d", sw=5))
        out.append(path("M%d 62 Q%d %d %d %d" % (x0, (x0 + x1) // 2, y1 + 20, x1, y1), "none", stroke="#6cc04a", sw=2))
    return "".join(out)


def lantern():
    return "".join([line(32, 0, 32, 14, sw=3), rect(22, 14, 20, 28, "#ffd23f", r=4, sw=3.5),
                    rect(26, 18, 12, 20, "#fff4d6", r=3, stroke=None), rect(20, 12, 24, 5, PAL["grey_d"], r=2, sw=2.5),
                    rect(20, 40, 24, 5, PAL["grey_d"], r=2, sw=2.5),
                    circle(10, 50, 2.5, "#e8ff7a", stroke=None), circle(54, 30, 2.5, "#e8ff7a", stroke=None),
                    circle(48, 56, 2, "#e8ff7a", stroke=None)])


# ---- world 4 ----

def snowman():
    return "".join([circle(32, 47, 16, "#ffffff", sw=3.5), circle(32, 21, 12, "#ffffff", sw=3.5),
                    circle(28, 19, 2, INK, stroke=None), circle(36, 19, 2, INK, stroke=None),
                    poly([(32, 22), (44, 25), (32, 26)], PAL["orange"], sw=1.5), rect(20, 29, 24, 5, PAL["red"], r=2, sw=2),
                    rect(22, 2, 20, 8, INK, stroke=None), rect(18, 9, 28, 3, INK, stroke=None),
                    circle(32, 42, 2, INK, stroke=None), circle(32, 50, 2, INK, stroke=None)])


def ice_block():
    return "".join([rect(8, 22, 48, 40, "#aee4ff", r=4, sw=4), poly([(8, 22), (20, 12), (60, 12), (56, 22)], "#d8f4ff", sw=3.5),
                    poly([(56, 22), (60, 12), (60, 52), (56, 62)], "#7fc4ea", sw=3.5),
                    line(16, 30, 28, 30, stroke="#ffffff", sw=3), line(16, 36, 22, 36, stroke="#ffffff", sw=3)])


def icicles():
    out = [rect(0, 0, 64, 8, "#d8f4ff", sw=3)]
    for (x, h) in ((8, 30), (22, 46), (36, 24), (50, 40)):
        out.append(poly([(x - 6, 8), (x, 8 + h), (x + 6, 8)], "#aee4ff", sw=3))
    return "".join(out)


def snow_pile():
    return "".join([path("M2 63 Q6 40 22 42 Q30 26 44 34 Q60 34 62 63 Z", "#ffffff", sw=4),
                    path("M14 50 Q22 46 28 50", "none", stroke="#a9cde6", sw=3), circle(44, 44, 3, "#d8f4ff", stroke=None)])


def igloo():
    return "".join([path("M4 62 Q4 18 32 18 Q60 18 60 62 Z", "#f4fbff", sw=4), path("M8 40 H56 M14 28 H50 M20 40 V62 M44 40 V62 M32 18 V28",
                                                                               "none", stroke="#a9cde6", sw=2.5),
                    path("M24 62 V50 Q24 42 32 42 Q40 42 40 62 Z", "#56799c", sw=3.5)])


def ice_crystal():
    return "".join([poly([(32, 4), (40, 30), (32, 62), (24, 30)], "#aee4ff", sw=3.5),
                    poly([(14, 26), (22, 40), (18, 62), (10, 44)], "#d8f4ff", sw=3),
                    poly([(50, 22), (56, 40), (48, 62), (44, 40)], "#7fc4ea", sw=3),
                    line(32, 10, 30, 40, stroke="#ffffff", sw=2.5, opacity=0.7)])


# ---- world 5 ----

def lava_rock():
    return "".join([path("M4 62 Q2 40 18 34 Q28 20 44 28 Q62 34 60 62 Z", "#48414a", sw=4),
                    path("M16 44 L24 50 L22 58 M38 34 L42 44 L52 48", "none", stroke="#ff6a1f", sw=3.5),
                    path("M16 44 L24 50 L22 58 M38 34 L42 44 L52 48", "none", stroke="#ffd23f", sw=1.2)])


def crystal(light, dark):
    return "".join([poly([(18, 62), (12, 32), (22, 14), (30, 32), (28, 62)], dark, sw=3.5),
                    poly([(28, 62), (32, 22), (42, 4), (50, 22), (46, 62)], light, sw=3.5),
                    poly([(44, 62), (50, 40), (56, 34), (60, 46), (56, 62)], dark, sw=3),
                    line(42, 10, 38, 40, stroke="#ffffff", sw=3, opacity=0.6)])


def smoke_puff():
    return "".join([circle(22, 40, 12, "#8a8290", sw=3, opacity=0.85), circle(40, 34, 15, "#9d95a3", sw=3, opacity=0.85),
                    circle(30, 22, 10, "#b3acb8", sw=3, opacity=0.85)])


def smoke_column():
    return "".join([path("M28 64 Q18 50 30 40 Q42 30 30 18 Q24 10 32 2", "none", stroke="#8a8290", sw=14, opacity=0.7),
                    path("M28 64 Q18 50 30 40 Q42 30 30 18 Q24 10 32 2", "none", stroke="#b3acb8", sw=6, opacity=0.8)])


def vent():
    return "".join([path("M2 62 L14 40 H50 L62 62 Z", "#5b4a58", sw=4), ellipse(32, 41, 17, 5, "#ff6a1f", sw=3),
                    ellipse(32, 41, 9, 2.5, "#ffd23f", stroke=None), circle(24, 24, 7, "#9d95a3", sw=2.5, opacity=0.8),
                    circle(38, 12, 9, "#b3acb8", sw=2.5, opacity=0.7)])


def charred_tree():
    return "".join([path("M28 64 V30 L16 16 M30 36 L44 20 L52 22 M44 20 L46 8 M36 64 V28", "none", stroke=INK, sw=8),
                    path("M28 64 V30 L16 16 M30 36 L44 20 L52 22 M44 20 L46 8 M36 64 V28", "none", stroke="#33242a", sw=4),
                    circle(20, 18, 2, "#ff6a1f", stroke=None), circle(48, 12, 2, "#ffd23f", stroke=None)])


def embers():
    return "".join([ellipse(18, 54, 12, 8, "#6e5358", sw=3.5), ellipse(42, 56, 16, 7, "#4f3a3d", sw=3.5),
                    ellipse(30, 46, 8, 6, "#ff9a3c", sw=3), circle(30, 45, 3, "#ffd23f", stroke=None),
                    circle(12, 36, 2, "#ff6a1f", stroke=None), circle(48, 30, 2.5, "#ffd23f", stroke=None)])


# ---- world 6 ----

def tower_roof():
    return "".join([rect(14, 40, 36, 24, "#e8e0f7", sw=4), poly([(8, 42), (32, 4), (56, 42)], PAL["purple"], sw=4),
                    line(32, 4, 32, 0, sw=3), path("M20 30 L32 10", "none", stroke="#ffffff", sw=3, opacity=0.4),
                    path("M27 64 V54 Q27 48 32 48 Q37 48 37 64 Z", "#5a3f8f", sw=3)])


def tower_body():
    out = [rect(14, 0, 36, 64, "#e8e0f7", sw=4)]
    for y in (12, 28, 44):
        out.append(line(14, y, 50, y, stroke="#b3a6d6", sw=2.5))
    out.append(path("M26 40 V28 Q26 22 32 22 Q38 22 38 40 Z", "#5a3f8f", sw=3))
    return "".join(out)


def banner_pole():
    return "".join([line(16, 64, 16, 6, sw=6), path("M18 8 H52 L44 20 L52 32 H18 Z", PAL["red"], sw=3.5),
                    star(32, 20, 6, sw=2, shine=False), circle(16, 6, 4, PAL["yellow"], sw=2.5)])


def hanging_banner():
    return "".join([rect(6, 2, 52, 6, PAL["yellow_d"], r=3, sw=3), path("M14 8 H50 V54 L32 44 L14 54 Z", PAL["purple"], sw=3.5),
                    path("M20 14 H44", "none", stroke=PAL["yellow"], sw=3), star(32, 28, 8, sw=2, shine=False)])


def cloud_bridge(ends):
    out = [rect(0 if "l" not in ends else 14, 30, 64 - (14 if "l" in ends else 0) - (14 if "r" in ends else 0), 14,
                "#ffffff", stroke=None, opacity=0.7)]
    for x in range(8 if "l" in ends else -4, 70 if "r" not in ends else 58, 16):
        out.append(circle(x, 32, 10, "#ffffff", stroke="#b3a6d6", sw=2.5, opacity=0.8))
    return "".join(out)


def battlement():
    return "".join([path("M4 64 V20 H16 V30 H26 V20 H38 V30 H48 V20 H60 V64 Z", "#d5d0e6", sw=4),
                    line(4, 44, 60, 44, stroke="#9890b0", sw=2.5), line(32, 30, 32, 44, stroke="#9890b0", sw=2.5)])


# (name, drawing) for the digits 1 to 8 of each world.
DECORATIONS = {
    1: [("daisies", daisies), ("oak crown (over 3)", lambda: tree_crown(PAL["green"], PAL["green_d"], ((22, 30), (44, 36), (34, 14)))),
        ("oak trunk", lambda: trunk(PAL["brown"], PAL["brown_d"], PAL["green"])), ("sunflower", sunflower),
        ("tree stump", lambda: stump(PAL["brown"], "#d49a62")), ("hay bale", hay_bale), ("butterfly", butterfly),
        ("well", well)],
    2: [("saguaro cactus", saguaro), ("barrel cactus", barrel_cactus), ("pyramid", pyramid), ("sand stones", sand_stones),
        ("bones", bones), ("palm crown (over 7)", palm_crown), ("palm trunk", palm_trunk), ("tumbleweed", tumbleweed)],
    3: [("pine top (over 2)", pine_top), ("pine trunk", pine_trunk), ("red mushroom", red_mushroom),
        ("mushrooms", mushroom_cluster), ("log", log), ("fern", fern),
        ("mossy stump", lambda: stump("#6b5a4a", "#8c7a66", "#5fa86a")), ("lantern", lantern)],
    4: [("snowman", snowman), ("ice block", ice_block), ("frozen tree top (over 4)", lambda: pine_top("#7fa6c9", "#ffffff")),
        ("frozen tree trunk", lambda: pine_trunk("#7fa6c9", "#ffffff")), ("icicles (under a ceiling)", icicles),
        ("snow pile", snow_pile), ("igloo", igloo), ("ice crystal", ice_crystal)],
    5: [("lava rock", lava_rock), ("fire crystal", lambda: crystal("#ffd23f", "#ff9a3c")),
        ("dark crystal", lambda: crystal("#c6b1f2", "#7a55c8")), ("smoke puff", smoke_puff), ("smoke column", smoke_column),
        ("smoking vent", vent), ("charred tree", charred_tree), ("embers", embers)],
    6: [("tower roof (over 2)", tower_roof), ("tower", tower_body), ("banner", banner_pole), ("hanging banner", hanging_banner),
        ("cloud bridge, left end", lambda: cloud_bridge("l")), ("cloud bridge", lambda: cloud_bridge("")),
        ("cloud bridge, right end", lambda: cloud_bridge("r")), ("battlement", battlement)],
}
