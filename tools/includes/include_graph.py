#!/usr/bin/env python3
"""The include graph of the game's C++ code, checked against its layers.

Each folder of the tree is a layer and may include only from the layers below it:

    engine < app < ui < game, online < menus < entry < host;  service < engine

(game and online stand side by side and include neither each other). No file may take part in a
circle of includes. Prints the folder graph and every fault; exit status 1 when there is one.

    include_graph.py [ROOT]
"""
import os
import re
import subprocess
import sys

# The layers from the bottom; folders of one entry stand side by side.
LAYERS = [("engine",), ("app",), ("ui",), ("game", "online"), ("menus",), ("entry",), ("host",)]
SEPARATE = {"service": {"engine"}}  # the game service: on the engine's base alone
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def rank_of(folder):
    for rank, folders in enumerate(LAYERS):
        if folder in folders:
            return rank
    return None


def sources(root):
    folders = [f for layer in LAYERS for f in layer] + list(SEPARATE)
    try:
        listed = subprocess.run(["git", "-C", root, "ls-files", "--cached", "--others", "--exclude-standard",
                                 "--"] + folders, capture_output=True, text=True, check=True).stdout.split()
    except (OSError, subprocess.CalledProcessError):
        # Not a checkout: every file below the folders.
        listed = [os.path.relpath(os.path.join(d, n), root) for f in folders
                  for d, _, names in os.walk(os.path.join(root, f)) for n in names]
    return [f for f in listed if f.endswith((".cpp", ".h")) and os.path.exists(os.path.join(root, f))]


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.getcwd()
    files = sources(root)
    includes = {}
    for f in files:
        with open(os.path.join(root, f), encoding="utf-8", errors="replace") as text:
            includes[f] = [i for i in INCLUDE.findall(text.read()) if os.path.exists(os.path.join(root, i))]

    faults = []
    graph = {}
    for f, targets in sorted(includes.items()):
        here = f.split("/")[0]
        for t in targets:
            there = t.split("/")[0]
            if there == here:
                continue
            graph.setdefault(here, set()).add(there)
            if here in SEPARATE:
                ok = there in SEPARATE[here]
            else:
                a, b = rank_of(here), rank_of(there)
                ok = a is not None and b is not None and b < a
            if not ok:
                faults.append(f"{f} includes {t}: {there}/ is not below {here}/")

    # Circles of files, through headers: a depth-first walk that meets a file still on its path.
    state = {}
    path = []

    def walk(f):
        state[f] = "open"
        path.append(f)
        for t in includes.get(f, []):
            if state.get(t) == "open":
                faults.append("a circle of includes: " + " -> ".join(path[path.index(t):] + [t]))
            elif t in includes and t not in state:
                walk(t)
        path.pop()
        state[f] = "done"

    for f in sorted(includes):
        if f not in state:
            walk(f)

    for here in sorted(graph):
        print(f"{here}/ -> " + ", ".join(f"{t}/" for t in sorted(graph[here])))
    for fault in faults:
        print("fault: " + fault, file=sys.stderr)
    print(f"{len(files)} files, {sum(len(t) for t in includes.values())} includes, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
