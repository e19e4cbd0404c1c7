#!/usr/bin/env python3
"""Writes one PNG of every sound effect under a resource root: per sound its name, length, loudness
and peak, its waveform and its spectrogram, all on one time scale so that lengths compare at a glance.

usage: sound_sheet.py ROOT OUT.png

The effects are the mono 16-bit WAV files in ROOT/gfx/sfx. The sheet is an SVG (the spectrograms
embedded as PNG data) rendered by rsvg-convert. Python standard library only.
"""

import base64
import cmath
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chiptune  # noqa: E402  (its loudness measure is the one the effects are made to)

LABEL_W, PLOT_W, ROW_H, PAD = 290, 720, 96, 14
SECONDS_ACROSS = 1.0  # the plots' common time scale: PLOT_W pixels for this many seconds
FFT_SIZE = 512
SPEC_TOP_HZ = 12000.0
FLOOR_DB = -90.0


def read_effect(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2:
            raise ValueError("not 16-bit")
        rate, channels = w.getframerate(), w.getnchannels()
        raw = w.readframes(w.getnframes())
    values = struct.unpack(f"<{len(raw) // 2}h", raw)
    mono = [sum(values[i:i + channels]) / channels / 32768.0 for i in range(0, len(values), channels)]
    return rate, mono


def fft(values):
    n = len(values)
    out = list(values)
    j = 0
    for i in range(1, n):  # bit-reversed order
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j |= bit
        if i < j:
            out[i], out[j] = out[j], out[i]
    size = 2
    while size <= n:
        step = cmath.exp(-2j * math.pi / size)
        for start in range(0, n, size):
            w = 1.0
            for k in range(size // 2):
                a, b = out[start + k], out[start + k + size // 2] * w
                out[start + k], out[start + k + size // 2] = a + b, a - b
                w *= step
        size *= 2
    return out


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + bytes(row) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def heat(level):
    """0..1 to a dark-blue, red, yellow, white ramp."""
    stops = [(0.0, (12, 14, 40)), (0.45, (150, 30, 90)), (0.75, (250, 150, 30)), (1.0, (255, 255, 230))]
    for (a, ca), (b, cb) in zip(stops, stops[1:]):
        if level <= b:
            t = (level - a) / (b - a)
            return tuple(int(ca[i] + (cb[i] - ca[i]) * t) for i in range(3))
    return stops[-1][1]


def spectrogram(samples, rate, columns, height):
    window = [0.5 - 0.5 * math.cos(2 * math.pi * i / FFT_SIZE) for i in range(FFT_SIZE)]
    top_bin = int(SPEC_TOP_HZ / rate * FFT_SIZE)
    image = [[0, 0, 0] * columns for _ in range(height)]
    for x in range(columns):
        centre = int(x / PLOT_W * SECONDS_ACROSS * rate)
        frame = [0.0] * FFT_SIZE
        for i in range(FFT_SIZE):
            k = centre - FFT_SIZE // 2 + i
            if 0 <= k < len(samples):
                frame[i] = samples[k] * window[i]
        spectrum = fft(frame)
        for y in range(height):
            b = max(1, int((height - 1 - y) / (height - 1) * top_bin))
            magnitude = abs(spectrum[b]) / (FFT_SIZE / 4)
            db = 20 * math.log10(magnitude) if magnitude > 0 else FLOOR_DB
            image[y][3 * x:3 * x + 3] = heat(min(1.0, max(0.0, (db - FLOOR_DB) / -FLOOR_DB)))
    return png(columns, height, image)


def waveform(samples, rate, x0, y0, h):
    """A filled min/max envelope per pixel column."""
    mid = y0 + h / 2
    top, bottom = [], []
    per = rate * SECONDS_ACROSS / PLOT_W
    columns = int(math.ceil(len(samples) / per))
    for x in range(columns):
        part = samples[int(x * per):int((x + 1) * per)] or [0.0]
        top.append((x0 + x, mid - max(part) * h / 2))
        bottom.append((x0 + x, mid - min(part) * h / 2))
    points = top + bottom[::-1]
    return " ".join(f"{x:.1f},{y:.1f}" for x, y in points)


def esc(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def sheet(effects):
    half = (ROW_H - 16) // 2
    w = LABEL_W + PLOT_W + 3 * PAD
    title_h = 60
    h = title_h + len(effects) * ROW_H + 2 * PAD
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}">',
           f'<rect width="{w}" height="{h}" fill="#f4efe6"/>',
           f'<text x="{PAD}" y="34" font-family="Liberation Sans" font-weight="bold" font-size="24" '
           f'fill="#3b2314">Sound effects: {len(effects)}; waveform above, spectrogram (0 to '
           f'{SPEC_TOP_HZ / 1000:g} kHz) below; {PLOT_W} px = {SECONDS_ACROSS:g} s</text>']
    for row, (name, rate, samples) in enumerate(effects):
        y = title_h + PAD + row * ROW_H
        x = 2 * PAD + LABEL_W
        seconds = len(samples) / rate
        width = max(1, min(PLOT_W, int(math.ceil(seconds / SECONDS_ACROSS * PLOT_W))))
        out.append(f'<rect x="{PAD}" y="{y}" width="{w - 2 * PAD}" height="{ROW_H - 6}" fill="#ffffff" '
                   f'stroke="#d8cfc0"/>')
        out.append(f'<text x="{2 * PAD}" y="{y + 30}" font-family="Liberation Sans" font-weight="bold" '
                   f'font-size="22" fill="#3b2314">{esc(name)}</text>')
        out.append(f'<text x="{2 * PAD}" y="{y + 56}" font-family="Liberation Sans" font-size="16" '
                   f'fill="#3b2314">{seconds * 1000:.0f} ms, {len(samples) * 2 / 1024:.1f} KiB</text>')
        out.append(f'<text x="{2 * PAD}" y="{y + 78}" font-family="Liberation Sans" font-size="16" '
                   f'fill="#3b2314">loudness {chiptune.loudness(samples, rate):.1f} dB, peak '
                   f'{chiptune.peak_db(samples):.1f} dBFS</text>')
        out.append(f'<rect x="{x}" y="{y + 4}" width="{PLOT_W}" height="{half}" fill="#20242c"/>')
        out.append(f'<line x1="{x}" y1="{y + 4 + half / 2}" x2="{x + PLOT_W}" y2="{y + 4 + half / 2}" '
                   f'stroke="#556" stroke-width="1"/>')
        out.append(f'<polygon points="{waveform(samples, rate, x, y + 4, half)}" fill="#7fd3ff" '
                   f'stroke="#7fd3ff" stroke-width="0.6"/>')
        data = base64.b64encode(spectrogram(samples, rate, width, half)).decode("ascii")
        out.append(f'<rect x="{x}" y="{y + 8 + half}" width="{PLOT_W}" height="{half}" fill="#0c0e28"/>')
        out.append(f'<image x="{x}" y="{y + 8 + half}" width="{width}" height="{half}" '
                   f'preserveAspectRatio="none" href="data:image/png;base64,{data}"/>')
    out.append("</svg>")
    return "\n".join(out)


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    folder = os.path.join(argv[1], "gfx", "sfx")
    effects = []
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        if name.endswith(".wav"):
            rate, samples = read_effect(os.path.join(folder, name))
            effects.append((name, rate, samples))
    if not effects:
        print(f"sound_sheet: no effects in {folder}", file=sys.stderr)
        return 1
    with tempfile.NamedTemporaryFile("w", suffix=".svg", delete=False) as f:
        f.write(sheet(effects))
        svg = f.name
    try:
        subprocess.run(["rsvg-convert", "-o", argv[2], svg], check=True)
    finally:
        os.unlink(svg)
    print(f"sound_sheet: {argv[2]}: {len(effects)} effects")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
