"""The actors of a level: Pemko, the walking enemy, the two kinds of birds, and the items they gather.

Unmirrored pictures face the way the game expects: Pemko and his bullet face left (the game mirrors them
to face right), the enemy faces right, the birds face left.
"""

import math

from pemkoart import (INK, INK_W, PAL, bullet_shape, circle, coin, ellipse, group, heart, line, main, path,
                      poly, rect, star, text_mid, fmt)


def limb(x1, y1, x2, y2, w, color):
    return line(x1, y1, x2, y2, stroke=INK, sw=w + 2 * 3) + line(x1, y1, x2, y2, stroke=color, sw=w)


def polar(x, y, length, deg):
    # Pemko faces left, so swinging a limb forward moves it towards smaller x.
    a = math.radians(deg)
    return x - length * math.sin(a), y + length * math.cos(a)


# ---- Pemko ------------------------------------------------------------------------------------------

HERO_W, HERO_H = 89, 114
HERO_STRETCH = 0.7 / 0.55


def hero(leg_f=0.0, leg_b=0.0, knee_f=0.0, knee_b=0.0, arm_f=10.0, arm_b=-10.0, bob=0.0, tilt=0.0,
         eyes="open", mouth="smile", cap=True, stars=False, scale=1.0, dx=0.0, natural=False):
    """Pemko facing left. Angles are degrees from straight down, positive swings the limb forward (left)."""
    bob += 1  # feet on the bottom edge of the picture: the game stands the picture on the ground
    hx, hy = 45, 80 + bob  # hip
    sx, sy = 46, 60 + bob  # shoulder
    parts = []

    def leg(angle, knee, color_shoe, back):
        kx, ky = polar(hx + (3 if back else -3), hy, 11, angle)
        fx, fy = polar(kx, ky, 11, angle - knee)
        shade = "#2c5d9c" if back else PAL["blue_d"]
        out = limb(hx + (3 if back else -3), hy, kx, ky, 9, shade)
        out += limb(kx, ky, fx, fy, 8, PAL["skin_d"] if back else PAL["skin"])
        out += ellipse(fx - 4, fy + 3, 9, 5.5, color_shoe, sw=3)
        return out

    def arm(angle, back):
        sx_ = sx + (4 if back else -4)
        ex, ey = polar(sx_, sy, 10, angle)
        wx, wy = polar(ex, ey, 10, angle + (25 if abs(angle) < 90 else 0))
        out = limb(sx_, sy, ex, ey, 8, PAL["orange_d"] if back else PAL["orange"])
        out += limb(ex, ey, wx, wy, 6, PAL["skin_d"] if back else PAL["skin"])
        out += circle(wx, wy, 4.5, PAL["skin_d"] if back else PAL["skin"], sw=3)
        return out

    parts.append(arm(arm_b, True))
    parts.append(leg(leg_b, knee_b, PAL["red_d"], True))
    # body: shirt and shorts
    parts.append(rect(hx - 15, sy - 6, 30, 26, PAL["orange"], r=10, sw=3.5))
    parts.append(path("M%s %s h30 v8 q0 6 -6 6 h-18 q-6 0 -6 -6 Z" % (fmt(float(hx - 15)), fmt(float(hy - 8))),
                      PAL["blue"], sw=3.5))
    parts.append(rect(hx - 3, sy + 2, 6, 6, PAL["yellow"], r=2, sw=2))  # a button of the shirt
    parts.append(leg(leg_f, knee_f, PAL["red"], False))
    # head
    cx, cy = 42, 30 + bob
    head = [circle(cx, cy, 22, PAL["skin"], sw=3.5),
            ellipse(cx + 18, cy + 2, 5, 7, PAL["skin_d"], sw=3)]  # ear
    if eyes == "x":
        for ex in (cx - 14, cx - 2):
            head.append(line(ex - 4, cy - 5, ex + 4, cy + 3, sw=3.2))
            head.append(line(ex - 4, cy + 3, ex + 4, cy - 5, sw=3.2))
    elif eyes == "closed":
        for ex in (cx - 14, cx - 2):
            head.append(path("M%s %s q4 4 8 0" % (fmt(float(ex - 4)), fmt(float(cy - 1))), "none", sw=3))
    else:
        big = 1.25 if eyes == "wide" else 1.0
        for ex in (cx - 14, cx - 2):
            head.append(ellipse(ex, cy - 2, 5 * big, 7 * big, "#ffffff", sw=2.5))
            head.append(ellipse(ex - 1.8, cy - 1, 2.6 * big, 3.6 * big, INK, stroke=None))
            head.append(circle(ex - 2.6, cy - 3, 1.1, "#ffffff", stroke=None))
    head.append(ellipse(cx - 20, cy + 5, 4, 3.5, PAL["skin_d"], sw=2.5))  # nose
    head.append(circle(cx - 12, cy + 9, 3.2, PAL["pink"], stroke=None, opacity=0.6))  # cheek
    if mouth == "smile":
        head.append(path("M%s %s q6 7 12 0" % (fmt(float(cx - 16)), fmt(float(cy + 11))), "#ffffff", sw=2.8))
    elif mouth == "open":
        head.append(ellipse(cx - 10, cy + 14, 5, 4.5, "#8a2b1e", sw=2.8))
    elif mouth == "o":
        head.append(circle(cx - 10, cy + 14, 3.5, "#8a2b1e", sw=2.6))
    elif mouth == "frown":
        head.append(path("M%s %s q6 -6 12 0" % (fmt(float(cx - 16)), fmt(float(cy + 16))), "none", sw=2.8))
    if cap:
        head.append(path("M%s %s a22 20 0 0 1 44 0 Z" % (fmt(float(cx - 22)), fmt(float(cy - 7))), PAL["red"], sw=3.5))
        head.append(path("M%s %s h-18 q-4 0 -2 5 h24 Z" % (fmt(float(cx - 12)), fmt(float(cy - 8))), PAL["red_d"], sw=3))
        head.append(circle(cx + 2, cy - 17, 5, PAL["yellow"], sw=2.5))
        head.append(path("M%s %s q6 -8 12 -3" % (fmt(float(cx + 10)), fmt(float(cy - 14))), "none",
                         stroke="#ffffff", sw=2.5, opacity=0.6))
        head.append(path("M%s %s q-4 -6 2 -8 q2 5 4 8 Z" % (fmt(float(cx + 14)), fmt(float(cy - 6))),
                         PAL["orange_d"], sw=2.5))  # a tuft of hair under the cap
    parts.append(group(head))
    parts.append(arm(arm_f, False))
    if stars:
        for (x, y, r) in ((14, 10, 6), (70, 6, 5), (80, 30, 4)):
            parts.append(star(x, y, r, sw=2, shine=False))
    transform = None
    if tilt or scale != 1.0:
        transform = "translate(%s %s) rotate(%s) scale(%s) translate(-45 -%s)" % (
            fmt(float(45 + dx)), fmt(float(80 + bob)), fmt(float(tilt)), fmt(float(scale)), fmt(float(80 + bob)))
    body = group(parts, transform=transform)
    if not natural:
        # The game shows the hero at 0.55 x 0.7, so the picture is drawn 0.7 / 0.55 times as wide as he is
        # meant to look; menus that show him unscaled ask for his natural shape.
        body = group(body, transform="translate(48 0) scale(%s 1) translate(-45 0)" % fmt(HERO_STRETCH))
    return body


def walk(phase_deg):
    s = math.sin(math.radians(phase_deg))
    c = math.cos(math.radians(phase_deg))
    # One sampled walk cycle: legs and arms swing in opposite phase, the body dips while the legs pass.
    return hero(leg_f=30 * s, leg_b=-30 * s, knee_f=max(0, -25 * c) + 5, knee_b=max(0, 25 * c) + 5,
                arm_f=-35 * s, arm_b=35 * s, bob=-2.5 * abs(s) + 1.5)


HERO = {
    "gfx/boy1.png": lambda: hero(leg_f=4, leg_b=-4, knee_f=2, knee_b=2, arm_f=8, arm_b=-8, bob=1),
    "gfx/boy2.png": lambda: walk(120),
    "gfx/boy3.png": lambda: walk(240),
    "gfx/boy_jump1.png": lambda: hero(leg_f=45, leg_b=-10, knee_f=70, knee_b=60, arm_f=-40, arm_b=-60, bob=5,
                                      mouth="smile"),
    "gfx/boy_jump2.png": lambda: hero(leg_f=60, leg_b=-25, knee_f=95, knee_b=10, arm_f=125, arm_b=-135, bob=-4,
                                      mouth="open"),
    "gfx/boy_jump3.png": lambda: hero(leg_f=20, leg_b=-20, knee_f=30, knee_b=30, arm_f=95, arm_b=-100, bob=-2,
                                      mouth="o", eyes="wide"),
    "gfx/chardie11.png": lambda: hero(leg_f=15, leg_b=-15, knee_f=10, knee_b=10, arm_f=130, arm_b=-135, bob=0,
                                      eyes="wide", mouth="o"),
    "gfx/chardie12.png": lambda: hero(leg_f=30, leg_b=-30, knee_f=20, knee_b=20, arm_f=110, arm_b=-120, bob=2,
                                      tilt=-20, scale=0.8, dx=12, eyes="x", mouth="open", stars=True),
    "gfx/chardie13.png": lambda: hero(leg_f=-20, leg_b=-40, knee_f=10, knee_b=30, arm_f=120, arm_b=150, bob=6,
                                      tilt=-80, scale=0.56, dx=10, eyes="x", mouth="frown", stars=True),
}


# ---- the walking enemy ------------------------------------------------------------------------------

def enemy(step):
    """A grumpy spiky chestnut that waddles; faces right."""
    out = []
    lift = 4 if step else 0
    out.append(ellipse(30, 58 - (lift if step else 0), 11, 6, PAL["brown_d"], sw=3.5))
    out.append(ellipse(54, 58 - (0 if step else 4), 11, 6, PAL["brown_d"], sw=3.5))
    squash = 1.0 if step else 0.95
    cx, cy = 42, 34 + (0 if step else 1)
    spikes = []
    for i in range(9):
        a = math.radians(-165 + i * 18.75)
        x1, y1 = cx + 30 * math.cos(a), cy + 24 * math.sin(a) * squash
        spikes.append((cx + 27 * math.cos(a - 0.17), cy + 22 * math.sin(a - 0.17) * squash))
        spikes.append((cx + 38 * math.cos(a), cy + 31 * math.sin(a) * squash))
        spikes.append((cx + 27 * math.cos(a + 0.17), cy + 22 * math.sin(a + 0.17) * squash))
    out.append(poly(spikes, PAL["purple_d"], sw=3))
    out.append(ellipse(cx, cy, 30, 24 * squash, PAL["purple"], sw=3.5))
    out.append(ellipse(cx + 2, cy + 12, 20, 9, "#c9a6f2", stroke=None))
    for ex in (cx + 6, cx + 20):
        out.append(ellipse(ex, cy - 3, 5.5, 7, "#ffffff", sw=2.5))
        out.append(circle(ex + 1.8, cy - 1, 3, INK, stroke=None))
    out.append(line(cx + 0, cy - 13, cx + 11, cy - 8, sw=3.5))  # angry brows
    out.append(line(cx + 26, cy - 13, cx + 15, cy - 8, sw=3.5))
    out.append(path("M%s %s q6 -5 12 0" % (fmt(float(cx + 7)), fmt(float(cy + 12))), "none", sw=3))
    out.append(poly([(cx + 9, cy + 9.5), (cx + 11, cy + 13), (cx + 13, cy + 9)], "#ffffff", sw=1.5))
    return group(out)


ENEMY = {
    "gfx/enemy21.png": lambda: enemy(0),
    "gfx/enemy22.png": lambda: enemy(1),
}


# ---- birds ------------------------------------------------------------------------------------------

def bird(kind, wing):
    """A big friendly bird facing left that Pemko can ride. wing: 0 up, 1 level, 2 down."""
    if kind == 1:
        body_c, dark, belly, beak = PAL["red"], PAL["red_d"], PAL["yellow"], PAL["orange"]
    else:
        body_c, dark, belly, beak = PAL["blue"], PAL["blue_d"], PAL["sky_l"], PAL["yellow"]
    out = []
    cx, cy = 72, 56
    # A broad feathered wing hinged at the shoulder, swung up, level or down.
    angle = {0: -46, 1: -10, 2: 36}[wing]
    feathers = [(0, -6), (16, -18), (44, -24), (64, -18), (56, -10), (66, -4), (54, 3), (60, 10), (42, 12), (10, 8)]

    def wing_shape(px, py, deg, fill, scale=1.0):
        a_ = math.radians(deg)
        pts = [(px + scale * (x * math.cos(a_) - y * math.sin(a_)), py + scale * (x * math.sin(a_) + y * math.cos(a_)))
               for x, y in feathers]
        return poly(pts, fill, sw=3.5)

    out.append(wing_shape(cx - 2, cy - 10, angle - 14, dark, 0.85))  # the far wing
    out.append(poly([(cx + 30, cy - 2), (cx + 62, cy - 18), (cx + 58, cy + 2), (cx + 64, cy + 16), (cx + 28, cy + 10)],
                    dark, sw=3.5))
    out.append(ellipse(cx, cy, 38, 26, body_c, sw=4))
    out.append(ellipse(cx - 6, cy + 10, 24, 13, belly, stroke=None))
    out.append(wing_shape(cx - 8, cy - 2, angle, body_c, 0.9))
    hx, hy = cx - 40, cy - 18
    out.append(circle(hx, hy, 20, body_c, sw=4))
    if kind == 1:
        out.append(poly([(hx + 2, hy - 18), (hx + 6, hy - 34), (hx + 12, hy - 17)], PAL["yellow"], sw=3))
        out.append(poly([(hx + 10, hy - 16), (hx + 20, hy - 28), (hx + 18, hy - 12)], PAL["orange"], sw=3))
    else:
        out.append(path("M%s %s q-2 -14 8 -16 q-2 8 2 14 Z" % (fmt(float(hx + 2)), fmt(float(hy - 16))), dark, sw=3))
    out.append(poly([(hx - 14, hy - 4), (hx - 36, hy + 4), (hx - 14, hy + 10)], beak, sw=3.5))
    out.append(line(hx - 34, hy + 4, hx - 16, hy + 4, sw=2.5))
    out.append(ellipse(hx - 5, hy - 6, 6, 7.5, "#ffffff", sw=2.5))
    out.append(circle(hx - 7, hy - 5, 3.2, INK, stroke=None))
    out.append(circle(hx - 8, hy - 7, 1.1, "#ffffff", stroke=None))
    # feet tucked under the body
    out.append(line(cx - 6, cy + 24, cx - 12, cy + 36, stroke=PAL["orange_d"], sw=5))
    out.append(line(cx + 8, cy + 24, cx + 4, cy + 36, stroke=PAL["orange_d"], sw=5))
    return group(out, transform="translate(0 12)")


BIRD_W, BIRD_H = 140, 110
BIRDS = {}
for i, wing in enumerate((0, 1, 2)):
    BIRDS["gfx/bird%d.png" % (i + 1)] = (lambda w=wing: bird(2, w))
    BIRDS["gfx/bird2%d.png" % (i + 1)] = (lambda w=wing: bird(1, w))


# ---- items ------------------------------------------------------------------------------------------

def bubble(s):
    """The glassy bubble around a reward released by a hidden block."""
    return (circle(s / 2, s / 2, s / 2 - 2.5, "#dff6ff", sw=2.5, fill_opacity=0.55)
            + path("M%s %s a%s %s 0 0 1 %s %s" % (fmt(s * 0.22), fmt(s * 0.42), fmt(s * 0.3), fmt(s * 0.3),
                                                  fmt(s * 0.26), fmt(-s * 0.22)), "none", stroke="#ffffff", sw=3))


def video_coin():
    out = [coin(46, 62, 34), coin(60, 50, 34)]
    out.append(circle(82, 84, 22, PAL["red"], sw=4))
    out.append(poly([(76, 73), (76, 95), (94, 84)], "#ffffff", sw=2.5))
    return "".join(out)


def badge():
    return circle(13, 13, 11.5, PAL["red"], sw=2.5) + circle(9, 8, 3, "#ffffff", stroke=None, opacity=0.6)


ITEMS = {
    "gfx/coin.png": (64, 64, lambda: coin(32, 32, 28)),
    "gfx/coin2.png": (48, 48, lambda: coin(24, 24, 20, sw=3)),
    "gfx/star.png": (120, 120, lambda: star(60, 62, 56, sw=6)),
    "gfx/star2.png": (48, 48, lambda: bubble(48) + star(24, 25, 17, sw=3)),
    "gfx/st_green.png": (50, 50, lambda: star(25, 26, 23, fill=PAL["green"], sw=3.5)),
    "gfx/life.png": (100, 90, lambda: heart(50, 44, 36, sw=6)),
    "gfx/life2.png": (48, 48, lambda: bubble(48) + heart(24, 24, 14, sw=3)),
    "gfx/bullet1.png": (44, 24, lambda: bullet_shape(20, 12, 30, 16, sw=3)),
    "gfx/bullet2.png": (48, 48, lambda: bubble(48) + bullet_shape(22, 24, 26, 14, sw=3)),
    "gfx/coin22.png": (110, 110, video_coin),
    "gfx/chatnoti.png": (26, 26, badge),
}


PICTURES = {}
for name, fn in HERO.items():
    PICTURES[name] = (HERO_W, HERO_H, fn)
for name, fn in ENEMY.items():
    PICTURES[name] = (82, 64, fn)
for name, fn in BIRDS.items():
    PICTURES[name] = (BIRD_W, BIRD_H, fn)
PICTURES.update(ITEMS)

if __name__ == "__main__":
    main(PICTURES)
