"""The in-game dialogs' captions and buttons, and the on-screen controls of a level.

Captions sit on the blue dialog panel ("main-pop.png"): yellow letters with the dark outline of the game.
Sizes follow the dialog layout: a caption placed at W/2 - k is 2k wide, so it is centred on the panel.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "menus"))

from pemkoart import (INK, PAL, bullet_shape, button, caption, circle, fmt, group, line, main, path, poly, rect,
                      text_mid, fit_size)
import menus  # noqa: E402

G = (PAL["green"], PAL["green_d"])
R = (PAL["red"], PAL["red_d"])
O = (PAL["orange"], PAL["orange_d"])
B = (PAL["blue"], PAL["blue_d"])


def check(cx, cy, s):
    return (path("M%s %s l%s %s l%s -%s" % tuple(fmt(float(v)) for v in (cx - s, cy, s * 0.7, s * 0.7, s * 1.3, s * 1.4)),
                 "none", sw=s * 0.55) +
            path("M%s %s l%s %s l%s -%s" % tuple(fmt(float(v)) for v in (cx - s, cy, s * 0.7, s * 0.7, s * 1.3, s * 1.4)),
                 "none", stroke="#ffffff", sw=s * 0.28))


def house(cx, cy, s):
    return (poly([(cx - s, cy), (cx, cy - s * 0.9), (cx + s, cy)], "#ffffff", sw=4)
            + rect(cx - s * 0.7, cy - s * 0.1, s * 1.4, s * 0.9, "#ffffff", sw=4)
            + rect(cx - s * 0.2, cy + s * 0.3, s * 0.4, s * 0.5, PAL["orange_d"], sw=3))


def labelled(w, h, colors, word, icon=None, icon_w=0):
    body = button(w, h, *colors)
    lip = max(4, h * 0.09)
    mid = (h - lip) / 2 + 1
    if icon:
        body += icon(icon_w / 2 + 18, mid)
        body += text_mid(icon_w + 18 + (w - icon_w - 18) / 2 - 6, mid, word, fit_size(word, w - icon_w - 40, h * 0.46),
                         fill="#ffffff")
    else:
        body += text_mid(w / 2, mid, word, fit_size(word, w - 40, h * 0.5), fill="#ffffff")
    return body


def round_button(s, colors, icon, word, glass=False):
    # The level's touch pads are glassy so the level shows through them; the outline and the icon stay solid.
    c, d = colors
    fo = 0.45 if glass else None
    return "".join([circle(s / 2, s / 2 + 6, s / 2 - 6, d, sw=6, fill_opacity=fo),
                    circle(s / 2, s / 2, s / 2 - 8, c, sw=6, fill_opacity=fo),
                    path("M%s %s a%s %s 0 0 1 %s 0" % (fmt(s * 0.22), fmt(s * 0.36), fmt(s * 0.28), fmt(s * 0.22), fmt(s * 0.56)),
                         "none", stroke="#ffffff", sw=8, opacity=0.35),
                    icon, text_mid(s / 2, s * 0.78, word, s * 0.13, fill="#ffffff")])


def arrow_pad(s, left):
    c, d = PAL["blue"], PAL["blue_d"]
    dd = -1 if left else 1
    cx, cy = s / 2, s * 0.46
    arrow = poly([(cx - dd * s * 0.26, cy - s * 0.12), (cx + dd * s * 0.02, cy - s * 0.12), (cx + dd * s * 0.02, cy - s * 0.26),
                  (cx + dd * s * 0.3, cy), (cx + dd * s * 0.02, cy + s * 0.26), (cx + dd * s * 0.02, cy + s * 0.12),
                  (cx - dd * s * 0.26, cy + s * 0.12)], "#ffffff", sw=6)
    return round_button(s, (c, d), arrow, "", glass=True)


def pause_button():
    return (button(96, 96, *O, r=28) + rect(30, 22, 13, 42, "#ffffff", r=4, sw=3.5) + rect(53, 22, 13, 42, "#ffffff", r=4, sw=3.5))


def plus_button():
    return (circle(32, 35, 27, PAL["green_d"], sw=4) + circle(32, 31, 27, PAL["green"], sw=4)
            + rect(27, 15, 10, 32, "#ffffff", r=3, sw=3) + rect(16, 26, 32, 10, "#ffffff", r=3, sw=3)
            + rect(28, 16, 8, 30, "#ffffff", r=3, stroke=None))


def read_sign(cx, cy, s):
    return (rect(cx - s, cy - s * 0.7, s * 2, s * 1.3, PAL["cream"], r=4, sw=3.5)
            + line(cx - s * 0.6, cy - s * 0.25, cx + s * 0.6, cy - s * 0.25, sw=3)
            + line(cx - s * 0.6, cy + s * 0.15, cx + s * 0.3, cy + s * 0.15, sw=3))


PICTURES = {
    "gfx/txtlevelfailed.png": (312, 56, lambda: caption(312, 56, "Level Failed", fill=PAL["red"])),
    "gfx/txtstarscollected.png": (324, 56, lambda: caption(324, 56, "Stars Collected")),
    "gfx/txtquit.png": (512, 110, lambda: caption(512, 110, ["Do you want to", "quit this level?"])),
    "gfx/txttimeout.png": (330, 100, lambda: caption(330, 100, ["Time's Up!", "Play again?"])),
    "gfx/txtlevelup.png": (182, 56, lambda: caption(182, 56, "Level Up!", fill=PAL["green"])),
    "gfx/txtcollectstars.png": (500, 110, lambda: caption(500, 110, ["Collect all the stars", "to clear the level!"])),
    "gfx/txtgamepaused.png": (212, 50, lambda: caption(212, 50, "Game Paused")),
    "gfx/txtbullet1.png": (432, 56, lambda: caption(432, 56, "Buy one bullet")),
    "gfx/txtbullet2.png": (512, 56, lambda: caption(512, 56, "for 500 coins?")),
    "gfx/yes.png": (262, 100, lambda: labelled(262, 100, G, "Yes", lambda x, y: check(x - 6, y, 14), 60)),
    "gfx/no.png": (262, 100, lambda: labelled(262, 100, R, "No", lambda x, y: menus.x_icon(x - 4, y, 14), 60)),
    "gfx/ok.png": (262, 100, lambda: labelled(262, 100, B, "OK", lambda x, y: check(x - 6, y, 14), 60)),
    "gfx/continue.png": (280, 100, lambda: labelled(280, 100, G, "Continue",
                                                    lambda x, y: poly([(x - 14, y - 20), (x - 14, y + 20), (x + 18, y)], "#ffffff", sw=4), 44)),
    "gfx/menu.png": (280, 100, lambda: labelled(280, 100, O, "Menu", lambda x, y: house(x, y + 4, 22), 50)),
    "gfx/pause.png": (96, 96, pause_button),
    "gfx/addbutton.png": (64, 64, plus_button),
    "gfx/readbutton.png": (160, 70, lambda: labelled(160, 70, G, "Read", lambda x, y: read_sign(x - 6, y, 16), 40)),
    "gfx/a.png": (240, 240, lambda: round_button(240, R, group(bullet_shape(0, 0, 100, 52, sw=5),
                                                               transform="translate(120 104) scale(-1 1)"), "FIRE", glass=True)),
    "gfx/b.png": (240, 240, lambda: round_button(240, G, poly([(120, 40), (176, 104), (142, 104), (142, 150), (98, 150),
                                                               (98, 104), (64, 104)], "#ffffff", sw=6), "JUMP", glass=True)),
    "gfx/left21.png": (220, 220, lambda: arrow_pad(220, True)),
    "gfx/right22.png": (220, 220, lambda: arrow_pad(220, False)),
}

if __name__ == "__main__":
    main(PICTURES)
