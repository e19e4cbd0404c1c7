"""The shape of the levels, measured, and the goals they are held to.

    metrics.py [--readme] [--solutions DIR]

For every level, from its meta layer: the surface profile h (per column, the solid tiles stacked without a
break from the bottom row; 0 where the bottom tile is not solid or deadly ground lies on the stack: a
pit), and from it

- flat: of the columns with h > 0, the share at the most common height;
- changes: neighbouring columns, both h > 0, of different height, per 100 columns;
- heights: distinct values of h > 0;
- pits: runs of columns with h = 0, per 100 columns;
- enemies: enemy objects per 100 columns;
- copied: the share of the level's 10-column windows of the meta layer (a window of one repeated column
  left out) that also occur in another level.

Prints one row per level and the median row of each world, then every goal with PASS or FAIL; the exit
status is 1 when a goal fails. --readme also writes the tables into README.md.

Standard library only.
"""
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import levels  # noqa: E402

WINDOW = 10
SOLID = (levels.M_PLATFORM, levels.M_HIDDEN)
# The first levels of world 1 teach walking and jumping on gentler ground.
RELAXED = {(1, 1), (1, 2), (1, 3)}


def profile(meta):
    """h[c] for every column of a meta grid (rows top to bottom)."""
    rows = len(meta)
    out = []
    for c in range(len(meta[0])):
        h = 0
        r = rows - 1
        while r >= 0 and meta[r][c] in SOLID:
            h += 1
            r -= 1
        if r >= 0 and meta[r][c] == levels.M_GROUND:
            h = 0
        out.append(h)
    return out


def shape(meta, enemies):
    """The figures of one level's meta grid and its number of enemies."""
    h = profile(meta)
    width = len(h)
    ground = [v for v in h if v > 0]
    common = max(ground.count(v) for v in set(ground)) if ground else 0
    changes = sum(1 for a, b in zip(h, h[1:]) if a > 0 and b > 0 and a != b)
    pits = sum(1 for c, v in enumerate(h) if v == 0 and (c == 0 or h[c - 1] > 0))
    return {"flat": common / len(ground) if ground else 1.0, "changes": 100.0 * changes / width,
            "heights": len(set(ground)), "pits": 100.0 * pits / width, "enemies": 100.0 * enemies / width}


def windows(meta, height):
    """The level's 10-column windows, each a tuple of columns padded with sky on top to a common height;
    a window of one repeated column is left out."""
    cols = [tuple([0] * (height - len(meta)) + [row[c] for row in meta]) for c in range(len(meta[0]))]
    out = []
    for c in range(len(cols) - WINDOW + 1):
        w = tuple(cols[c:c + WINDOW])
        if any(col != w[0] for col in w):
            out.append(w)
    return out


def copying(grids):
    """For each grid, the share of its windows that occur in another grid."""
    height = max(len(g) for g in grids)
    wins = [windows(g, height) for g in grids]
    owners = {}
    for i, ws in enumerate(wins):
        for w in set(ws):
            owners.setdefault(w, set()).add(i)
    return [sum(1 for w in ws if len(owners[w]) > 1) / len(ws) if ws else 0.0 for ws in wins]


def measure(all_levels):
    """One row of figures per level, in world and level order."""
    ordered = sorted(all_levels, key=lambda lv: (lv.world, lv.number))
    grids, rows = [], []
    for lv in ordered:
        fg, meta, objects = levels.tiles_of(lv.rows)
        grids.append(meta)
        row = shape(meta, sum(1 for o in objects if o[0] == "enemy"))
        row.update(world=lv.world, number=lv.number, name=lv.name, columns=len(meta[0]))
        rows.append(row)
    for row, share in zip(rows, copying(grids)):
        row["copied"] = share
    return rows


def medians(rows):
    """The median of each figure per world: {world: {figure: median}}."""
    out = {}
    for w in sorted(set(r["world"] for r in rows)):
        mine = [r for r in rows if r["world"] == w]
        out[w] = {k: statistics.median(r[k] for r in mine) for k in ("flat", "changes", "heights", "pits",
                                                                       "enemies", "copied")}
    return out


def goals(rows):
    """Every goal as (text, passed, what failed)."""
    med = medians(rows)
    out = []

    def per_level(text, test):
        bad = ["%d-%d" % (r["world"], r["number"]) for r in rows if not test(r)]
        out.append((text, not bad, ", ".join(bad)))

    def per_world(text, key, test):
        bad = ["world %d: %s" % (w, fmt(key, m[key])) for w, m in med.items() if not test(m[key])]
        out.append((text, not bad, ", ".join(bad)))

    relaxed = lambda r: (r["world"], r["number"]) in RELAXED
    per_level("flat share of each level <= 0.93 (1-1 to 1-3 <= 0.97)",
              lambda r: r["flat"] <= (0.97 if relaxed(r) else 0.93))
    per_world("flat share: each world's median <= 0.90", "flat", lambda v: v <= 0.90)
    per_level("surface changes per 100 columns of each level >= 5 (1-1 to 1-3 >= 2)",
              lambda r: r["changes"] >= (2 if relaxed(r) else 5))
    per_world("surface changes per 100 columns: each world's median >= 8", "changes", lambda v: v >= 8)
    per_level("distinct heights of each level >= 4 (1-1 to 1-3 >= 2)",
              lambda r: r["heights"] >= (2 if relaxed(r) else 4))
    per_world("distinct heights: each world's median >= 5", "heights", lambda v: v >= 5)
    per_world("pits per 100 columns: each world's median >= 1.5", "pits", lambda v: v >= 1.5)
    enemies = [(w, m["enemies"]) for w, m in med.items()]
    for w, need in ((1, 2.0), (6, 6.0)):
        if w in med:
            out.append(("enemies per 100 columns: world %d's median >= %g" % (w, need), med[w]["enemies"] >= need,
                        "" if med[w]["enemies"] >= need else fmt("enemies", med[w]["enemies"])))
    bad = ["world %d: %s after %s" % (w, fmt("enemies", v), fmt("enemies", p))
           for (_, p), (w, v) in zip(enemies, enemies[1:]) if v < 0.9 * p]
    out.append(("enemies per 100 columns: no world's median below 0.9 x the world before it", not bad, ", ".join(bad)))
    per_level("copying of each level <= 0.35", lambda r: r["copied"] <= 0.35)
    overall = statistics.median(r["copied"] for r in rows)
    out.append(("copying: median over all levels <= 0.15", overall <= 0.15, "" if overall <= 0.15 else
                "median %s" % fmt("copied", overall)))
    return out


FIGURES = (("flat", "flat share"), ("changes", "surface changes /100"), ("heights", "distinct heights"),
           ("pits", "pits /100"), ("enemies", "enemies /100"), ("copied", "copying"))


def fmt(key, v):
    if key == "heights":
        return "%g" % v
    return "%.2f" % v if key in ("flat", "copied") else "%.1f" % v


def table(rows):
    """The Markdown table: a row per level, a median row after each world."""
    med = medians(rows)
    out = ["| level | name | columns | " + " | ".join(t for _, t in FIGURES) + " |",
           "|---|---|---|" + "---|" * len(FIGURES)]
    for i, r in enumerate(rows):
        out.append("| %d-%d | %s | %d | " % (r["world"], r["number"], r["name"], r["columns"]) +
                   " | ".join(fmt(k, r[k]) for k, _ in FIGURES) + " |")
        if i + 1 == len(rows) or rows[i + 1]["world"] != r["world"]:
            m = med[r["world"]]
            out.append("| **world %d** | median | | " % r["world"] + " | ".join("**%s**" % fmt(k, m[k])
                                                                              for k, _ in FIGURES) + " |")
    return "\n".join(out)


def goal_list(checked):
    return "\n".join("- %s %s%s" % ("PASS" if ok else "FAIL", text, "" if ok else " (%s)" % why)
                     for text, ok, why in checked)


BEGIN = "<!-- level metrics: written by python3 res/levels/metrics.py --readme -->\n"
END = "<!-- end of the level metrics -->\n"


def write_readme(text):
    path = os.path.join(levels.HERE, "README.md")
    with open(path, encoding="utf-8") as f:
        old = f.read()
    if BEGIN not in old or END not in old:
        sys.exit("metrics: README.md has no level metrics markers")
    new = old[:old.index(BEGIN) + len(BEGIN)] + text + "\n" + old[old.index(END):]
    if new != old:
        with open(path, "w", encoding="utf-8") as f:
            f.write(new)


def main(argv):
    try:
        rows = measure(levels.all_levels())
    except levels.SourceError as e:
        sys.exit("metrics: %s" % e)
    checked = goals(rows)
    text = table(rows) + "\n\nGoals:\n\n" + goal_list(checked) + "\n"
    print(text)
    if "--readme" in argv:
        write_readme(text)
    failed = sum(1 for _, ok, _ in checked if not ok)
    print("%d of %d goals met" % (len(checked) - failed, len(checked)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
