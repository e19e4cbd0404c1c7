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
import shutil
import subprocess
import sys
import tempfile
import threading
import time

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
    work = tempfile.mkdtemp(prefix="pemko-window-memory-")
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    game = None
    stop = threading.Event()
    sampler = None
    try:
        with os.fdopen(read_fd) as pipe:
            display = ":" + pipe.readline().strip()
        env = dict(os.environ, DISPLAY=display, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy")
        if renderer:
            env["SDL_RENDER_DRIVER"] = renderer
        err_path = os.path.join(work, "stderr.txt")
        with open(err_path, "w") as err:
            # Coins enough for every round's entry fee.
            game = subprocess.Popen([pemko, "--data", os.path.join(work, "data"), "--host", "QueryConsent=0",
                                     "--store-set", "credits=5000"], env=env, stdout=subprocess.DEVNULL, stderr=err)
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

        def log():
            with open(err_path) as f:
                return f.read()

        def wait_for(text, count):
            deadline = time.time() + 30
            while time.time() < deadline:
                if log().count(text) >= count:
                    return
                if game.poll() is not None:
                    raise SystemExit("pemko ended while waiting for %r\n%s" % (text, log()[-3000:]))
                time.sleep(0.05)
            raise SystemExit("no %r within 30 s\n%s" % (text, log()[-3000:]))

        def xdo(*args):
            subprocess.run(["xdotool"] + list(args), env=env, check=True, stdout=subprocess.PIPE)

        def find_window():
            deadline = time.time() + 30
            while time.time() < deadline:
                found = subprocess.run(["xdotool", "search", "--classname", "."], env=env, stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL, text=True).stdout.split()
                for wid in found:
                    geometry = subprocess.run(["xdotool", "getwindowgeometry", wid], env=env, stdout=subprocess.PIPE,
                                              stderr=subprocess.DEVNULL, text=True).stdout
                    if "1280x800" in geometry:
                        return wid
                time.sleep(0.1)
            raise SystemExit("no window\n" + log()[-3000:])

        wid = find_window()

        def click(x, y):
            xdo("mousemove", "--window", wid, str(x), str(y))
            xdo("mousedown", "1")
            time.sleep(0.05)
            xdo("mouseup", "1")

        def key(name):
            xdo("key", "--window", wid, name)

        xdo("windowfocus", "--sync", wid)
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
        if game and game.poll() is None:
            game.terminate()
            try:
                game.wait(timeout=15)
            except subprocess.TimeoutExpired:
                game.kill()
                game.wait()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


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
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            raise SystemExit(tool + " is not installed")
    for rounds in [int(a) for a in args[1:]] or [1, 10]:
        run(args[0], rounds, renderer, detail)


main()
