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

and from the level's finish solution (its "# moves" line, solve.py) its difficulty: jumps over pits of 4
tiles or more plus the enemies met (passed, stomped or shot), whose rank correlation (Spearman's) with
the level order is measured per world and over the whole game; and whether its three-star solution earns
above 0.9 of the level's maximum.

Prints one row per level and the median row of each world, then every goal with PASS or FAIL; the exit
status is 1 when a goal fails. --readme also writes the tables into README.md. The solutions are read
from DIR (default: the solutions folder beside this script).

Standard library only.
"""
import math
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import levels  # noqa: E402

WINDOW = 10
SOLUTIONS = os.path.join(levels.HERE, "solutions")
# The first levels of world 1 teach walking and jumping on gentler ground.
RELAXED = {(1, 1), (1, 2), (1, 3)}


profile = levels.surface_profile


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


def ranks(values):
    """Ranks from 1, ties sharing their mean rank."""
    order = sorted(range(len(values)), key=lambda i: values[i])
    out = [0.0] * len(values)
    i = 0
    while i < len(order):
        j = i
        while j + 1 < len(order) and values[order[j + 1]] == values[order[i]]:
            j += 1
        for k in range(i, j + 1):
            out[order[k]] = (i + j) / 2 + 1
        i = j + 1
    return out


def spearman(xs, ys):
    """Spearman's rank correlation: the Pearson correlation of the ranks; None when either side has no
    spread."""
    rx, ry = ranks(xs), ranks(ys)
    n = len(xs)
    mx, my = sum(rx) / n, sum(ry) / n
    sxy = sum((a - mx) * (b - my) for a, b in zip(rx, ry))
    sxx = sum((a - mx) ** 2 for a in rx)
    syy = sum((b - my) ** 2 for b in ry)
    return sxy / math.sqrt(sxx * syy) if sxx > 0 and syy > 0 else None


def difficulty(figures):
    """Jumps over wide pits plus enemies met, from a finish solution's moves; None without them."""
    if "wide_jumps" not in figures:
        return None
    return figures["wide_jumps"] + figures["passed"] + figures["stomped"] + figures["shot"]


def measure(all_levels, solutions=None):
    """One row of figures per level, in world and level order."""
    ordered = sorted(all_levels, key=lambda lv: (lv.world, lv.number))
    grids, rows = [], []
    for lv in ordered:
        fg, meta, objects = levels.tiles_of(lv.rows)
        grids.append(meta)
        row = shape(meta, sum(1 for o in objects if o[0] == "enemy"))
        row.update(world=lv.world, number=lv.number, name=lv.name, columns=len(meta[0]))
        moves = levels.solution_figures(solutions or SOLUTIONS, lv)
        row["difficulty"] = difficulty(moves)
        row["three_star"] = moves["three_star"]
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
        for k in ("difficulty", "three_star"):
            known = [r[k] for r in mine if r[k] is not None]
            out[w][k] = statistics.median(known) if known else None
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
    per_level("every level's three-star solution earns above 0.9 of its maximum",
              lambda r: r["three_star"] is not None and r["three_star"] > 0.9)
    for text, mine, need in [("world %d" % w, [r for r in rows if r["world"] == w], 0.6) for w in med] + [
            ("all levels", rows, 0.7)]:
        missing = ["%d-%d" % (r["world"], r["number"]) for r in mine if r["difficulty"] is None]
        rho = None if missing or len(mine) < 2 else spearman(list(range(len(mine))), [r["difficulty"] for r in mine])
        ok = rho is not None and rho >= need
        why = "no moves for %s" % ", ".join(missing) if missing else "rho %s" % ("undefined" if rho is None else
                                                                               "%.2f" % rho)
        out.append(("difficulty rises: Spearman's rho of level order and (wide jumps + enemies met), %s >= %g "
                    "(rho %s)" % (text, need, "—" if rho is None else "%.2f" % rho), ok, "" if ok else why))
    return out


FIGURES = (("flat", "flat share"), ("changes", "surface changes /100"), ("heights", "distinct heights"),
           ("pits", "pits /100"), ("enemies", "enemies /100"), ("copied", "copying"),
           ("difficulty", "wide jumps + enemies met"), ("three_star", "three-star run"))


def fmt(key, v):
    if v is None:
        return "—"
    if key in ("heights", "difficulty"):
        return "%g" % v
    if key == "three_star":
        return "%.3f" % v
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
    solutions = argv[argv.index("--solutions") + 1] if "--solutions" in argv[:-1] else None
    try:
        rows = measure(levels.all_levels(), solutions)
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
