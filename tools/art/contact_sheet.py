"""Writes one PNG contact sheet of every picture under a resource root, each with its name and size.

usage: contact_sheet.py ROOT OUT.png [SUBSTRING ...]

The sheet is an SVG that embeds the pictures as data: URIs (rsvg-convert refuses file references outside
the folder of the SVG), rendered by rsvg-convert. Pictures are
shown at their real size when they fit a cell, otherwise scaled down to fit (the caption says so), on a
checkerboard so that transparent parts show.
"""

import base64
import os
import struct
import subprocess
import sys
import tempfile

CELL_W, CELL_H, LABEL_H, COLS, PAD = 300, 260, 44, 8, 12


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def embed(path):
    with open(path, "rb") as f:
        return base64.b64encode(f.read()).decode("ascii")


def esc(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def collect(root, filters):
    found = []
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(".png"):
                continue
            full = os.path.join(folder, name)
            rel = os.path.relpath(full, root)
            if filters and not any(f in rel for f in filters):
                continue
            size = png_size(full)
            if size:
                found.append((rel, full, size))
    return found


def sheet(root, pictures):
    rows = (len(pictures) + COLS - 1) // COLS
    w = COLS * CELL_W + 2 * PAD
    title_h = 70
    h = title_h + rows * CELL_H + 2 * PAD
    out = ['<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
           'width="%d" height="%d">' % (w, h),
           '<defs><pattern id="chk" width="16" height="16" patternUnits="userSpaceOnUse">'
           '<rect width="16" height="16" fill="#d8d8d8"/><rect width="8" height="8" fill="#f4f4f4"/>'
           '<rect x="8" y="8" width="8" height="8" fill="#f4f4f4"/></pattern></defs>',
           '<rect width="%d" height="%d" fill="#3a3f47"/>' % (w, h),
           '<text x="%d" y="48" font-family="Liberation Sans" font-weight="bold" font-size="34" fill="#ffffff">'
           "Pemko's World: %d pictures under %s</text>" % (PAD, len(pictures), esc(root))]
    for i, (rel, full, (pw, ph)) in enumerate(pictures):
        cx = PAD + (i % COLS) * CELL_W
        cy = title_h + PAD + (i // COLS) * CELL_H
        box_w, box_h = CELL_W - 12, CELL_H - LABEL_H - 12
        scale = min(1.0, box_w / pw, box_h / ph)
        iw, ih = pw * scale, ph * scale
        ix = cx + 6 + (box_w - iw) / 2
        iy = cy + 6 + (box_h - ih) / 2
        out.append('<rect x="%d" y="%d" width="%d" height="%d" fill="url(#chk)"/>' % (cx + 6, cy + 6, box_w, box_h))
        out.append('<image x="%.1f" y="%.1f" width="%.1f" height="%.1f" preserveAspectRatio="none" '
                   'xlink:href="data:image/png;base64,%s"/>' % (ix, iy, iw, ih, embed(full)))
        label = rel
        size = "%d x %d" % (pw, ph) + ("" if scale >= 1.0 else "  (shown at %d%%)" % round(scale * 100))
        fs = 15 if len(label) < 34 else 12
        out.append('<text x="%d" y="%d" font-family="DejaVu Sans" font-size="%d" fill="#ffffff">%s</text>'
                   % (cx + 8, cy + CELL_H - LABEL_H + 10, fs, esc(label)))
        out.append('<text x="%d" y="%d" font-family="DejaVu Sans" font-size="13" fill="#ffd23f">%s</text>'
                   % (cx + 8, cy + CELL_H - LABEL_H + 28, esc(size)))
    out.append("</svg>\n")
    return "".join(out)


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: contact_sheet.py ROOT OUT.png [SUBSTRING ...]")
    root, target = os.path.abspath(sys.argv[1]), sys.argv[2]
    pictures = collect(root, sys.argv[3:])
    if not pictures:
        sys.exit("contact_sheet: no pictures under %s" % root)
    with tempfile.NamedTemporaryFile("w", suffix=".svg", delete=False, encoding="utf-8") as f:
        f.write(sheet(root, pictures))
        svg = f.name
    try:
        subprocess.run(["rsvg-convert", "--format=png", "-o", target, svg], check=True)
    finally:
        os.unlink(svg)
    print("contact sheet: %s (%d pictures)" % (target, len(pictures)))


if __name__ == "__main__":
    main()
