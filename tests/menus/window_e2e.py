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
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "window"))
from gamewindow import GameWindow, WindowError, missing_tools  # noqa: E402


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
    for tool in missing_tools():
        fail(tool + " is not installed (./run test installs it)")
    try:
        play(pemko, has_level, peak_limit)
    except WindowError as e:
        fail(str(e), e.log)


def play(pemko, has_level, peak_limit):
    with GameWindow(pemko, ["--host", "QueryConsent=0"]) as window:
        log, wait_for, click, key, game = window.log, window.wait_for, window.click, window.key, window.game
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
        store = subprocess.run([pemko, "--data", window.data, "--dump-store"], stdout=subprocess.PIPE, text=True,
                               stderr=subprocess.DEVNULL).stdout.splitlines()
        if "credits=475" not in store:
            fail("the entry fee was not taken: %s" % store, log())
        print("window run: %s" % " -> ".join(scenes))
        software = "renderer software" in log()
        print("peak memory %.1f MiB (%s renderer)" % (peak, "software" if software else "OpenGL"))
        if peak_limit is not None and software and peak > peak_limit:
            fail("peak memory %.1f MiB is over %.0f MiB" % (peak, peak_limit), log())
        print("1 passed, 0 failed")



main()
