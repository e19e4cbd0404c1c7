"""The game's icon for desktops: Pemko on a square of sky over a strip of grass.

python3 icon.py OUT.svg writes the one drawing; the build renders it at each size a desktop asks for.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools", "art"))
sys.path.insert(0, os.path.join(HERE, "..", "res", "actors"))

from pemkoart import PAL, doc, group, rect, write_if_changed  # noqa: E402
import actors  # noqa: E402

SIZE = 128


def icon():
    body = [
        rect(4, 4, 120, 120, PAL["sky"], r=24),
        rect(4, 96, 120, 28, PAL["green"], r=12),
        # He looks right, into the level, and stands on the grass.
        group(actors.hero(natural=True), transform="translate(27 13) scale(0.84) translate(89 0) scale(-1 1)"),
    ]
    return doc(SIZE, SIZE, body)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: %s OUT.svg" % sys.argv[0])
    write_if_changed(sys.argv[1], icon())
