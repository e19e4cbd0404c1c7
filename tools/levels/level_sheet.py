"""Writes one picture per world with a strip of each of its level maps, for looking at the worlds at a glance.

usage: level_sheet.py ROOT OUTDIR

Each map of the resource root ROOT (gfx/level*.tmx, gfx/snow/snowlevel*.tmx) is drawn by the map editor's
renderer (tmxrasterizer) at an eighth of its size, without its hidden marks and objects; the strips are
stacked with the level's number, name and length into an SVG per world (the strips embedded as data:
URIs), which rsvg-convert renders to OUTDIR/level-sheet-worldN.png.
"""
import base64
import os
import re
import struct
import subprocess
import sys
import tempfile

SCALE = 0.125
LABEL_H, PAD = 30, 10


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return struct.unpack(">II", head[16:24])


def maps(root):
    found = {}
    for folder, pattern, world in ((os.path.join(root, "gfx"), r"level(\d)(\d+)\.tmx$", None),
                                   (os.path.join(root, "gfx", "snow"), r"snowlevel1(\d+)\.tmx$", 4)):
        for name in os.listdir(folder) if os.path.isdir(folder) else []:
            m = re.match(pattern, name)
            if not m:
                continue
            w, l = (world, int(m.group(1))) if world else (int(m.group(1)), int(m.group(2)))
            found.setdefault(w, []).append((l, os.path.join(folder, name)))
    return {w: sorted(v) for w, v in found.items()}


def map_name(path):
    with open(path, encoding="utf-8") as f:
        m = re.search(r'<property name="name" value="([^"]*)"', f.read())
    return m.group(1) if m else ""


def main(argv):
    if len(argv) != 2:
        sys.exit("usage: level_sheet.py ROOT OUTDIR")
    root, out_dir = argv
    os.makedirs(out_dir, exist_ok=True)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    with tempfile.TemporaryDirectory() as tmp:
        env["XDG_RUNTIME_DIR"] = env["XDG_CONFIG_HOME"] = tmp
        os.chmod(tmp, 0o700)
        for world, levels in sorted(maps(root).items()):
            strips, width, y = [], 0, PAD
            for level, path in levels:
                png = os.path.join(tmp, "w%d-%d.png" % (world, level))
                subprocess.run(["tmxrasterizer", "--scale", str(SCALE), "--hide-layer", "meta", "--hide-layer",
                                "objects", path, png], check=True, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
                w, h = png_size(png)
                with open(png, "rb") as f:
                    data = base64.b64encode(f.read()).decode()
                label = "%d-%d  %s  (%d tiles)" % (world, level, map_name(path), w / (64 * SCALE))
                strips.append('<text x="%d" y="%d" font-family="Liberation Sans" font-weight="bold" font-size="20" '
                              'fill="#3b2314">%s</text><image x="%d" y="%d" width="%d" height="%d" href="data:image/png;'
                              'base64,%s"/>' % (PAD, y + 22, label, PAD, y + LABEL_H, w, h, data))
                y += LABEL_H + h + PAD
                width = max(width, w + 2 * PAD)
            svg = os.path.join(tmp, "world%d.svg" % world)
            with open(svg, "w") as f:
                f.write('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d"><rect width="100%%" '
                        'height="100%%" fill="#f4efe4"/>%s</svg>' % (width, y, "".join(strips)))
            out = os.path.join(out_dir, "level-sheet-world%d.png" % world)
            subprocess.run(["rsvg-convert", "--format=png", "-o", out, svg], check=True)
            print("level sheet: %s (%d levels)" % (out, len(levels)))


if __name__ == "__main__":
    main(sys.argv[1:])
