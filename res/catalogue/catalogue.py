"""The more-games catalogue (icons and their tile) and the cross-promotion screen's pictures.

The catalogue's content (titles, store package ids, icon names) is res/catalogue.json; this script draws
one icon per entry and the promotion posters of four of them.
"""

import json
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "actors"))
sys.path.insert(0, os.path.join(HERE, "..", "menus"))

from pemkoart import (INK, PAL, button, circle, cloud, coin, ellipse, fmt, gradient, group, heart, line, main, path,
                      poly, rect, star, star_points, text, text_mid, fit_size)
import actors  # noqa: E402
import menus  # noqa: E402

with open(os.path.join(HERE, "..", "catalogue.json"), encoding="utf-8") as f:
    CATALOGUE = json.load(f)["games"]

S = 72  # icon size; the more-games page shows it at 1.6 times


def tile_bg(c1, c2, gid):
    return (rect(2, 2, S - 4, S - 4, "url(#%s)" % gid, r=16, sw=3),
            gradient(gid, [(0, c1), (1, c2)]))


def pemko():
    return group(actors.hero(natural=True), transform="translate(6 2) scale(0.78 0.6)")


def pebbles():
    return (line(8, 44, 24, 44, stroke="#ffffff", sw=3) + line(4, 52, 20, 52, stroke="#ffffff", sw=3)
            + ellipse(42, 46, 20, 14, PAL["grey"], sw=3) + ellipse(36, 40, 6, 3, "#ffffff", stroke=None, opacity=0.6)
            + circle(46, 44, 3, INK, stroke=None) + circle(54, 44, 3, INK, stroke=None))


def cupcake():
    return (poly([(18, 40), (54, 40), (48, 62), (24, 62)], PAL["orange"], sw=3)
            + path("M14 42 Q14 22 36 22 Q58 22 58 42 Z", PAL["pink"], sw=3)
            + circle(36, 18, 6, PAL["red"], sw=2.5) + circle(26, 30, 3, "#ffffff", stroke=None)
            + circle(44, 32, 3, "#ffffff", stroke=None))


def rocket():
    return (poly([(22, 56), (14, 64), (30, 60)], PAL["orange"], sw=2.5)
            + path("M20 54 Q24 24 52 14 Q50 42 24 58 Z", "#ffffff", sw=3)
            + circle(38, 34, 6, PAL["sky"], sw=2.5) + poly([(22, 44), (12, 46), (18, 56)], PAL["red"], sw=2.5)
            + poly([(32, 54), (30, 64), (40, 58)], PAL["red"], sw=2.5))


def jelly():
    return (path("M14 58 Q12 30 36 26 Q60 30 58 58 Z", PAL["green"], sw=3)
            + ellipse(28, 38, 5, 3, "#ffffff", stroke=None, opacity=0.7)
            + circle(30, 46, 3, INK, stroke=None) + circle(44, 46, 3, INK, stroke=None)
            + path("M32 52 q5 4 10 0", "none", sw=2.5) + line(20, 18, 28, 10, stroke="#ffffff", sw=3)
            + line(52, 18, 44, 10, stroke="#ffffff", sw=3))


def tank():
    return (rect(12, 44, 48, 14, PAL["grey_d"], r=7, sw=3) + rect(18, 30, 36, 16, PAL["green"], r=5, sw=3)
            + rect(36, 32, 26, 6, PAL["green_d"], r=2, sw=2.5) + circle(20, 51, 3, "#ffffff", stroke=None)
            + circle(36, 51, 3, "#ffffff", stroke=None) + circle(52, 51, 3, "#ffffff", stroke=None))


def snake():
    pts = [(12, 54), (24, 44), (36, 54), (48, 44), (58, 30)]
    d = "M" + " L".join("%d %d" % p for p in pts)
    out = path(d, "none", sw=14) + path(d, "none", stroke=PAL["yellow"], sw=8)
    out += path("M12 54 L24 44", "none", stroke=PAL["red"], sw=8) + path("M36 54 L48 44", "none", stroke=PAL["blue"], sw=8)
    return out + circle(58, 28, 8, PAL["purple"], sw=3) + circle(60, 26, 2, "#ffffff", stroke=None)


def parrot():
    return group(actors.bird(1, 1), transform="translate(-4 10) scale(0.55)")


def puzzle():
    return path("M16 24 H30 Q28 14 36 14 Q44 14 42 24 H56 V38 Q64 36 64 44 Q64 52 56 50 V62 H16 V50 Q24 52 24 44 "
                "Q24 36 16 38 Z", PAL["green"], sw=3) + circle(30, 42, 4, PAL["pink"], sw=2) + circle(44, 48, 3, PAL["yellow"], sw=2)


def kite():
    return (poly([(36, 10), (56, 32), (36, 56), (16, 32)], PAL["red"], sw=3) + line(36, 10, 36, 56, sw=2.5)
            + line(16, 32, 56, 32, sw=2.5) + path("M36 56 Q30 62 36 66 Q42 70 38 72", "none", sw=2.5)
            + poly([(36, 10), (56, 32), (36, 32)], PAL["yellow"], sw=3))


def mahjong():
    return (rect(18, 12, 36, 48, "#ffffff", r=6, sw=3) + rect(22, 16, 28, 40, PAL["cream"], r=4, stroke=None)
            + circle(36, 26, 5, PAL["red"], sw=2) + circle(28, 42, 4, PAL["green"], sw=2) + circle(44, 42, 4, PAL["blue"], sw=2))


def penguin():
    return (ellipse(36, 42, 18, 22, INK, sw=3) + ellipse(36, 46, 12, 16, "#ffffff", stroke=None)
            + circle(31, 30, 3, "#ffffff", stroke=None) + circle(41, 30, 3, "#ffffff", stroke=None)
            + circle(31, 30, 1.5, INK, stroke=None) + circle(41, 30, 1.5, INK, stroke=None)
            + poly([(32, 36), (40, 36), (36, 41)], PAL["orange"], sw=2) + ellipse(28, 64, 6, 3, PAL["orange"], sw=2)
            + ellipse(44, 64, 6, 3, PAL["orange"], sw=2))


def apple():
    return (path("M36 24 Q20 14 14 32 Q10 52 26 62 Q36 66 46 62 Q62 52 58 32 Q52 14 36 24 Z", PAL["red"], sw=3)
            + path("M36 24 Q38 14 44 10", "none", sw=3) + path("M40 16 Q50 8 56 16 Q48 22 40 16 Z", PAL["green"], sw=2.5)
            + ellipse(24, 34, 4, 7, "#ffffff", stroke=None, opacity=0.6))


def planet():
    return (circle(36, 38, 18, PAL["purple"], sw=3) + ellipse(36, 38, 30, 8, "none", stroke=PAL["yellow"], sw=4)
            + star(14, 14, 6, sw=2, shine=False) + star(60, 60, 5, sw=2, shine=False))


def candy():
    return (poly([(14, 26), (24, 36), (14, 46)], PAL["pink"], sw=3) + poly([(58, 26), (48, 36), (58, 46)], PAL["pink"], sw=3)
            + circle(36, 36, 14, PAL["pink"], sw=3) + path("M26 30 Q36 26 44 40", "none", stroke="#ffffff", sw=3.5))


def bricks():
    out = []
    for r, c in ((0, PAL["red"]), (1, PAL["orange"]), (2, PAL["yellow"])):
        for k in range(3):
            out.append(rect(10 + k * 18, 12 + r * 11, 16, 9, c, r=2, sw=2))
    return "".join(out) + circle(40, 52, 5, "#ffffff", sw=2.5) + rect(22, 60, 28, 6, PAL["blue"], r=3, sw=2.5)


def dino():
    return (path("M14 54 Q18 36 34 36 L40 20 Q44 12 54 14 Q62 16 60 24 Q58 30 48 30 L46 40 Q50 50 46 58 L40 58 L38 50 "
                 "L26 52 L24 60 L18 60 Z", PAL["green"], sw=3) + circle(52, 21, 2.5, INK, stroke=None))


def owl():
    return (ellipse(36, 42, 22, 24, PAL["brown"], sw=3) + circle(28, 34, 8, "#ffffff", sw=2.5) + circle(44, 34, 8, "#ffffff", sw=2.5)
            + circle(28, 34, 3.5, INK, stroke=None) + circle(44, 34, 3.5, INK, stroke=None)
            + poly([(33, 42), (39, 42), (36, 47)], PAL["orange"], sw=2) + text_mid(36, 56, "A", 12, fill=PAL["yellow"], sw=2.5))


ICONS = {
    "pemko": (pemko, "#8fd8ff", "#3fa3e8"), "pebbledash": (pebbles, "#ffd28a", "#f58a2c"),
    "bubblebakery": (cupcake, "#fff4d6", "#ffb3d1"), "rocketotter": (rocket, "#6a3aa8", "#2a1a5a"),
    "jellyjump": (jelly, "#ffe08a", "#ff9a3c"), "tinytanks": (tank, "#d2b48c", "#8a6a3a"),
    "colorsnake": (snake, "#b6f0a0", "#3f8f2d"), "pirateparrot": (parrot, "#8fd8ff", "#2fb9a9"),
    "puzzlegarden": (puzzle, "#fff3a6", "#9be07a"), "skykites": (kite, "#d2f1ff", "#6ec9ff"),
    "mahjongmeadow": (mahjong, "#7ed957", "#2d7558"), "penguinslide": (penguin, "#e8f8ff", "#8fc8ec"),
    "fruitflip": (apple, "#fff4d6", "#ffd23f"), "spacesweeper": (planet, "#3a3a7a", "#12122e"),
    "candycannon": (candy, "#c8f7ff", "#9b5de5"), "brickblaster": (bricks, "#4a4a6a", "#22223a"),
    "dinodash": (dino, "#fff3a6", "#f2c46d"), "wordowl": (owl, "#c8b8ff", "#6a3aa8"),
}


def icon_picture(key):
    fn, c1, c2 = ICONS[key]
    bg, defs = tile_bg(c1, c2, "g_" + key)
    clip = '<clipPath id="ic"><rect x="4" y="4" width="64" height="64" rx="14"/></clipPath>'
    return [bg, '<g clip-path="url(#ic)">%s</g>' % fn(), rect(2, 2, S - 4, S - 4, "none", r=16, sw=3)], defs + clip


def gamebase():
    return [rect(8, 10, 146, 144, "#000000", r=26, stroke=None, opacity=0.22),
            rect(4, 4, 146, 146, "#ffffff", r=26, sw=4),
            rect(12, 12, 130, 104, PAL["sky_l"], r=18, stroke=None),
            rect(12, 122, 130, 20, PAL["yellow"], r=8, stroke=PAL["yellow_d"], sw=2)]


# ---- cross promotion (ads1/) -----------------------------------------------------------------------

def poster(key, title, w, h, headline, sub):
    fn, c1, c2 = ICONS[key]
    defs = gradient("p_" + key, [(0, c1), (1, c2)])
    body = [rect(0, 0, w, h, "url(#p_%s)" % key, stroke=None)]
    for i in range(6):
        a = math.radians(i * 60 + 15)
        body.append(poly([(w / 2, h * 0.42), (w / 2 + w * math.cos(a), h * 0.42 + w * math.sin(a)),
                          (w / 2 + w * math.cos(a + 0.4), h * 0.42 + w * math.sin(a + 0.4))], "#ffffff", stroke=None, opacity=0.12))
    scale = min(w, h) / 72 * 0.62
    ibody, idefs = icon_picture(key)
    defs += idefs
    body.append(group(ibody, transform="translate(%s %s) scale(%s)" % (
        fmt(w / 2 - 36 * scale), fmt(h * 0.42 - 36 * scale), fmt(scale))))
    body.append(text_mid(w / 2, h * 0.1, headline, fit_size(headline, w - 30, h * 0.07), fill="#ffffff"))
    body.append(text_mid(w / 2, h * 0.77, title, fit_size(title, w - 30, h * 0.1), fill=PAL["yellow"], sw=h * 0.018))
    bw, bh = w * 0.62, h * 0.11
    body.append(group(button(bw, bh, PAL["green"], PAL["green_d"], label=sub), transform="translate(%s %s)" % (
        fmt((w - bw) / 2), fmt(h * 0.84))))
    body.append(rect(2, 2, w - 4, h - 4, "none", sw=4))
    return body, defs


def main_poster():
    body, defs = menus.far_strip()
    body = [group(list(body), transform="scale(0.5 1)")]
    body.append(group(menus.mid_strip(), transform="translate(0 -60) scale(0.5 1)"))
    body.append(group(menus.near_strip(), transform="scale(0.5 1)"))
    body.append(menus.title_logo(320, 170, 76))
    body.append(group(actors.hero(natural=True), transform="translate(230 260) scale(2.4) translate(89 0) scale(-1 1)"))
    body.append(group(button(380, 96, PAL["green"], PAL["green_d"], label="Tap to Play", size=44),
                      transform="translate(130 640)"))
    return body, defs


def close_button():
    return (circle(50, 54, 44, PAL["red_d"], sw=5) + circle(50, 50, 44, PAL["red"], sw=5) + menus.x_icon(50, 50, 18))


def ad_bar():
    return [rect(0, 0, 40, 800, PAL["purple_d"], stroke=None), rect(34, 0, 6, 800, PAL["purple"], stroke=None),
            line(2, 0, 2, 800, sw=4)] + [star(20, 60 + 170 * i, 10, sw=2.5, shine=False) for i in range(5)]


PICTURES = {
    "gfx/games/gamebase.png": (158, 158, gamebase),
    "ads1/crossadmain1.png": (640, 800, main_poster),
    "ads1/adclose1.png": (100, 100, close_button),
    "ads1/adbar1.png": (40, 800, ad_bar),
}
for entry in CATALOGUE:
    key = entry["icon"][len("games/"):-len(".png")]
    assert key in ICONS, key
    PICTURES["gfx/" + entry["icon"]] = (S, S, (lambda k=key: icon_picture(k)))
PROMOS = [("bubblebakery", "Sweet puzzles!", "Free"), ("rocketotter", "Blast off!", "Get it"),
          ("penguinslide", "Slide on ice!", "Free"), ("dinodash", "Run, dino, run!", "Play")]
for i, (key, head, sub) in enumerate(PROMOS):
    title = next(e["title"] for e in CATALOGUE if key in e["icon"])
    PICTURES["ads1/crossad%d.png" % (i + 1)] = (300, 400, (lambda k=key, t=title, hd=head, sb=sub: poster(k, t, 300, 400, hd, sb)))

if __name__ == "__main__":
    main(PICTURES)
