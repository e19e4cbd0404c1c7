"""Drawing kit shared by every picture script of the game.

One look for the whole game: flat shapes, a bold dark-brown outline, a warm bright palette and chunky
rounded captions in Liberation Sans Bold. Each picture script builds SVG text with these helpers and
hands a table of pictures to `main`, which writes one SVG per picture (only when its text changed, so
the build re-renders just the pictures that did).
"""

import math
import os
import sys

INK = "#3b2314"  # the outline of everything
INK_W = 4  # outline width at picture scale 1
FONT = "Liberation Sans"

PAL = {
    "red": "#e8483b",
    "red_d": "#b52d24",
    "orange": "#f58a2c",
    "orange_d": "#c8631a",
    "yellow": "#ffd23f",
    "yellow_d": "#e0a91c",
    "cream": "#fff4d6",
    "green": "#6cc04a",
    "green_d": "#3f8f2d",
    "teal": "#2fb9a9",
    "blue": "#3fa3e8",
    "blue_d": "#2a6fb8",
    "sky": "#8fd8ff",
    "sky_l": "#d2f1ff",
    "purple": "#9b5de5",
    "purple_d": "#6a3aa8",
    "pink": "#ff7eb6",
    "brown": "#a8683a",
    "brown_d": "#774520",
    "sand": "#f2c46d",
    "sand_d": "#d29a45",
    "grey": "#9aa3ad",
    "grey_d": "#66707a",
    "white": "#ffffff",
    "skin": "#ffc999",
    "skin_d": "#e9a06f",
    "snow": "#f4fbff",
    "ice": "#aee4ff",
    "lava": "#ff6a1f",
    "rock": "#5b4a58",
}


def fmt(v):
    if isinstance(v, float):
        s = "%.2f" % v
        s = s.rstrip("0").rstrip(".")
        return s if s not in ("-0", "") else "0"
    return str(v)


def attrs(**kw):
    out = []
    for k, v in kw.items():
        if v is None:
            continue
        k = k.rstrip("_").replace("_", "-")
        out.append('%s="%s"' % (k, fmt(v)))
    return " ".join(out)


def style(fill, stroke=INK, sw=INK_W, extra=None):
    d = dict(fill=fill, stroke=stroke if stroke else "none", stroke_width=sw if stroke else None,
             stroke_linejoin="round" if stroke else None, stroke_linecap="round" if stroke else None)
    if extra:
        d.update(extra)
    return d


def rect(x, y, w, h, fill, r=0, stroke=INK, sw=INK_W, **kw):
    return "<rect %s/>" % attrs(x=x, y=y, width=w, height=h, rx=r or None, **style(fill, stroke, sw, kw))


def circle(cx, cy, r, fill, stroke=INK, sw=INK_W, **kw):
    return "<circle %s/>" % attrs(cx=cx, cy=cy, r=r, **style(fill, stroke, sw, kw))


def ellipse(cx, cy, rx, ry, fill, stroke=INK, sw=INK_W, **kw):
    return "<ellipse %s/>" % attrs(cx=cx, cy=cy, rx=rx, ry=ry, **style(fill, stroke, sw, kw))


def path(d, fill, stroke=INK, sw=INK_W, **kw):
    return '<path d="%s" %s/>' % (d, attrs(**style(fill, stroke, sw, kw)))


def poly(points, fill, stroke=INK, sw=INK_W, closed=True, **kw):
    d = "M" + " L".join("%s %s" % (fmt(float(x)), fmt(float(y))) for x, y in points)
    return path(d + (" Z" if closed else ""), fill, stroke, sw, **kw)


def line(x1, y1, x2, y2, stroke=INK, sw=INK_W, **kw):
    return "<line %s/>" % attrs(x1=x1, y1=y1, x2=x2, y2=y2, stroke=stroke, stroke_width=sw,
                                stroke_linecap="round", **kw)


def group(body, transform=None, opacity=None):
    return "<g %s>%s</g>" % (attrs(transform=transform, opacity=opacity), "".join(body) if isinstance(body, list) else body)


def esc(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def text(x, y, s, size, fill="#ffffff", stroke=INK, sw=None, anchor="middle", weight="bold",
         family=FONT, spacing=None, **kw):
    """Outlined text; y is the baseline. The outline is painted under the fill."""
    if sw is None:
        sw = max(2, size * 0.16)
    a = attrs(x=x, y=y, font_family=family, font_weight=weight, font_size=size, text_anchor=anchor,
              fill=fill, stroke=stroke if stroke else None, stroke_width=sw if stroke else None,
              stroke_linejoin="round" if stroke else None, paint_order="stroke" if stroke else None,
              letter_spacing=spacing, **kw)
    return "<text %s>%s</text>" % (a, esc(s))


def text_mid(cx, cy, s, size, **kw):
    """Text centred on (cx, cy): the baseline sits about 0.36 of the size below the centre."""
    return text(cx, cy + size * 0.36, s, size, **kw)


def fit_size(s, width, size):
    """A font size at which the bold caption s fits in width (Liberation Sans Bold is about 0.6 em wide)."""
    est = 0.0
    for ch in s:
        if ch in "il.,:;!'|":
            est += 0.30
        elif ch in "fjtrI ":
            est += 0.38
        elif ch in "mwMW":
            est += 0.90
        elif ch.isupper() or ch.isdigit():
            est += 0.70
        else:
            est += 0.58
    return min(size, width / max(est, 0.1))


def gradient(gid, stops, x1=0, y1=0, x2=0, y2=1):
    st = "".join('<stop offset="%s" stop-color="%s"%s/>' % (fmt(o), c, (' stop-opacity="%s"' % fmt(a)) if a is not None else "")
                 for o, c, a in [(s + (None,))[:3] for s in stops])
    return '<linearGradient id="%s" x1="%s" y1="%s" x2="%s" y2="%s">%s</linearGradient>' % (
        gid, fmt(x1), fmt(y1), fmt(x2), fmt(y2), st)


def radial(gid, stops, cx=0.5, cy=0.5, r=0.5):
    st = "".join('<stop offset="%s" stop-color="%s"%s/>' % (fmt(o), c, (' stop-opacity="%s"' % fmt(a)) if a is not None else "")
                 for o, c, a in [(s + (None,))[:3] for s in stops])
    return '<radialGradient id="%s" cx="%s" cy="%s" r="%s">%s</radialGradient>' % (gid, fmt(cx), fmt(cy), fmt(r), st)


def doc(w, h, body, defs=""):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
            "<defs>%s</defs>%s</svg>\n" % (w, h, w, h, defs, "".join(body) if isinstance(body, list) else body))


# ---- shapes used all over ---------------------------------------------------------------------------

def star_points(cx, cy, r, inner=0.48, n=5, rot=-90):
    pts = []
    for i in range(2 * n):
        rr = r if i % 2 == 0 else r * inner
        a = math.radians(rot + i * 180.0 / n)
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    return pts


def star(cx, cy, r, fill=None, sw=INK_W, shine=True):
    fill = fill or PAL["yellow"]
    out = [poly(star_points(cx, cy, r), fill, sw=sw)]
    if shine:
        out.append(poly(star_points(cx - r * 0.08, cy - r * 0.1, r * 0.55, 0.45), "#fff6b0", stroke=None, opacity=0.7))
    return "".join(out)


def coin(cx, cy, r, sw=INK_W, squash=1.0):
    rx = r * squash
    out = [ellipse(cx, cy, rx, r, PAL["yellow_d"], sw=sw),
           ellipse(cx, cy, rx * 0.78, r * 0.78, PAL["yellow"], stroke=PAL["orange_d"], sw=sw * 0.5)]
    if squash > 0.4:
        out.append(text_mid(cx, cy, "P", r * 1.0, fill=PAL["orange_d"], stroke=None, transform=None))
    out.append(ellipse(cx - rx * 0.35, cy - r * 0.4, rx * 0.18, r * 0.22, "#ffffff", stroke=None, opacity=0.75))
    return "".join(out)


def heart(cx, cy, s, fill=None, sw=INK_W):
    fill = fill or PAL["red"]
    d = ("M{x} {yb} C{x1} {y1} {x2} {y2} {x} {yt} C{x3} {y2} {x4} {y1} {x} {yb} Z").format(
        x=fmt(cx), yb=fmt(cy + s * 0.85), x1=fmt(cx - s * 1.3), y1=fmt(cy + s * 0.1), x2=fmt(cx - s * 0.75),
        y2=fmt(cy - s * 0.95), yt=fmt(cy - s * 0.35), x3=fmt(cx + s * 0.75), x4=fmt(cx + s * 1.3))
    return path(d, fill, sw=sw) + ellipse(cx - s * 0.45, cy - s * 0.35, s * 0.18, s * 0.12, "#ffffff", stroke=None, opacity=0.8)


def bullet_shape(cx, cy, length, thick, sw=INK_W):
    """A glowing energy pellet pointing left (its unmirrored direction of flight)."""
    l, t = length, thick
    x0 = cx - l / 2
    d = "M%s %s Q%s %s %s %s L%s %s Q%s %s %s %s L%s %s Z" % tuple(fmt(float(v)) for v in (
        x0, cy, x0 + t * 0.2, cy - t / 2, x0 + t * 0.7, cy - t / 2, cx + l / 2 - t * 0.3, cy - t / 2,
        cx + l / 2, cy, cx + l / 2 - t * 0.3, cy + t / 2, x0 + t * 0.7, cy + t / 2))
    flame = poly([(cx + l / 2 - t * 0.3, cy - t * 0.45), (cx + l / 2 + t * 0.5, cy - t * 0.2),
                  (cx + l / 2 + t * 0.2, cy), (cx + l / 2 + t * 0.5, cy + t * 0.2), (cx + l / 2 - t * 0.3, cy + t * 0.45)],
                 PAL["orange"], sw=sw * 0.8)
    return (flame + path(d, PAL["yellow"], sw=sw)
            + ellipse(x0 + l * 0.35, cy - t * 0.18, l * 0.18, t * 0.12, "#ffffff", stroke=None, opacity=0.85))


def panel(x, y, w, h, fill, r=24, sw=6, inner=None, shadow=True):
    out = []
    if shadow:
        out.append(rect(x + 6, y + 8, w, h, "#000000", r=r, stroke=None, opacity=0.25))
    out.append(rect(x, y, w, h, fill, r=r, sw=sw))
    if inner:
        m = max(8, sw * 2)
        out.append(rect(x + m, y + m, w - 2 * m, h - 2 * m, inner, r=max(4, r - m), stroke=None))
    return "".join(out)


def button(w, h, color, dark, label=None, size=None, icon=None, r=None, label_fill="#ffffff", pressed=False):
    """A chunky rounded button that fills its picture: outline, a darker base lip and a gloss band."""
    r = r if r is not None else min(h, w) * 0.32
    lip = max(4, h * 0.09)
    m = INK_W / 2 + 1
    out = []
    top = m + (lip if pressed else 0)
    out.append(rect(m, m + lip, w - 2 * m, h - 2 * m - lip, dark, r=r))
    out.append(rect(m, top, w - 2 * m, h - 2 * m - lip, color, r=r))
    out.append(rect(m + r * 0.45, top + 5, w - 2 * m - r * 0.9, (h - 2 * m - lip) * 0.36, "#ffffff", r=r * 0.5,
                    stroke=None, opacity=0.28))
    if icon:
        out.append(group(icon, transform="translate(0 %s)" % fmt(float(lip if pressed else 0))))
    if label:
        body_h = h - 2 * m - lip
        sz = fit_size(label, w - 2 * m - r * 0.6 - 8, size or body_h * 0.55)
        out.append(text_mid(w / 2, top + body_h / 2, label, sz, fill=label_fill))
    return "".join(out)


def caption(w, h, lines, fill=None, size=None, stroke=INK):
    """A picture of outlined text lines, filling its picture's height."""
    fill = fill or PAL["yellow"]
    if isinstance(lines, str):
        lines = [lines]
    n = len(lines)
    lh = h / n
    out = []
    for i, s in enumerate(lines):
        sz = fit_size(s, w - 14, size or lh * 0.8)
        sz = min(sz, lh * 0.82)
        out.append(text(w / 2 + 2, lh * i + lh / 2 + sz * 0.36 + 3, s, sz, fill="#000000", stroke="#000000",
                        sw=sz * 0.2, opacity=0.25))
        out.append(text(w / 2, lh * i + lh / 2 + sz * 0.36, s, sz, fill=fill, stroke=stroke, sw=sz * 0.2))
    return "".join(out)


def cloud(cx, cy, s, fill="#ffffff", stroke=INK, sw=INK_W, opacity=None):
    parts = [(-0.9, 0.15, 0.5), (-0.35, -0.2, 0.62), (0.35, -0.1, 0.55), (0.9, 0.2, 0.42)]
    d = ""
    blobs = []
    for dx, dy, r in parts:
        blobs.append(circle(cx + dx * s, cy + dy * s, r * s, fill, stroke=stroke, sw=sw))
    blobs.append(rect(cx - 0.9 * s, cy, 1.8 * s, 0.55 * s, fill, r=0.27 * s, stroke=stroke, sw=sw))
    inner = [circle(cx + dx * s, cy + dy * s, r * s - sw / 2, fill, stroke=None) for dx, dy, r in parts]
    inner.append(rect(cx - 0.9 * s + sw / 2, cy + sw / 2, 1.8 * s - sw, 0.55 * s - sw, fill, r=0.25 * s, stroke=None))
    return group(blobs + inner, opacity=opacity) + d


def lock_icon(cx, cy, s):
    return "".join([
        path("M%s %s V%s A%s %s 0 0 1 %s %s V%s" % tuple(fmt(float(v)) for v in (
            cx - s * 0.45, cy, cy - s * 0.35, s * 0.45, s * 0.45, cx + s * 0.45, cy - s * 0.35, cy)),
            "none", sw=s * 0.2, stroke=INK),
        path("M%s %s V%s A%s %s 0 0 1 %s %s V%s" % tuple(fmt(float(v)) for v in (
            cx - s * 0.45, cy, cy - s * 0.35, s * 0.45, s * 0.45, cx + s * 0.45, cy - s * 0.35, cy)),
            "none", sw=s * 0.1, stroke=PAL["grey"]),
        rect(cx - s * 0.75, cy - s * 0.05, s * 1.5, s * 1.05, PAL["yellow"], r=s * 0.18, sw=s * 0.09),
        circle(cx, cy + s * 0.38, s * 0.14, INK, stroke=None),
        rect(cx - s * 0.05, cy + s * 0.4, s * 0.1, s * 0.28, INK, stroke=None),
    ])


# ---- the script entry point ---------------------------------------------------------------------------

def main(pictures, extra_files=None):
    """pictures: {"gfx/name.png": (w, h, body_or_fn[, defs])}; extra_files: {"gfx/x.tsx": text}.

    --list prints "png DEST" and "file DEST" lines; --out DIR writes DIR/DEST.svg and DIR/DEST files.
    """
    extra_files = extra_files or {}
    args = sys.argv[1:]
    if args and args[0] == "--list":
        for name in sorted(pictures):
            print("png " + name)
        for name in sorted(extra_files):
            print("file " + name)
        return
    if len(args) != 2 or args[0] != "--out":
        sys.exit("usage: %s --list | --out DIR" % sys.argv[0])
    out = args[1]
    for name, entry in pictures.items():
        w, h, body = entry[0], entry[1], entry[2]
        defs = entry[3] if len(entry) > 3 else ""
        if callable(body):
            body = body()
        if isinstance(body, tuple):
            body, defs = body
        write_if_changed(os.path.join(out, name[:-4] + ".svg"), doc(w, h, body, defs))
    for name, content in extra_files.items():
        write_if_changed(os.path.join(out, name), content)


def write_if_changed(path_, content):
    os.makedirs(os.path.dirname(path_), exist_ok=True)
    try:
        with open(path_, "r", encoding="utf-8") as f:
            if f.read() == content:
                # Keeping the old time stamp lets the build skip re-rendering this picture.
                return
    except OSError:
        pass
    with open(path_, "w", encoding="utf-8") as f:
        f.write(content)
