"""The menus in a real window: pemko under Xvfb, driven by real mouse clicks and key presses (xdotool)
through the X server, from start-up through the main menu, the world and level selection and back out
of the game by its exit dialog. Checks the screens it passed, the fee in the store and a clean exit.

usage: window_e2e.py PEMKO RESOURCE_ROOT [PEAK_MIB]

With PEAK_MIB, the program's peak memory (VmHWM, JVM included) over the run must stay within it when
it draws with SDL's software renderer, as a window without a graphics device does (with OpenGL the
driver's share depends on the machine's GPU; the figure is printed either way).

Into level 1-1 and out by its pause dialog when the resource root has its map; without it, Back
leads home from the level selection.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time


def fail(message, log=""):
    print("FAIL: " + message)
    if log:
        print(log[-4000:])
    sys.exit(1)


def peak_mib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def main():
    pemko = sys.argv[1]
    has_level = os.path.exists(os.path.join(sys.argv[2], "gfx", "level11.tmx"))
    peak_limit = float(sys.argv[3]) if len(sys.argv) > 3 else None
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            fail(tool + " is not installed (./run test installs it)")
    work = tempfile.mkdtemp(prefix="pemko-window-")
    # Xvfb picks a free display and writes its number to the pipe.
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    game = None
    try:
        with os.fdopen(read_fd) as pipe:
            display = ":" + pipe.readline().strip()
        env = dict(os.environ, DISPLAY=display, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy")
        data = os.path.join(work, "data")
        err_path = os.path.join(work, "stderr.txt")
        with open(err_path, "w") as err:
            game = subprocess.Popen([pemko, "--data", data, "--host", "QueryConsent=0"], env=env,
                                    stdout=subprocess.DEVNULL, stderr=err)

        def log():
            with open(err_path) as f:
                return f.read()

        def wait_for(text, seconds=20):
            deadline = time.time() + seconds
            while time.time() < deadline:
                if text in log():
                    return
                if game.poll() is not None:
                    fail("pemko ended while waiting for " + repr(text), log())
                time.sleep(0.05)
            fail("no " + repr(text) + " within %d s" % seconds, log())

        def xdo(*args):
            subprocess.run(["xdotool"] + list(args), env=env, check=True, stdout=subprocess.PIPE)

        def window():
            # The game's window is the only one on this server (its name is not always set for X's own
            # name lookup, its class is).
            deadline = time.time() + 20
            while time.time() < deadline:
                found = subprocess.run(["xdotool", "search", "--classname", "."], env=env, stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL, text=True).stdout.split()
                for wid in found:
                    geometry = subprocess.run(["xdotool", "getwindowgeometry", wid], env=env, stdout=subprocess.PIPE,
                                              stderr=subprocess.DEVNULL, text=True).stdout
                    if "1280x800" in geometry:
                        return wid
                time.sleep(0.1)
            fail("no window", log())

        def click(x, y):
            # Design units are window pixels: the window opens at 1280 x 800.
            xdo("mousemove", "--window", wid, str(x), str(y))
            xdo("mousedown", "1")
            time.sleep(0.05)
            xdo("mouseup", "1")

        def key(name):
            xdo("key", "--window", wid, name)

        wid = window()
        xdo("windowfocus", "--sync", wid)
        wait_for("I/Engine: scene MainmenuScene")
        time.sleep(0.3)
        click(640, 375)  # Play
        wait_for("I/Engine: scene themescene")
        time.sleep(0.8)  # the slide-in takes no input
        key("Right")  # the focus appears on world 1 ...
        key("Return")  # ... and Enter picks it
        wait_for("I/Engine: scene Levelscene")
        time.sleep(0.8)
        click(320, 235)  # level 1: the fee, and the collect-the-stars dialog
        time.sleep(0.5)
        if has_level:
            click(640, 680)  # its OK: the level
            wait_for("I/Engine: scene MainScene1")
            time.sleep(1.5)
            key("p")  # the pause dialog ...
            time.sleep(0.5)
            click(855, 700)  # ... and its main-menu button
        else:
            key("Escape")  # Back: home to the main menu
        deadline = time.time() + 10
        while log().count("I/Engine: scene MainmenuScene") < 2 and time.time() < deadline:
            time.sleep(0.05)
        if log().count("I/Engine: scene MainmenuScene") < 2:
            fail("no way back to the main menu", log())
        time.sleep(0.8)
        peak = peak_mib(game.pid)
        key("Escape")  # the exit dialog
        time.sleep(0.3)
        click(1178, 51)  # its exit button ends the game
        try:
            status = game.wait(timeout=15)
        except subprocess.TimeoutExpired:
            fail("the exit button did not end the game", log())
        if status != 0:
            fail("exit status %d" % status, log())
        scenes = [l[16:] for l in log().splitlines() if l.startswith("I/Engine: scene ")]
        expected = ["SplashScene", "MainmenuScene", "themescene", "Levelscene"]
        expected += ["MainScene1", "MainmenuScene"] if has_level else ["MainmenuScene"]
        if scenes != expected:
            fail("screens %s, expected %s" % (scenes, expected), log())
        store = subprocess.run([pemko, "--data", data, "--dump-store"], stdout=subprocess.PIPE, text=True,
                               stderr=subprocess.DEVNULL).stdout.splitlines()
        if "credits=475" not in store:
            fail("the entry fee was not taken: %s" % store, log())
        print("window run: %s" % " -> ".join(scenes))
        software = "renderer software" in log()
        print("peak memory %.1f MiB (%s renderer)" % (peak, "software" if software else "OpenGL"))
        if peak_limit is not None and software and peak > peak_limit:
            fail("peak memory %.1f MiB is over %.0f MiB" % (peak, peak_limit), log())
        print("1 passed, 0 failed")
    finally:
        if game and game.poll() is None:
            game.kill()
            game.wait()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


main()
