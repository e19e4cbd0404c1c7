"""Memory of the game's menu loop in a real window: pemko under its own Xvfb, driven by mouse clicks
and key presses through the X server (xdotool), the JVM included.

usage: window_memory.py PEMKO [ROUNDS ...] [--renderer software|opengl] [--detail]

Each ROUNDS (default: 1 and 10) is a fresh run of that many rounds of the loop: main menu -> world
selection -> level selection -> level 1-1 -> its pause dialog -> main menu. For each run it prints the
memory at the main menu after every round, the peak (VmHWM) and the resident memory at its highest
sample broken down by kind of mapping. --renderer names SDL's renderer (SDL_RENDER_DRIVER); without
it the window takes what it takes on this machine. --detail lists the largest mappings as well.
"""

import os
import re
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "window"))
from gamewindow import GameWindow, WindowError, missing_tools  # noqa: E402

DRIVER_LIBS = re.compile(r"LLVM|gallium|/dri/|libGL|libEGL|libglapi|libgbm|libdrm|libvulkan|libz3|libelf|"
                         r"libsensors|libedit|libxml2|libicu")
AUDIO_LIBS = re.compile(r"SDL2_mixer|mpg123|vorbis|opus|FLAC|modplug|fluidsynth|libogg|libxmp|wavpack")


def kind(name):
    if name == "[heap]":
        return "malloc heap"
    if name == "":
        return "anonymous (large blocks, arenas, JVM heap and code, stacks)"
    if name.startswith("["):
        return "stacks, vdso"
    if "/jvm/" in name:
        return "JVM library and class archive"
    if DRIVER_LIBS.search(name):
        return "GL driver libraries"
    if "SYSV" in name or name.startswith("/dev/shm") or "memfd:" in name:
        return "X shared-memory image"
    if AUDIO_LIBS.search(name):
        return "audio decoders"
    if "pemko" in name:
        return "the game's code"
    return "other libraries and files"


def mappings(pid):
    out, cur = [], None
    try:
        with open("/proc/%d/smaps" % pid) as f:
            for line in f:
                if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
                    parts = line.split(None, 5)
                    cur = {"range": parts[0], "name": parts[5].strip() if len(parts) > 5 else "", "rss": 0}
                    out.append(cur)
                elif line.startswith("Rss:") and cur is not None:
                    cur["rss"] = int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError):
        return None
    return out


def status_kib(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def mib(kib):
    return kib / 1024.0


def run(pemko, rounds, renderer, detail):
    stop = threading.Event()
    sampler = None
    # Coins enough for every round's entry fee.
    window = GameWindow(pemko, ["--host", "QueryConsent=0", "--store-set", "credits=5000"],
                        env={"SDL_RENDER_DRIVER": renderer} if renderer else None)
    try:
        game, log, wait_for, click, key = window.game, window.log, window.wait_for, window.click, window.key
        highest = {"rss": 0, "maps": []}

        def sample():
            while not stop.is_set():
                maps = mappings(game.pid)
                if maps is None:
                    return
                total = sum(m["rss"] for m in maps)
                if total > highest["rss"]:
                    highest.update(rss=total, maps=maps)
                stop.wait(0.05)

        sampler = threading.Thread(target=sample)
        sampler.start()

        wait_for("I/Engine: scene MainmenuScene", 1)
        time.sleep(1.0)
        after = []
        for r in range(1, rounds + 1):
            click(640, 375)  # Play
            wait_for("I/Engine: scene themescene", r)
            time.sleep(0.9)  # the slide-in takes no input
            key("Right")
            key("Return")  # world 1
            wait_for("I/Engine: scene Levelscene", r)
            time.sleep(0.9)
            click(320, 235)  # level 1 ...
            time.sleep(0.6)
            click(640, 680)  # ... and the OK of its collect-the-stars dialog
            wait_for("I/Engine: scene MainScene1", r)
            time.sleep(2.0)
            key("p")
            time.sleep(0.6)
            click(855, 700)  # the pause dialog's main-menu button
            wait_for("I/Engine: scene MainmenuScene", r + 1)
            time.sleep(1.5)
            after.append(status_kib(game.pid, "VmRSS"))
        peak = status_kib(game.pid, "VmHWM")
        used = re.search(r"window \d+x\d+, renderer (\w+)", log())
        print("%d round%s, %s renderer: peak %.1f MiB; at the main menu after round 1 %.1f MiB, after round %d "
              "%.1f MiB (%+.1f %%)" % (rounds, "" if rounds == 1 else "s", used.group(1) if used else "?", mib(peak),
                                       mib(after[0]), rounds, mib(after[-1]), 100.0 * (after[-1] - after[0]) / after[0]))
        if rounds > 1:
            print("  after each round: " + ", ".join("%.1f" % mib(a) for a in after) + " MiB")
        stop.set()
        sampler.join()
        kinds = {}
        for m in highest["maps"]:
            kinds[kind(m["name"])] = kinds.get(kind(m["name"]), 0) + m["rss"]
        print("  at the highest sample, %.1f MiB resident:" % mib(highest["rss"]))
        for name, kib in sorted(kinds.items(), key=lambda kv: -kv[1]):
            print("    %6.1f MiB  %s" % (mib(kib), name))
        if detail:
            for m in sorted(highest["maps"], key=lambda m: -m["rss"])[:25]:
                print("      %8d KiB  %s %s" % (m["rss"], m["range"], m["name"]))
    finally:
        stop.set()
        if sampler:
            sampler.join()
        window.close()

def main():
    args = sys.argv[1:]
    renderer = None
    detail = "--detail" in args
    args = [a for a in args if a != "--detail"]
    if "--renderer" in args:
        at = args.index("--renderer")
        renderer = args[at + 1]
        del args[at:at + 2]
    if not args:
        raise SystemExit(__doc__)
    for tool in missing_tools():
        raise SystemExit(tool + " is not installed")
    try:
        for rounds in [int(a) for a in args[1:]] or [1, 10]:
            run(args[0], rounds, renderer, detail)
    except WindowError as e:
        raise SystemExit("%s\n%s" % (e, e.log[-3000:]))


main()
