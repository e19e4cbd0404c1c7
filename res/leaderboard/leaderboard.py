"""The leaderboard screen and the account panels (all under "leaderboard/").

The game writes black captions on the plain buttons and tabs, so these are light; the stretchable
pictures (bg, header, board, editbox1) keep their detail in the corners, which a nine-slice keeps whole.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "menus"))

from pemkoart import INK, PAL, button, circle, gradient, group, line, main, rect, star, text_mid, fit_size
import menus  # noqa: E402


def plain(w, h, color, dark, pressed=False, r=None):
    return button(w, h, color, dark, r=r if r is not None else h * 0.3, pressed=pressed)


def stretch_frame(w, h, fill, edge, r=36, sw=6, inner=None):
    out = [rect(sw / 2 + 1, sw / 2 + 1, w - sw - 2, h - sw - 2, fill, r=r, stroke=edge, sw=sw)]
    if inner:
        out.append(rect(sw + 8, sw + 8, w - 2 * sw - 16, h - 2 * sw - 16, "none", r=max(4, r - 12),
                        stroke=inner, sw=3, opacity=0.6))
    return out


def header():
    defs = gradient("hd", [(0, PAL["red"]), (1, PAL["red_d"])])
    return [rect(0, 0, 256, 123, "url(#hd)", stroke=None), rect(0, 10, 256, 16, "#ffffff", stroke=None, opacity=0.18),
            rect(0, 113, 256, 10, PAL["yellow"], stroke=None), line(0, 112, 256, 112, sw=4)], defs


def background():
    defs = gradient("lbg", [(0, "#8fd8ff"), (1, "#3fa3e8")])
    return [rect(0, 0, 256, 256, "url(#lbg)", stroke=None)], defs


def pause_shade():
    # Dims everything behind an account panel.
    return [rect(0, 0, 1280, 880, "#10243f", stroke=None, opacity=0.6)]


def login_panel():
    w, h = 574, 720
    defs = gradient("lp", [(0, "#fff8e6"), (1, "#ffe3a8")])
    return [rect(8, 12, w - 12, h - 14, "#000000", r=40, stroke=None, opacity=0.25),
            rect(4, 4, w - 10, h - 10, PAL["orange"], r=40, sw=6),
            rect(20, 20, w - 42, h - 42, "url(#lp)", r=28, sw=4)], defs


def logo():
    w, h = 258, 130
    return [rect(6, 30, w - 12, 80, PAL["purple"], r=26, sw=5),
            rect(18, 36, w - 36, 18, "#ffffff", r=9, stroke=None, opacity=0.25),
            group(menus.trophy(40, 62, 50)),
            text_mid(150, 70, "Leaderboard", fit_size("Leaderboard", 160, 34), fill=PAL["yellow"]),
            star(200, 22, 16, sw=3), star(228, 34, 10, sw=2.5, shine=False)]


def edit_box():
    return [rect(3, 3, 114, 54, "#9cc3ee", r=16, sw=4), rect(9, 8, 102, 10, "#ffffff", r=5, stroke=None, opacity=0.35)]


def stripe(w, h, color):
    return [rect(0, 0, w, h, color, stroke=None), line(0, h - 1, w, h - 1, stroke="#ffffff", sw=2, opacity=0.6)]


def word_button(w, h, colors, word):
    return button(w, h, *colors) + text_mid(w / 2, (h - 6) / 2, word, fit_size(word, w - 30, h * 0.5), fill="#ffffff")


PICTURES = {
    "gfx/leaderboard/bg.png": (256, 256, background),
    "gfx/leaderboard/header.png": (256, 123, header),
    "gfx/leaderboard/board.png": (256, 256, lambda: stretch_frame(256, 256, PAL["cream"], PAL["brown"], inner=PAL["sand_d"])),
    "gfx/leaderboard/popupheader.png": (730, 70, lambda: [rect(2, 2, 726, 66, PAL["blue_d"], r=18, sw=4),
                                                          rect(12, 8, 706, 14, "#ffffff", r=7, stroke=None, opacity=0.2)]),
    "gfx/leaderboard/liststripe1.png": (730, 65, lambda: stripe(730, 65, "#fff1cc")),
    "gfx/leaderboard/liststripe2.png": (730, 65, lambda: stripe(730, 65, "#ffe0a3")),
    "gfx/leaderboard/editbox1.png": (120, 60, edit_box),
    "gfx/leaderboard/button1.png": (195, 104, lambda: plain(195, 104, PAL["yellow"], PAL["yellow_d"])),
    "gfx/leaderboard/button3.png": (195, 104, lambda: plain(195, 104, "#cfe3f5", "#8fb0cf")),
    "gfx/leaderboard/buttonfocus1.png": (195, 104, lambda: plain(195, 104, "#ffb347", PAL["orange_d"], pressed=True)),
    "gfx/leaderboard/buttondisabled1.png": (195, 104, lambda: plain(195, 104, "#c9c9c9", "#8f8f8f")),
    "gfx/leaderboard/button4.png": (150, 69, lambda: plain(150, 69, "#a6e38a", PAL["green_d"])),
    "gfx/leaderboard/buttonfocus4.png": (150, 69, lambda: plain(150, 69, "#7cc95e", PAL["green_d"], pressed=True)),
    "gfx/leaderboard/pause.png": (1280, 880, pause_shade),
    "gfx/leaderboard/loginbg.png": (574, 720, login_panel),
    "gfx/leaderboard/leaderlogo.png": (258, 130, logo),
    "gfx/leaderboard/btexit.png": (150, 72, lambda: word_button(150, 72, (PAL["red"], PAL["red_d"]), "Exit")),
    "gfx/leaderboard/btclose.png": (150, 72, lambda: word_button(150, 72, (PAL["blue"], PAL["blue_d"]), "Close")),
    "gfx/leaderboard/btcancel.png": (150, 72, lambda: word_button(150, 72, (PAL["green"], PAL["green_d"]), "Cancel")),
}

if __name__ == "__main__":
    main(PICTURES)
