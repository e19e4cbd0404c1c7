"""The menu screens: splash, main menu and its settings panel, the scrolling landscape, world and level
selection, and the still background behind a level."""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "actors"))
sys.path.insert(0, os.path.join(HERE, "..", "tiles"))

from pemkoart import (INK, PAL, button, caption, circle, cloud, coin, ellipse, fmt, gradient, group, heart, line,
                      lock_icon, main, panel, path, poly, radial, rect, star, text, text_mid, fit_size)
import actors  # noqa: E402
import tiles  # noqa: E402

W, H = 1280, 800


def wave(y0, amps, width=W, step=16):
    """Points of a skyline that repeats exactly every `width` units: sums of whole sine periods."""
    pts = []
    for x in range(0, width + step, step):
        y = y0
        for (a, k, ph) in amps:
            y += a * math.sin(2 * math.pi * k * x / width + ph)
        pts.append((x, y))
    return pts


def land(pts, fill, bottom=H, stroke=INK, sw=5, **kw):
    # The outline runs on past both edges and under the bottom, so no vertical stroke shows where the
    # strip meets its next copy.
    m = 4 * sw
    ends = [(pts[0][0] - m, pts[0][1])] + list(pts) + [(pts[-1][0] + m, pts[-1][1])]
    d = "M%s %s " % (fmt(float(-m)), fmt(float(bottom + m)))
    d += " ".join("L%s %s" % (fmt(float(x)), fmt(float(y))) for x, y in ends)
    d += " L%s %s Z" % (fmt(float(pts[-1][0] + m)), fmt(float(bottom + m)))
    return path(d, fill, stroke=stroke, sw=sw, **kw)


# ---- the scrolling landscape of the menus (each strip repeats seamlessly across its width) -----------

def sky(gid="sky"):
    return gradient(gid, [(0, "#6ec9ff"), (0.65, "#bfe9ff"), (1, "#fff1c9")])


def far_strip():
    defs = sky()
    body = [rect(0, 0, W, H, "url(#sky)", stroke=None),
            circle(1130, 330, 70, "#fff3a6", stroke=None, opacity=0.5), circle(1130, 330, 50, PAL["yellow"], sw=5)]
    for (x, y, s) in ((180, 140, 50), (560, 90, 38), (800, 240, 30), (1180, 120, 44)):
        body.append(cloud(x, y, s, sw=4, opacity=0.95))
    body.append(land(wave(470, [(50, 2, 0.3), (25, 5, 1.1)]), "#a9c6e8", sw=4))
    body.append(land(wave(470, [(50, 2, 0.3), (25, 5, 1.1)]), "#ffffff", stroke=None, opacity=0.0))
    for x in (160, 480, 800, 1120):  # snowy caps on the far mountain tops
        y = 470 + 50 * math.sin(2 * math.pi * 2 * x / W + 0.3) + 25 * math.sin(2 * math.pi * 5 * x / W + 1.1)
    body.append(land(wave(560, [(30, 3, 2.0), (14, 7, 0.5)]), "#8dc7a6", sw=4))
    return body, defs


def mid_strip():
    pts = wave(600, [(40, 3, 0.8), (18, 8, 0.1)])
    body = [land(pts, PAL["green"], sw=5)]
    body.append(land([(x, y + 26) for x, y in pts], PAL["green_d"], stroke=None, opacity=0.35))
    for i, x in enumerate(range(60, W - 60, 160)):  # round trees, none across the seam where the strip repeats
        y = 600 + 40 * math.sin(2 * math.pi * 3 * x / W + 0.8) + 18 * math.sin(2 * math.pi * 8 * x / W + 0.1)
        body.append(rect(x - 6, y - 40, 12, 44, PAL["brown_d"], sw=4))
        body.append(circle(x, y - 52, 26 + (i % 3) * 4, "#4fae45", sw=5))
    return body


def near_strip():
    pts = wave(700, [(14, 4, 0.2), (6, 16, 0.9)])
    body = [land(pts, "#5aa83a", sw=5)]
    body.append(land([(x, y + 30) for x, y in pts], PAL["brown"], sw=5))
    body.append(rect(0, 760, W, 40, PAL["brown_d"], stroke=None))
    for x in range(40, W - 128, 128):
        y = 700 + 14 * math.sin(2 * math.pi * 4 * x / W + 0.2) + 6 * math.sin(2 * math.pi * 16 * x / W + 0.9)
        body.append(circle(x, y - 4, 22, "#3f8f2d", sw=5))
        body.append(circle(x + 26, y, 16, "#3f8f2d", sw=5))
        body.append(circle(x + 70, y - 8, 5, PAL["pink"], sw=2.5))
        body.append(circle(x + 88, y - 6, 5, PAL["yellow"], sw=2.5))
    return body


def level_background():
    defs = gradient("lsky", [(0, "#58b7f5"), (0.7, "#bfe9ff"), (1, "#e9f8ff")])
    body = [rect(0, 0, W, H, "url(#lsky)", stroke=None)]
    for (x, y, s) in ((140, 120, 46), (470, 200, 34), (760, 90, 52), (1100, 180, 40)):
        body.append(cloud(x, y, s, sw=4, opacity=0.9))
    body.append(land(wave(560, [(46, 2, 1.0), (20, 5, 0.2)]), "#b9d9f2", sw=0, stroke=None))
    body.append(land(wave(640, [(30, 3, 0.4), (12, 9, 1.3)]), "#a6dcb0", sw=0, stroke=None))
    return body, defs


# ---- splash -------------------------------------------------------------------------------------------

def title_logo(cx, cy, size):
    out = []
    words = "Pemko's World"
    out.append(text(cx + 5, cy + 7, words, size, fill="#000000", stroke="#000000", sw=size * 0.22, opacity=0.3))
    out.append(text(cx, cy, words, size, fill=PAL["yellow"], stroke=INK, sw=size * 0.22))
    out.append(text(cx, cy, words, size, fill="none", stroke="#ffffff", sw=size * 0.04, opacity=0.5))
    return "".join(out)


def splash():
    body, defs = far_strip()
    body = list(body)
    body += mid_strip()
    body += near_strip()
    body.append(title_logo(640, 200, 110))
    body.append(text_mid(640, 270, "A jumping adventure", 40, fill="#ffffff"))
    body.append(group(actors.hero(natural=True), transform="translate(520 300) scale(2.3) translate(89 0) scale(-1 1)"))
    body.append(group(actors.enemy(0), transform="translate(820 560) scale(1.6)"))
    body.append(group(actors.bird(1, 0), transform="translate(200 320) scale(1.3)"))
    for (x, y) in ((330, 520), (880, 380), (980, 470)):
        body.append(coin(x, y, 26))
    return body, defs


def loading(k):
    out = [rect(4, 6, 270, 50, PAL["brown_d"], r=25, sw=5)]
    fill_w = 262 * k / 4
    out.append(rect(8, 10, fill_w, 42, PAL["green"], r=21, stroke=None))
    out.append(rect(16, 14, max(0, fill_w - 16), 10, "#ffffff", r=5, stroke=None, opacity=0.35))
    out.append(text_mid(139, 31, "Loading" + "." * k, 28, fill="#ffffff"))
    return "".join(out)


# ---- main menu ----------------------------------------------------------------------------------------

def main_pop():
    w, h = 1034, 739
    defs = gradient("pop", [(0, "#3f86d6"), (1, "#24569c")])
    body = [rect(12, 30, w - 24, h - 42, "#000000", r=44, stroke=None, opacity=0.25),
            rect(6, 20, w - 16, h - 30, PAL["orange"], r=44, sw=7),
            rect(26, 40, w - 56, h - 70, "url(#pop)", r=30, sw=5),
            rect(40, 52, w - 84, 60, "#ffffff", r=24, stroke=None, opacity=0.08)]
    for (x, y) in ((42, 58), (w - 50, 58), (42, h - 52), (w - 50, h - 52)):
        body.append(circle(x - 12 if x < 100 else x + 4, y - 16 if y < 100 else y + 4, 9, PAL["yellow"], sw=3))
    # the ribbon with the game's name
    body.append(poly([(230, 22), (190, 0), (230, 0)], PAL["red_d"], sw=4))
    body.append(poly([(804, 22), (844, 0), (804, 0)], PAL["red_d"], sw=4))
    body.append(rect(200, 4, 634, 96, PAL["red"], r=22, sw=6))
    body.append(rect(220, 12, 594, 22, "#ffffff", r=11, stroke=None, opacity=0.25))
    body.append(text_mid(517, 52, "Pemko's World", 62, fill=PAL["yellow"], sw=11))
    return body, defs


def icon_button(w, h, color, dark, icon, label=None):
    return button(w, h, color, dark, icon=icon, label=None) + (
        text_mid(w / 2, h - 22, label, fit_size(label, w - 16, 20), fill="#ffffff") if label else "")


def gear(cx, cy, r):
    pts = []
    for i in range(16):
        a = math.radians(i * 22.5)
        rr = r if i % 2 == 0 else r * 0.78
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    from pemkoart import poly as p_
    return p_(pts, "#ffffff", sw=4) + circle(cx, cy, r * 0.34, PAL["blue_d"], sw=4)


def speaker(cx, cy, s, on):
    out = [poly([(cx - s * 0.9, cy - s * 0.35), (cx - s * 0.45, cy - s * 0.35), (cx, cy - s * 0.8), (cx, cy + s * 0.8),
                 (cx - s * 0.45, cy + s * 0.35), (cx - s * 0.9, cy + s * 0.35)], "#ffffff", sw=4)]
    if on:
        out.append(path("M%s %s q%s %s 0 %s" % (fmt(cx + s * 0.3), fmt(cy - s * 0.45), fmt(s * 0.35), fmt(s * 0.45), fmt(s * 0.9)),
                        "none", stroke="#ffffff", sw=6))
        out.append(path("M%s %s q%s %s 0 %s" % (fmt(cx + s * 0.55), fmt(cy - s * 0.8), fmt(s * 0.7), fmt(s * 0.8), fmt(s * 1.6)),
                        "none", stroke="#ffffff", sw=6))
    else:
        out.append(line(cx + s * 0.3, cy - s * 0.4, cx + s * 1.0, cy + s * 0.4, stroke=PAL["red"], sw=9))
        out.append(line(cx + s * 1.0, cy - s * 0.4, cx + s * 0.3, cy + s * 0.4, stroke=PAL["red"], sw=9))
    return "".join(out)


def trophy(cx, cy, s):
    return "".join([path("M%s %s h%s v%s a%s %s 0 0 1 -%s 0 Z" % (fmt(cx - s * 0.5), fmt(cy - s * 0.6), fmt(s), fmt(s * 0.45),
                                                                  fmt(s * 0.5), fmt(s * 0.5), fmt(s)), PAL["yellow"], sw=4),
                    path("M%s %s q-%s 0 -%s %s q0 %s %s %s" % (fmt(cx - s * 0.5), fmt(cy - s * 0.45), fmt(s * 0.3), fmt(s * 0.3),
                                                               fmt(s * 0.25), fmt(s * 0.3), fmt(s * 0.35), fmt(s * 0.3)), "none", sw=4),
                    path("M%s %s q%s 0 %s %s q0 %s -%s %s" % (fmt(cx + s * 0.5), fmt(cy - s * 0.45), fmt(s * 0.3), fmt(s * 0.3),
                                                              fmt(s * 0.25), fmt(s * 0.3), fmt(s * 0.35), fmt(s * 0.3)), "none", sw=4),
                    rect(cx - s * 0.12, cy + s * 0.35, s * 0.24, s * 0.25, PAL["yellow_d"], sw=3),
                    rect(cx - s * 0.38, cy + s * 0.58, s * 0.76, s * 0.18, PAL["brown"], r=3, sw=3)])


def gift(cx, cy, s):
    return "".join([rect(cx - s, cy - s * 0.3, s * 2, s * 1.3, PAL["red"], r=8, sw=6),
                    rect(cx - s * 1.1, cy - s * 0.7, s * 2.2, s * 0.5, PAL["red_d"], r=8, sw=6),
                    rect(cx - s * 0.2, cy - s * 0.7, s * 0.4, s * 2.0, PAL["yellow"], sw=4),
                    path("M%s %s q-%s -%s -%s 0 q%s %s %s 0 Z" % (fmt(cx), fmt(cy - s * 0.7), fmt(s * 0.5), fmt(s * 0.6), fmt(s * 0.6),
                                                                  fmt(s * 0.2), fmt(s * 0.3), fmt(s * 0.6)), PAL["yellow"], sw=4),
                    path("M%s %s q%s -%s %s 0 q-%s %s -%s 0 Z" % (fmt(cx), fmt(cy - s * 0.7), fmt(s * 0.5), fmt(s * 0.6), fmt(s * 0.6),
                                                                  fmt(s * 0.2), fmt(s * 0.3), fmt(s * 0.6)), PAL["yellow"], sw=4)])


def share_icon(cx, cy, s):
    pts = [(cx + s * 0.5, cy - s * 0.5), (cx - s * 0.5, cy), (cx + s * 0.5, cy + s * 0.5)]
    return (line(pts[0][0], pts[0][1], pts[1][0], pts[1][1], stroke="#ffffff", sw=6)
            + line(pts[1][0], pts[1][1], pts[2][0], pts[2][1], stroke="#ffffff", sw=6)
            + "".join(circle(x, y, s * 0.22, "#ffffff", sw=3) for x, y in pts))


def thumbs_up(cx, cy, s):
    hand = [(-0.5, -0.05), (-0.2, -0.1), (0.0, -0.55), (0.05, -0.95), (0.3, -0.9), (0.3, -0.45), (0.25, -0.15),
            (0.85, -0.15), (0.95, 0.0), (0.85, 0.2), (0.9, 0.4), (0.78, 0.58), (0.8, 0.75), (0.62, 0.85), (-0.5, 0.85)]
    return (rect(cx - s * 0.95, cy - s * 0.1, s * 0.38, s * 1.0, "#ffffff", r=4, sw=3.5)
            + poly([(cx + s * x, cy + s * y) for x, y in hand], "#ffffff", sw=3.5))


def game_grid(cx, cy, s):
    out = []
    for (dx, dy, c) in ((-1, -1, PAL["red"]), (1, -1, PAL["yellow"]), (-1, 1, PAL["green"]), (1, 1, PAL["purple"])):
        out.append(rect(cx + dx * s * 0.5 - s * 0.42, cy + dy * s * 0.5 - s * 0.42, s * 0.84, s * 0.84, c, r=6, sw=3.5))
    return "".join(out)


def shield(cx, cy, s):
    return (path("M%s %s l%s %s v%s q0 %s -%s %s q-%s -%s -%s -%s v-%s Z" % tuple(fmt(float(v)) for v in (
        cx, cy - s, s * 0.85, s * 0.35, s * 0.7, s * 0.7, s * 0.85, s * 0.95, s * 0.85, s * 0.25, s * 0.85, s * 0.95, s * 0.7)),
        "#ffffff", sw=4)
            + path("M%s %s l%s %s l%s -%s" % tuple(fmt(float(v)) for v in (cx - s * 0.4, cy + s * 0.05, s * 0.3, s * 0.3,
                                                                           s * 0.55, s * 0.6)), "none", stroke=PAL["green_d"], sw=7))


def ad_icon(w, h):
    return (rect(14, 14, 54, 40, "#ffffff", r=6, sw=3.5) + text_mid(41, 34, "AD", 24, fill=PAL["blue_d"], stroke=None)
            + group(gear(84, 38, 16).replace("#ffffff", PAL["yellow"])))


def side_panel():
    w, h = 170, 862
    return [rect(8, 8, w - 8, h - 16, "#000000", r=30, stroke=None, opacity=0.25),
            rect(2, 2, w - 12, h - 12, PAL["orange"], r=30, sw=6),
            rect(16, 16, w - 40, h - 40, "#2f6db5", r=20, sw=4),
            rect(26, 24, w - 60, 30, "#ffffff", r=14, stroke=None, opacity=0.12)]


# ---- world and level selection ------------------------------------------------------------------------

def world_thumb(n):
    w = tiles.WORLDS[n]
    fns = tiles.world_tiles(w)
    tw, th = 596, 440
    skies = {1: ("#7fd0ff", "#e8f8ff"), 2: ("#ffb36b", "#ffe9b0"), 3: ("#6e7fa8", "#c9d3e6"), 4: ("#9fc8ec", "#f4fbff"),
             5: ("#4a2a3a", "#c8552a"), 6: ("#7b6fd6", "#e6d8ff")}
    defs = gradient("ws%d" % n, [(0, skies[n][0]), (1, skies[n][1])]) + '<clipPath id="wc"><rect x="14" y="14" width="568" height="412" rx="30"/></clipPath>' + tiles.CLIP
    scene = [rect(0, 0, tw, th, "url(#ws%d)" % n, stroke=None)]
    if n == 5:
        scene.append(poly([(300, 300), (420, 110), (470, 110), (590, 300)], "#3a2630", sw=5))
        scene.append(path("M420 110 q25 -40 50 0 Z", PAL["lava"], sw=4))
    elif n == 4:
        scene.append(poly([(120, 300), (260, 90), (400, 300)], "#c9d6e2", sw=5))
        scene.append(poly([(215, 158), (260, 90), (305, 158), (280, 140), (260, 160), (240, 140)], "#ffffff", sw=4))
    elif n == 6:
        scene.append(rect(380, 90, 90, 210, "#b9a7e8", sw=5))
        scene.append(poly([(370, 92), (425, 30), (480, 92)], PAL["purple"], sw=5))
        scene.append(rect(410, 150, 30, 44, "#4e3090", r=12, sw=4))
    elif n == 2:
        scene.append(poly([(330, 300), (430, 150), (530, 300)], "#e0a85c", sw=5))
        scene.append(circle(120, 150, 40, "#fff3a6", sw=5))
    elif n == 3:
        for x in (90, 200, 470):
            scene.append(poly([(x - 50, 300), (x, 110), (x + 50, 300)], "#2d7558", sw=5))
    else:
        scene.append(circle(500, 150, 36, PAL["yellow"], sw=5))
    for (x, y, s) in ((90, 110, 26), (520, 130, 22)):
        if n not in (5,):
            scene.append(cloud(x, y, s, sw=3.5))

    def tile(i, col, row, scale=1.0):
        return '<g transform="translate(%d %d)"><g clip-path="url(#tile)">%s</g></g>' % (col * 64, row * 64, fns[i]())

    grid = []
    # a little level: ground row, a pool, a platform with a hidden block, coins, a flag and a decoration
    for c in range(10):
        top = 0 if c == 0 else (2 if c == 9 else 1)
        if c in (5, 6):
            grid.append(tile(13, c, 6))
            grid.append(tile(14, c, 7))
        else:
            grid.append(tile({4: 2, 7: 0}.get(c, top), c, 6))
            grid.append(tile(24 if c == 7 else (25 if c == 4 else 3), c, 7))
    for c, i in ((2, 4), (3, 8), (4, 6)):
        grid.append(tile(i, c, 3))
    grid.append(tile(15, 5, 4))
    grid.append(tile(15, 6, 4))
    grid.append(tile(17, 3, 2))
    grid.append(tile(18, 8, 5))
    grid.append(tile(29, 1, 5))
    grid.append(tile(21, 7, 5))
    scene.append(group(grid, transform="translate(-10 -70) scale(0.98)"))
    scene.append(group(actors.hero(natural=True), transform="translate(90 203) scale(0.9) translate(89 0) scale(-1 1)"))
    scene.append(group(actors.enemy(0), transform="translate(446 264) scale(0.9)"))
    body = [rect(6, 10, tw - 8, th - 10, "#000000", r=36, stroke=None, opacity=0.25),
            rect(4, 4, tw - 10, th - 10, PAL["orange"], r=36, sw=6),
            '<g clip-path="url(#wc)">%s</g>' % "".join(scene),
            rect(14, 14, 568, 412, "none", r=30, sw=5),
            # the name plate sits low: the world selection puts a lock over the top of a locked world
            rect(150, 366, 296, 54, PAL["red"], r=18, sw=5),
            text_mid(298, 393, "%d  %s" % (n, w["name"]), fit_size("%d  %s" % (n, w["name"]), 270, 32), fill="#ffffff")]
    return body, defs


def level_panel():
    w, h = 858, 700
    defs = gradient("lvp", [(0, "#4a90d9"), (1, "#2a5fa8")])
    return [rect(10, 14, w - 14, h - 16, "#000000", r=46, stroke=None, opacity=0.25),
            rect(4, 4, w - 12, h - 12, PAL["orange"], r=46, sw=7),
            rect(24, 24, w - 52, h - 52, "url(#lvp)", r=32, sw=5)], defs


def strip():
    w, h = 408, 90
    return [poly([(30, 58), (0, 86), (40, 78)], PAL["red_d"], sw=4), poly([(w - 30, 58), (w, 86), (w - 40, 78)], PAL["red_d"], sw=4),
            rect(20, 6, w - 40, 70, PAL["red"], r=20, sw=5), rect(34, 12, w - 68, 16, "#ffffff", r=8, stroke=None, opacity=0.25)]


def mist(seed):
    body = []
    for i in range(7):
        s = 60 + (i * 29 + seed * 11) % 70
        # Wholly inside the picture: a cloud reaches 1.4 s to the left of its point and 1.32 s to the
        # right, and the picture's edge drifts across the screen.
        x = min(max((i * 211 + seed * 97) % W, 1.4 * s + 4), W - 1.32 * s - 4)
        y = 120 + ((i * 137 + seed * 53) % 560)
        body.append(cloud(x, y, s, fill="#ffffff", stroke=None, opacity=0.28 + 0.05 * (i % 3)))
    return body


def arrow_icon(cx, cy, s, left):
    d = -1 if left else 1
    return poly([(cx - d * s * 0.6, cy - s * 0.3), (cx, cy - s * 0.3), (cx, cy - s * 0.7), (cx + d * s * 0.7, cy),
                 (cx, cy + s * 0.7), (cx, cy + s * 0.3), (cx - d * s * 0.6, cy + s * 0.3)], "#ffffff", sw=4)


def x_icon(cx, cy, s):
    return (line(cx - s, cy - s, cx + s, cy + s, sw=16) + line(cx + s, cy - s, cx - s, cy + s, sw=16)
            + line(cx - s, cy - s, cx + s, cy + s, stroke="#ffffff", sw=8) + line(cx + s, cy - s, cx - s, cy + s, stroke="#ffffff", sw=8))


G, B, O, R, GR = (PAL["green"], PAL["green_d"]), (PAL["blue"], PAL["blue_d"]), (PAL["orange"], PAL["orange_d"]), \
    (PAL["red"], PAL["red_d"]), (PAL["grey"], PAL["grey_d"])

PICTURES = {
    "gfx/bg14.png": (W, H, far_strip),
    "gfx/bg2.png": (W, H, mid_strip),
    "gfx/bg3.png": (W, H, near_strip),
    "gfx/bg1.png": (W, H, level_background),
    "gfx/loadingbg.png": (W, H, splash),
    "gfx/main-pop.png": (1034, 739, main_pop),
    "gfx/play.png": (282, 90, lambda: button(282, 90, *G, label="Play", size=46)
                     + poly([(40, 26), (40, 62), (70, 44)], "#ffffff", sw=4)),
    "gfx/leaderboard.png": (282, 90, lambda: button(282, 90, *O, label=None)
                            + group(trophy(48, 38, 40)) + text_mid(170, 40, "Leaderboard", 29, fill="#ffffff")),
    "gfx/setting.png": (100, 100, lambda: button(100, 100, *B, r=30) + gear(50, 44, 28)),
    "gfx/mute.png": (100, 100, lambda: button(100, 100, *B, r=30) + speaker(42, 44, 24, True)),
    "gfx/sound.png": (100, 100, lambda: button(100, 100, *GR, r=30) + speaker(42, 44, 24, False)),
    "gfx/referralbonus.png": (200, 200, lambda: circle(100, 100, 94, PAL["yellow"], sw=6) + gift(100, 92, 48)
                              + rect(20, 136, 160, 46, PAL["purple"], r=16, sw=5)
                              + text_mid(100, 159, "Bonus!", 34, fill="#ffffff")),
    "gfx/opction-bg.png": (170, 862, side_panel),
    "gfx/ads.png": (110, 76, lambda: button(110, 76, *O, r=20) + ad_icon(110, 76)),
    "gfx/fb.png": (110, 100, lambda: icon_button(110, 100, "#3b64c4", "#263f85", group(thumbs_up(55, 36, 24)), "Like us")),
    "gfx/share.png": (110, 100, lambda: icon_button(110, 100, *G, share_icon(55, 38, 26), "Share")),
    "gfx/moregames.png": (110, 100, lambda: icon_button(110, 100, *R, game_grid(55, 38, 28), "Games")),
    "gfx/consent.png": (150, 110, lambda: icon_button(150, 110, PAL["teal"], "#1d7f74", shield(75, 40, 26), "Privacy")),
    "gfx/selecttheme.png": (320, 50, lambda: caption(320, 50, "Select a World")),
    "gfx/lock.png": (96, 120, lambda: lock_icon(48, 60, 50)),
    "gfx/level-bg.png": (858, 700, level_panel),
    "gfx/levelstrip.png": (408, 90, strip),
    "gfx/leveltxt.png": (264, 50, lambda: caption(264, 50, "Select Level", fill="#ffffff")),
    "gfx/lvlbutton.png": (80, 80, lambda: button(80, 80, PAL["yellow"], PAL["yellow_d"], r=22)),
    "gfx/close.png": (168, 80, lambda: button(168, 80, *R, label=None) + x_icon(38, 36, 13)
                      + text_mid(104, 36, "Close", 30, fill="#ffffff")),
    "gfx/back.png": (159, 80, lambda: button(159, 80, *G) + arrow_icon(40, 36, 26, True) + text_mid(104, 36, "Back", 28, fill="#ffffff")),
    "gfx/back1.png": (159, 80, lambda: button(159, 80, *GR, pressed=True) + group(arrow_icon(40, 36, 26, True)
                      + text_mid(104, 36, "Back", 28, fill="#ffffff"), transform="translate(0 7)")),
    "gfx/next.png": (159, 80, lambda: button(159, 80, *G) + text_mid(58, 36, "Next", 28, fill="#ffffff") + arrow_icon(122, 36, 26, False)),
    "gfx/next1.png": (159, 80, lambda: button(159, 80, *GR, pressed=True) + group(text_mid(58, 36, "Next", 28, fill="#ffffff")
                      + arrow_icon(122, 36, 26, False), transform="translate(0 7)")),
    "gfx/mist.png": (W, H, lambda: mist(1)),
    "gfx/mist1.png": (W, H, lambda: mist(2)),
}
for k in range(1, 5):
    PICTURES["gfx/loading%d.png" % k] = (278, 60, (lambda k=k: loading(k)))
for n in range(1, 7):
    PICTURES["gfx/world%d.png" % n] = (596, 440, (lambda n=n: world_thumb(n)))

if __name__ == "__main__":
    main(PICTURES)
